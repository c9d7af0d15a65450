// RenderImage as the scripts use it: `RenderImage.New(holder, rig)` with a UI
// placeholder and a camera rig object, then its switches and placements.
// The object belongs to the script; collecting it disposes it.

#include "engine/camera.h"
#include "engine/transform.h"
#include "lua/binding.h"
#include "resources/render_image.h"
#include "resources/resources_lua.h"
#include "ui/object.h"

namespace ResManager {

void RegisterRenderImageLua(lua::State& state) {
  using R = RenderImage;
  lua::ClassBuilder<R>(state, "RenderImage")
      .Constructor<engine::Handle<ui::Object>, engine::Handle<engine::Object>>()
      .Constant("RENDER_LAYER", R::RENDER_LAYER)
      .Constant("HIDDEN_LAYER", R::HIDDEN_LAYER)
      .Property(
          "modelRoot", [](const R& r) { return engine::Handle<engine::Transform>(r.ModelRoot()); },
          [](R& r, engine::Handle<engine::Transform> root) { r.SetModelRoot(root.Get()); })
      .Property("camera", [](const R& r) { return engine::Handle<engine::Camera>(r.Camera()); })
      .Property("model", [](const R& r) { return engine::Handle<engine::Transform>(r.Model()); })
      .Method("RenderSwitch", &R::RenderSwitch)
      .Method("ReSetLayer", &R::ReSetLayer)
      .Method("Set_BlendSrcFactor", &R::Set_BlendSrcFactor)
      .Method("SetLightEffect", &R::SetLightEffect)
      .Method("SetCameraLocalPosition", &R::SetCameraLocalPosition)
      .Method("SetCameraLocalRotation", &R::SetCameraLocalRotation)
      .Method("SetRootLocalPosition", &R::SetRootLocalPosition)
      .Method("SetRootLocalRotation", &R::SetRootLocalRotation)
      .Method("SeRootLocalScale", &R::SeRootLocalScale)
      .Method("SetImagePosY", &R::SetImagePosY)
      .Method("Dispose", &R::Dispose);
}

}  // namespace ResManager
