/*
 * Keeps a UI tree in which a component holds its children, controllers and transitions through
 * unique_ptr and gives callers plain pointers or references to them. Each child has a back pointer
 * to its parent, which AddChild sets and RemoveChild clears. Lookups by name share one linear
 * search, so the earliest of several equal names wins. A list builds on this by making children
 * through the toolkit and trimming them from the end.
 */
#include "ui/component.h"

#include <algorithm>

#include "engine/log.h"
#include "ui/toolkit.h"

namespace ui {

// ---- Controller ----

Controller::Controller(std::string name, std::vector<std::string> pages)
    : name_(std::move(name)), pages_(std::move(pages)), selected_(pages_.empty() ? -1 : 0) {}

void Controller::SetSelectedIndex(int index) {
  // With no pages PageCount() is 0, so every index fails this test and selected_ stays -1.
  if (index < 0 || index >= PageCount() || index == selected_) return;
  // Stored before the callback runs, so the callback sees the new page, and selecting that page
  // again from inside it stops at the check above instead of recursing.
  selected_ = index;
  if (onChanged_) onChanged_(*this);
}

std::string Controller::SelectedPage() const { return selected_ < 0 ? std::string() : pages_[selected_]; }

void Controller::SetSelectedPage(std::string_view page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it != pages_.end()) SetSelectedIndex(static_cast<int>(it - pages_.begin()));
}

// ---- Component ----

namespace {
template <class Owned>
auto* FindNamed(const std::vector<std::unique_ptr<Owned>>& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item->Name() == name; });
  return it == list.end() ? nullptr : it->get();
}
}  // namespace

Component::~Component() {
  // Transitions first: they animate the children.
  transitions_.clear();
  // The children_ vector is destroyed only after this body, so each child's destructor finds a
  // null parent rather than a component that is half gone.
  for (auto& child : children_) child->parent_ = nullptr;
}

Object* Component::GetChildAt(int index) const {
  return index >= 0 && index < NumChildren() ? children_[index].get() : nullptr;
}

Object* Component::GetChild(std::string_view name) const { return FindNamed(children_, name); }

// Goes down one level per dot: for "bar.title" the first pass finds "bar" and drops four
// characters, the second returns "title". A child whose own name contains a dot cannot be reached
// this way.
Object* Component::GetChildByPath(std::string_view path) const {
  const Component* current = this;
  while (current) {
    const auto dot = path.find('.');
    Object* child = current->GetChild(path.substr(0, dot));
    if (dot == std::string_view::npos || !child) return child;
    path.remove_prefix(dot + 1);
    // A child that is not a Component makes this null, which ends the walk with null although
    // names remain in the path.
    current = dynamic_cast<Component*>(child);
  }
  return nullptr;
}

int Component::GetChildIndex(const Object& child) const {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
  return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

Object& Component::AddChild(std::unique_ptr<Object> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

std::unique_ptr<Object> Component::RemoveChild(Object& child) {
  const int index = GetChildIndex(child);
  if (index < 0) return nullptr;
  auto owned = std::move(children_[index]);
  children_.erase(children_.begin() + index);
  owned->parent_ = nullptr;
  return owned;
}

void Component::RemoveChildren() { children_.clear(); }

Controller* Component::GetController(std::string_view name) const { return FindNamed(controllers_, name); }

Controller& Component::AddController(std::unique_ptr<Controller> controller) {
  controllers_.push_back(std::move(controller));
  return *controllers_.back();
}

Transition* Component::GetTransition(std::string_view name) const { return FindNamed(transitions_, name); }

Transition& Component::AddTransition(std::unique_ptr<Transition> transition) {
  transitions_.push_back(std::move(transition));
  return *transitions_.back();
}

// ---- ProgressBar ----

float ProgressBar::Fraction() const {
  // Also keeps a zero range out of the division. From 0 to 100, a value of 50 gives 0.5 and 150 is
  // clamped to 1.
  if (max_ <= min_) return 0;
  return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

// ---- Button ----

void Button::Click() {
  if (const std::function<void()> handler = onClick_) handler();
}

// ---- List ----

Object* List::AddItem(std::string_view url) {
  const std::string_view source = url.empty() ? std::string_view(defaultItem_) : url;
  std::unique_ptr<Object> item = toolkit_ ? toolkit_->CreateObjectFromUrl(source) : nullptr;
  if (!item) {
    engine::Log::Error("UI list " + Name() + ": cannot make an item from \"" + std::string(source) + "\"");
    return nullptr;
  }
  return &AddChild(std::move(item));
}

void List::SetNumItems(int count) {
  count = std::max(count, 0);
  while (NumChildren() > count) RemoveChild(*GetChildAt(NumChildren() - 1));
  while (NumChildren() < count) {
    // A failed item leaves the count as it was, so without this break the loop would not end.
    if (!AddItem()) break;
  }
  if (!renderer_) return;
  for (int i = 0; i < NumChildren(); ++i) renderer_(i, *GetChildAt(i));
}

}  // namespace ui
