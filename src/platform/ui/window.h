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

// The screen: its size in design units and the windows shown on it, in the
// order they were shown (the last on top).
class Root {
 public:
  float Width() const { return width_; }
  float Height() const { return height_; }

  void ShowWindow(Window& window);
  void HideWindow(Window& window);
  bool IsShowing(const Window& window) const;
  std::vector<Window*> ShownWindows() const;
  Window* TopWindow() const;  // null when none is shown

 private:
  friend class Toolkit;
  void SetSize(float width, float height) {
    width_ = width;
    height_ = height;
  }

  float width_ = 0, height_ = 0;
  std::vector<engine::Handle<Window>> shown_;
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

 private:
  Toolkit& toolkit_;
  Component* contentPane_ = nullptr;
};

}  // namespace ui
