#pragma once

// A 3D model shown inside a UI screen. The scripts give a UI placeholder and
// a camera rig object (a camera with post-processing components); the render
// image makes a render texture of the placeholder's size, shows it in a UI
// image set into the placeholder, and every frame of the UI toolkit's timers
// renders the rig's camera into it. The model lives under "model_root" below
// the render root "RenderImage" of the rig. To keep it out of every other
// camera its objects stay on HIDDEN_LAYER and are moved to RENDER_LAYER, the
// one layer the rig's camera draws, only around the render itself.
//
// Rendering: RenderSwitch(0) arms it (the next step collects nothing new and
// still shows an empty picture), every later step shows the model;
// RenderSwitch(-1) stops showing it, RenderSwitch(1) shows it at once.
//
// Post-processing: SetLightEffect loads a profile below "Assets/ResSource/"
// (one reference held until replaced or disposed) and gives it to the rig's
// volume; an empty effect turns post-processing off.
//
// Main thread only. Dispose (also run by the destructor) ends the rendering.

#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/post_processing.h"
#include "engine/tracked.h"
#include "engine/transform.h"
#include "ui/native_image.h"
#include "ui/object.h"
#include "ui/timers.h"

namespace Strata {
class Asset;
}

namespace ResManager {

class RenderImage {
 public:
  static constexpr int RENDER_LAYER = 0;
  static constexpr int HIDDEN_LAYER = 10;
  // Where the rig's camera is placed, away from any scene.
  static constexpr engine::Vector3 kCameraPosition{1000, 3.68f, 0};

  RenderImage(ui::Object* holder, engine::Object* go);
  // As the scripts hand them over.
  RenderImage(engine::Handle<ui::Object> holder, engine::Handle<engine::Object> go)
      : RenderImage(holder.Get(), go.Get()) {}
  ~RenderImage();
  RenderImage(const RenderImage&) = delete;
  RenderImage& operator=(const RenderImage&) = delete;

  void RenderSwitch(int value);
  void ReSetLayer();
  // Applied once, at the next render that shows the model; 0 is none.
  void Set_BlendSrcFactor(int value) { BlendSrcFactorValue = value; }
  void SetLightEffect(const std::string& effect, int quality);
  void SetCameraLocalPosition(float x, float y, float z);
  void SetCameraLocalRotation(float x, float y, float z);
  void SetRootLocalPosition(float x, float y, float z);
  void SetRootLocalRotation(float x, float y, float z);
  void SeRootLocalScale(float x, float y, float z);
  void SetImagePosY(float y);
  void Dispose();

  engine::Transform* ModelRoot() const { return modelRoot.Get(); }
  void SetModelRoot(engine::Transform* root) { modelRoot = root; }
  engine::Camera* Camera() const { return _camera.Get(); }
  // Never set: reads as none.
  engine::Transform* Model() const { return _model.Get(); }
  const std::shared_ptr<engine::RenderTexture>& Texture() const { return _renderTexture; }
  ui::NativeImage* Image() const { return _image.get(); }
  int CanRender() const { return _canRender; }
  bool LightEffectOn() const;

 private:
  void CreateTexture();
  void DestroyTexture();
  void ReleaseProfile();
  void CollectTransforms();
  void SetLayers(int layer);
  void SetPostProcessing(engine::PostProcessProfile* profile);
  void Render();

  engine::Handle<engine::Transform> modelRoot;
  engine::Handle<engine::Camera> _camera;
  std::shared_ptr<ui::NativeImage> _image;
  engine::Handle<ui::Object> _holder;
  engine::Handle<engine::Transform> _root;
  engine::Handle<engine::Transform> _model;
  std::shared_ptr<Strata::Asset> _profileAsset;
  std::shared_ptr<engine::RenderTexture> _renderTexture;
  engine::Handle<engine::PostProcessLayer> _ppLayer;
  engine::Handle<engine::PostProcessVolume> _ppVolume;
  engine::Handle<engine::PostProcessProfile> _ppProfile;
  int _width = 0;
  int _height = 0;
  int _canRender = -1;
  // Handles: an entry whose object was destroyed, or one cleared by
  // RenderSwitch(-1), is skipped.
  std::vector<engine::Handle<engine::Transform>> transforms;
  int BlendSrcFactorValue = 0;
  int qualityLevel = -1;
  std::weak_ptr<ui::Timers> _timers;
  ui::Timers::Id _renderTimer = 0;
};

}  // namespace ResManager
