#pragma once

// A display object made outside the toolkit and set into a placeholder
// (Object::SetNativeObject): shows an engine texture, such as the render
// texture a camera draws a model into. Its position is in the placeholder's
// coordinates; its material carries the shader values the image is drawn
// with ("_BlendSrcFactor" among them).

#include <memory>

#include "engine/camera.h"
#include "engine/material.h"
#include "engine/tracked.h"

namespace ui {

class NativeImage final : public engine::Tracked {
 public:
  NativeImage() : material_("UI-Image") { material_.SetFloat("_BlendSrcFactor", kDefaultBlendSrcFactor); }
  // Source colour times its alpha, as images blend by default.
  static constexpr float kDefaultBlendSrcFactor = 5;

  float X() const { return x_; }
  float Y() const { return y_; }
  void SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }
  void SetY(float y) { y_ = y; }

  const std::shared_ptr<engine::RenderTexture>& Texture() const { return texture_; }
  void SetTexture(std::shared_ptr<engine::RenderTexture> texture) { texture_ = std::move(texture); }

  engine::Material& GetMaterial() { return material_; }
  const engine::Material& GetMaterial() const { return material_; }

 private:
  float x_ = 0, y_ = 0;
  std::shared_ptr<engine::RenderTexture> texture_;
  engine::Material material_;
};

}  // namespace ui
