#pragma once

// Windows and the screen root. A window is a component that shows one
// content component (its content pane) on the root while it is shown. The
// code that creates a window owns it; the root only lists the shown ones,
// through handles, so a destroyed window simply drops off the screen.

#include <memory>
#include <vector>

#include "engine/tracked.h"
#include "ui/component.h"

namespace ui {

class Toolkit;
class Window;

// The screen: its size in design units, the windows shown on it and the
// objects placed on it directly (a loading screen, an overlay). Windows are
// ordered by their sorting order, then by when they were shown (the last on
// top); the root's own objects lie under every window.
class Root {
 public:
  float Width() const { return width_; }
  float Height() const { return height_; }

  void ShowWindow(Window& window);
  void HideWindow(Window& window);
  bool IsShowing(const Window& window) const;
  std::vector<Window*> ShownWindows() const;
  Window* TopWindow() const;  // null when none is shown

  // Objects on the root itself, owned by it, in drawing order.
  Object& AddChild(std::unique_ptr<Object> child);
  // Disposes the object; false when it is not on the root.
  bool RemoveChild(Object& child);
  int NumChildren() const { return static_cast<int>(children_.size()); }
  Object* GetChildAt(int index) const;  // null when out of range

 private:
  friend class Toolkit;
  void SetSize(float width, float height) {
    width_ = width;
    height_ = height;
  }

  float width_ = 0, height_ = 0;
  std::vector<engine::Handle<Window>> shown_;
  std::vector<std::unique_ptr<Object>> children_;
};

class Window : public Component {
 public:
  explicit Window(Toolkit& toolkit);
  ~Window() override;

  // The window takes the pane's size and shows it at its own top-left.
  void SetContentPane(std::unique_ptr<Component> pane);
  Component* ContentPane() const { return contentPane_; }

  void Show();
  void Hide();
  bool IsShowing() const;

  // Places the window in the middle of the root (respecting its pivot mode).
  void Center();
  // Sizes the window and its content pane to the whole root.
  void MakeFullScreen();

  void SetSize(float width, float height) override;

  // Windows of a higher order lie above those of a lower one, whenever shown.
  int SortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order);

 private:
  Toolkit& toolkit_;
  int sortingOrder_ = 0;
  Component* contentPane_ = nullptr;
};

}  // namespace ui
