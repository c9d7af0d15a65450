#pragma once

// Components: UI objects that contain others. A component owns its children
// (found by name), its controllers (named sets of pages, one selected) and
// its transitions (named, timed animations of its children).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/object.h"
#include "ui/transition.h"

namespace ui {

class Toolkit;

// A named set of pages of which one is selected, as screens use to switch
// between looks ("Ctrl_Type" page 2). Tracked, so handles to it notice when
// its component is destroyed.
class Controller : public engine::Tracked {
 public:
  Controller(std::string name, std::vector<std::string> pages);

  const std::string& Name() const { return name_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  const std::vector<std::string>& Pages() const { return pages_; }

  // -1 when the controller has no pages.
  int SelectedIndex() const { return selected_; }
  // An index outside the pages is ignored.
  void SetSelectedIndex(int index);
  // The selected page's name, "" without pages.
  std::string SelectedPage() const;
  // Selects the page of that name; an unknown name is ignored.
  void SetSelectedPage(std::string_view page);

  // Called after the selection changed to another page.
  void OnChanged(std::function<void(Controller&)> callback) { onChanged_ = std::move(callback); }

 private:
  std::string name_;
  std::vector<std::string> pages_;
  int selected_;
  std::function<void(Controller&)> onChanged_;
};

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  // Children, in drawing order.
  int NumChildren() const { return static_cast<int>(children_.size()); }
  Object* GetChildAt(int index) const;  // null when out of range
  // The first direct child of that name, or null.
  Object* GetChild(std::string_view name) const;
  template <class T>
  T* GetChild(std::string_view name) const {
    return dynamic_cast<T*>(GetChild(name));
  }
  // A descendant by a dot-separated path of child names ("bar.title").
  Object* GetChildByPath(std::string_view path) const;
  int GetChildIndex(const Object& child) const;  // -1 when not a child

  Object& AddChild(std::unique_ptr<Object> child);
  // Takes the child out, handing it to the caller; null when not a child.
  std::unique_ptr<Object> RemoveChild(Object& child);
  void RemoveChildren();  // destroys them

  Controller* GetController(std::string_view name) const;
  Controller& AddController(std::unique_ptr<Controller> controller);
  const std::vector<std::unique_ptr<Controller>>& Controllers() const { return controllers_; }

  Transition* GetTransition(std::string_view name) const;
  Transition& AddTransition(std::unique_ptr<Transition> transition);
  const std::vector<std::unique_ptr<Transition>>& Transitions() const { return transitions_; }

  // Whether what it holds is drawn in one batch (a phone's toolkit merges
  // the draw calls of its children); the picture is the same either way.
  bool Batching() const { return batching_; }
  void SetBatching(bool batching) { batching_ = batching; }

 private:
  bool batching_ = false;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Controller>> controllers_;
  std::vector<std::unique_ptr<Transition>> transitions_;
};

// A bar showing a value between a minimum and a maximum.
class ProgressBar : public Component {
 public:
  float Min() const { return min_; }
  float Max() const { return max_; }
  float Value() const { return value_; }
  void SetMin(float min) { min_ = min; }
  void SetMax(float max) { max_ = max; }
  void SetValue(float value) { value_ = value; }
  // How full the bar is, 0..1 (0 when max does not exceed min).
  float Fraction() const;

 private:
  float min_ = 0, max_ = 100, value_ = 50;
};

// A clickable component with a title. One click handler at a time: setting
// a new one replaces the last, as screens that reuse a prompt for different
// questions need.
class Button : public Component {
 public:
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  void OnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
  bool HasClickHandler() const { return static_cast<bool>(onClick_); }
  // Runs the handler, if any. A copy runs, so the handler may replace itself.
  void Click();

 private:
  std::string title_;
  std::function<void()> onClick_;
};

// A list of items made from a package component (its default item).
class List : public Component {
 public:
  explicit List(Toolkit* toolkit = nullptr) : toolkit_(toolkit) {}

  // "ui://package/item": what new items are made from.
  const std::string& DefaultItem() const { return defaultItem_; }
  void SetDefaultItem(std::string url) { defaultItem_ = std::move(url); }

  // Called for every item when the count is set, with its index.
  void SetItemRenderer(std::function<void(int, Object&)> renderer) { renderer_ = std::move(renderer); }

  int NumItems() const { return NumChildren(); }
  // Makes or drops items from the end so that there are `count`, then
  // renders every item. Items that cannot be made are logged and skipped.
  void SetNumItems(int count);
  // Appends one item made from `url` (the default item when empty).
  Object* AddItem(std::string_view url = {});

 private:
  Toolkit* toolkit_;
  std::string defaultItem_;
  std::function<void(int, Object&)> renderer_;
};

}  // namespace ui
