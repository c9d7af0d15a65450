#pragma once

// A scene object shown inside the UI, set into a placeholder as its display
// object (Object::SetNativeObject). The wrapper's origin is the centre of its
// placeholder, moved by the wrapper's position; the target's world
// coordinates are read in that frame: x to the right, y up, one world unit a
// design unit times the wrapper's scale, seen from the front (looking along
// +Z) without perspective, so depth only orders the target's parts. The
// wrapper's z is its distance in front of the UI's camera (kDefaultZ); the
// stand-in's screen draws the UI in tree order, so it does not change the
// picture.
//
// Cloned materials (SetWrapTarget's switch) give each renderer of the target
// copies of its own, which the UI may change to clip the object without
// touching materials anything else shows. With cloned materials or stencil
// support on, the object is cut at its placeholder's edges; otherwise it may
// reach past them.

#include <string>

#include "engine/object.h"
#include "engine/tracked.h"
#include "ui/display_object.h"

namespace ui {

class GoWrapper final : public DisplayObject {
 public:
  static constexpr float kDefaultZ = 1000;

  // Null when none is shown or it was destroyed.
  engine::Object* WrapTarget() const { return target_.Get(); }
  bool CloneMaterial() const { return cloneMaterial_; }
  // Shows `target` (null: nothing), leaving the one shown before alone.
  void SetWrapTarget(engine::Object* target, bool cloneMaterial);
  // Destroys the object shown (at the end of the frame, as every
  // destruction) and shows nothing from now on.
  void DestroyTarget();

  float Z() const { return z_; }
  void SetZ(float z) { z_ = z; }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  void SetScale(float x, float y) {
    scaleX_ = x;
    scaleY_ = y;
  }
  bool SupportStencil() const { return supportStencil_; }
  void SetSupportStencil(bool on) { supportStencil_ = on; }
  bool ClipsToPlaceholder() const { return cloneMaterial_ || supportStencil_; }

 private:
  engine::Handle<engine::Object> target_;
  bool cloneMaterial_ = false;
  bool supportStencil_ = false;
  float z_ = kDefaultZ;
  float scaleX_ = 1, scaleY_ = 1;
};

}  // namespace ui
