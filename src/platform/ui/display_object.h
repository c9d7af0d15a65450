#pragma once

// A display object made outside the toolkit and set into a placeholder
// (Object::SetNativeObject): an image of an engine texture (NativeImage) or a
// scene object shown inside the UI (GoWrapper). Its position is in the
// placeholder's coordinates.

#include "engine/tracked.h"

namespace ui {

class DisplayObject : public engine::Tracked {
 public:
  ~DisplayObject() override = default;

  float X() const { return x_; }
  float Y() const { return y_; }
  void SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }
  void SetY(float y) { y_ = y; }

 protected:
  DisplayObject() = default;

 private:
  float x_ = 0, y_ = 0;
};

}  // namespace ui
