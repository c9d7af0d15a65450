#pragma once

// A display object that shows an engine texture, such as the render texture
// a camera draws a model into, stretched over its placeholder. Its material
// carries the shader values the image is drawn with ("_BlendSrcFactor" among
// them).

#include <memory>

#include "engine/camera.h"
#include "engine/material.h"
#include "ui/display_object.h"

namespace ui {

class NativeImage final : public DisplayObject {
 public:
  NativeImage() : material_("UI-Image") { material_.SetFloat("_BlendSrcFactor", kDefaultBlendSrcFactor); }
  // Source colour times its alpha, as images blend by default.
  static constexpr float kDefaultBlendSrcFactor = 5;

  const std::shared_ptr<engine::RenderTexture>& Texture() const { return texture_; }
  void SetTexture(std::shared_ptr<engine::RenderTexture> texture) { texture_ = std::move(texture); }

  engine::Material& GetMaterial() { return material_; }
  const engine::Material& GetMaterial() const { return material_; }

 private:
  std::shared_ptr<engine::RenderTexture> texture_;
  engine::Material material_;
};

}  // namespace ui
