#include "ui/window.h"

#include <algorithm>

#include "ui/toolkit.h"

namespace ui {

// ---- Root ----

void Root::ShowWindow(Window& window) {
  HideWindow(window);  // shown again: moves to the top of its order
  // After every window of the same or a lower order, before the higher ones.
  auto at = std::find_if(shown_.begin(), shown_.end(), [&](const engine::Handle<Window>& w) {
    return w && w->SortingOrder() > window.SortingOrder();
  });
  shown_.emplace(at, &window);
}

Object& Root::AddChild(std::unique_ptr<Object> child) {
  children_.push_back(std::move(child));
  return *children_.back();
}

bool Root::RemoveChild(Object& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return false;
  children_.erase(it);
  return true;
}

Object* Root::GetChildAt(int index) const {
  return index >= 0 && index < NumChildren() ? children_[static_cast<std::size_t>(index)].get() : nullptr;
}

void Root::HideWindow(Window& window) {
  const engine::Handle<Window> handle(&window);
  // Handles of destroyed windows are swept out in the same pass, so the list does not keep them
  // for good.
  std::erase_if(shown_, [&](const engine::Handle<Window>& w) { return !w || w == handle; });
}

bool Root::IsShowing(const Window& window) const {
  return std::any_of(shown_.begin(), shown_.end(), [&](const engine::Handle<Window>& w) { return w.Get() == &window; });
}

std::vector<Window*> Root::ShownWindows() const {
  std::vector<Window*> windows;
  for (const auto& w : shown_) {
    if (Window* alive = w.Get()) windows.push_back(alive);
  }
  return windows;
}

Window* Root::TopWindow() const {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    if (Window* alive = it->Get()) return alive;
  }
  return nullptr;
}

// ---- Window ----

Window::Window(Toolkit& toolkit) : toolkit_(toolkit) {}

Window::~Window() = default;  // the root's handle goes dead with the window

void Window::SetContentPane(std::unique_ptr<Component> pane) {
  if (contentPane_) RemoveChild(*contentPane_);
  contentPane_ = pane.get();
  if (!pane) return;
  pane->SetPosition(0, 0);
  // The base version is called because the override would also resize the pane, whose own size is
  // the source here.
  Object::SetSize(pane->Width(), pane->Height());
  AddChild(std::move(pane));
}

void Window::SetSize(float width, float height) {
  Object::SetSize(width, height);
  if (contentPane_) contentPane_->SetSize(width, height);
}

void Window::SetSortingOrder(int order) {
  sortingOrder_ = order;
  if (IsShowing()) Show();  // takes its place in the new order
}

void Window::Show() { toolkit_.GetRoot().ShowWindow(*this); }

void Window::Hide() { toolkit_.GetRoot().HideWindow(*this); }

bool Window::IsShowing() const { return toolkit_.GetRoot().IsShowing(*this); }

void Window::Center() {
  const Root& root = toolkit_.GetRoot();
  float left = (root.Width() - Width()) / 2;
  float top = (root.Height() - Height()) / 2;
  // With a root 1080 wide and a window 400 wide, left is 340; a pivot of 0.5 used as anchor moves
  // x to 540.
  if (PivotAsAnchor()) {
    left += PivotX() * Width();
    top += PivotY() * Height();
  }
  SetPosition(left, top);
}

void Window::MakeFullScreen() {
  const Root& root = toolkit_.GetRoot();
  SetSize(root.Width(), root.Height());
}

}  // namespace ui
