/*
 * Shows 3D models inside a UI placeholder by drawing them with a rig's own camera into a texture.
 * The constructor builds the image, the texture and the object the models hang from, then
 * registers a timer that calls Render. For a draw, Render moves the collected transforms to
 * RENDER_LAYER, the one layer the camera sees, and back to HIDDEN_LAYER afterwards. It works from
 * the list made by CollectTransforms, so a model attached later needs RenderSwitch(0) or
 * ReSetLayer before Render handles it. Dispose takes the timer and the image away again.
 */
#include "resources/render_image.h"

#include <cmath>

#include "assets/asset.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "resources/resource_mgr_ex.h"
#include "ui/toolkit.h"

namespace ResManager {
namespace {

constexpr const char* kRootName = "RenderImage";
constexpr const char* kModelRootName = "model_root";

// The direct child of `parent` with `name`, else a new one there.
engine::Transform* ChildOrNew(engine::Engine& engine, engine::Transform& parent, const char* name) {
  for (engine::Transform* child : parent.Children()) {
    if (child->GetObject().Name() == name) return child;
  }
  return &engine.CreateObject(name, &parent)->GetTransform();
}

// Tested before the cast, which is undefined for NaN or a value too big for int. 255.9 gives 255;
// 0.5 gives 0, which CreateTexture takes as no size.
int Truncated(float side) { return std::isfinite(side) && side >= 1 && side <= 1e6f ? static_cast<int>(side) : 0; }

}  // namespace

RenderImage::RenderImage(ui::Object* holder, engine::Object* go) : _holder(holder) {
  if (holder == nullptr || go == nullptr) {
    engine::Log::Error("RenderImage: no UI placeholder or no camera rig object was given");
    return;
  }
  _width = Truncated(holder->Width());
  _height = Truncated(holder->Height());
  _image = std::make_shared<ui::NativeImage>();
  holder->SetNativeObject(_image);
  _camera = go->GetComponent<engine::Camera>();
  _ppLayer = go->GetComponent<engine::PostProcessLayer>();
  _ppVolume = go->GetComponent<engine::PostProcessVolume>();
  if (engine::Camera* camera = _camera.Get()) {
    camera->GetTransform().SetPosition(kCameraPosition);
    camera->cullingMask = 1 << RENDER_LAYER;
    camera->SetEnabled(false);  // renders only when told
  } else {
    engine::Log::Error("RenderImage: the rig " + go->Name() + " has no camera; nothing will be rendered");
  }
  engine::Engine& engine = go->GetEngine();
  engine::Transform* root = nullptr;
  for (engine::Transform* child : go->GetTransform().Children()) {
    if (child->GetObject().Name() == kRootName) root = child;
  }
  if (root == nullptr) {
    engine::Transform& under = _camera ? _camera->GetTransform() : go->GetTransform();
    root = &engine.CreateObject(kRootName, &under)->GetTransform();
  }
  _root = root;
  modelRoot = ChildOrNew(engine, *root, kModelRootName);
  _image->SetPosition(0, 0);
  CreateTexture();
  ui::Timers& timers = ui::Toolkit::Default().GetTimers();
  _timers = ui::Toolkit::Default().SharedTimers();
  // The callback holds a plain `this`, so Dispose must remove the timer before the object dies.
  _renderTimer = timers.Add(0, 0, [this] { Render(); });
  Render();
}

RenderImage::~RenderImage() { Dispose(); }

// ---- texture ----

void RenderImage::CreateTexture() {
  if (_width < 1 || _height < 1) {
    engine::Log::Warning("RenderImage: the placeholder has no size; nothing is shown");
    return;
  }
  _renderTexture = std::make_shared<engine::RenderTexture>(_width, _height, 24);
  if (_image) _image->SetTexture(_renderTexture);
}

void RenderImage::DestroyTexture() {
  _renderTexture.reset();
  if (_image) _image->SetTexture(nullptr);
  if (_ppProfile) {
    // The volume lets go first, because the profile came from the asset released below.
    if (engine::PostProcessVolume* volume = _ppVolume.Get()) volume->SetProfile(nullptr);
    _ppProfile = nullptr;
  }
  ReleaseProfile();
}

void RenderImage::ReleaseProfile() {
  // Cleared at once, so no later call gives the same reference back twice.
  ReleaseUnlessFailed(std::exchange(_profileAsset, nullptr));
}

// ---- switches ----

void RenderImage::CollectTransforms() {
  transforms.clear();
  engine::Transform* root = _root.Get();
  if (root == nullptr) return;
  std::vector<engine::Transform*> pending{root};
  // Depth first with an explicit stack, the root included: a body with one hand under model_root
  // gives four entries. They are handles, so SetLayers can skip a model destroyed later.
  while (!pending.empty()) {
    engine::Transform* next = pending.back();
    pending.pop_back();
    transforms.emplace_back(next);
    for (engine::Transform* child : next->Children()) pending.push_back(child);
  }
}

void RenderImage::SetLayers(int layer) {
  for (const auto& transform : transforms) {
    if (engine::Transform* t = transform.Get()) t->GetObject().SetLayer(layer);
  }
}

// 0 starts showing: it gathers the models, the next Render draws an empty picture and moves on to
// 1 by itself, and the one after draws them. -1 forgets the models, so going straight to 1 shows
// none until they are gathered again.
void RenderImage::RenderSwitch(int value) {
  _canRender = value;
  if (value == 0) CollectTransforms();
  if (value == -1) {
    for (auto& transform : transforms) transform = nullptr;
  }
}

// Picks up newly attached models without touching _canRender, so a running picture does not blank
// as it does after RenderSwitch(0).
void RenderImage::ReSetLayer() {
  CollectTransforms();
  SetLayers(HIDDEN_LAYER);
}

// ---- placement ----

void RenderImage::SetCameraLocalPosition(float x, float y, float z) {
  if (engine::Camera* camera = _camera.Get()) camera->GetTransform().SetLocalPosition({x, y, z});
}

void RenderImage::SetCameraLocalRotation(float x, float y, float z) {
  if (engine::Camera* camera = _camera.Get()) camera->GetTransform().SetLocalEulerAngles({x, y, z});
}

// "Root" in these setters is modelRoot, where the models hang, not _root above it.
void RenderImage::SetRootLocalPosition(float x, float y, float z) {
  if (engine::Transform* root = modelRoot.Get()) root->SetLocalPosition({x, y, z});
}

void RenderImage::SetRootLocalRotation(float x, float y, float z) {
  if (engine::Transform* root = modelRoot.Get()) root->SetLocalEulerAngles({x, y, z});
}

void RenderImage::SeRootLocalScale(float x, float y, float z) {
  if (engine::Transform* root = modelRoot.Get()) root->SetLocalScale({x, y, z});
}

void RenderImage::SetImagePosY(float y) {
  if (_image) _image->SetY(y);
}

// ---- light effect ----

bool RenderImage::LightEffectOn() const {
  const engine::PostProcessVolume* volume = _ppVolume.Get();
  return volume && volume->Enabled() && volume->Profile() != nullptr;
}

void RenderImage::SetPostProcessing(engine::PostProcessProfile* profile) {
  if (engine::PostProcessLayer* layer = _ppLayer.Get()) layer->SetEnabled(profile != nullptr);
  if (engine::PostProcessVolume* volume = _ppVolume.Get()) {
    volume->SetEnabled(profile != nullptr);
    volume->SetProfile(profile);
  }
  _ppProfile = profile;
}

void RenderImage::SetLightEffect(const std::string& effect, int quality) {
  // While qualityLevel is negative the existing texture is kept. After that, quality 2 followed by
  // 0 rebuilds the texture, and another 0 does not.
  if (qualityLevel >= 0 && quality != qualityLevel) {
    DestroyTexture();
    CreateTexture();
  }
  qualityLevel = quality;
  if (effect.empty()) {
    SetPostProcessing(nullptr);
    return;
  }
  ReleaseProfile();
  ResourceMgrEx* resources = ResourceMgrEx::Instance();
  // The reference stays in _profileAsset while the profile is in use, since `profile` is only a
  // plain pointer obtained from it.
  _profileAsset = resources ? resources->LoadAssetEx(effect, engine::AssetType::PostProcessProfile) : nullptr;
  engine::PostProcessProfile* profile = _profileAsset ? _profileAsset->Get<engine::PostProcessProfile>() : nullptr;
  if (profile == nullptr) {
    engine::Log::Warning("RenderImage: " + effect + " is not a post-processing profile; the light effect is off");
  }
  SetPostProcessing(profile);
}

// ---- rendering ----

void RenderImage::Render() {
  engine::Camera* camera = _camera.Get();
  engine::Transform* root = _root.Get();
  if (!_renderTexture || camera == nullptr || root == nullptr) return;
  const engine::Transform* parent = root->Parent();
  if (parent != nullptr && !parent->GetObject().ActiveInHierarchy()) return;
  // The camera still renders below with the models hidden, which wipes the previous picture to
  // transparent.
  if (_canRender <= 0) {
    SetLayers(HIDDEN_LAYER);
    if (_canRender == 0) _canRender = 1;
  } else {
    SetLayers(RENDER_LAYER);
    // The request waits until the material has the property, is then written once, and goes back
    // to 0 so later frames do not repeat it.
    if (BlendSrcFactorValue > 0 && _image && _image->GetMaterial().HasProperty("_BlendSrcFactor")) {
      _image->GetMaterial().SetFloat("_BlendSrcFactor", static_cast<float>(BlendSrcFactorValue));
      BlendSrcFactorValue = 0;
    }
  }
  // The rig's camera draws only into the image's texture, cleared to
  // transparent black.
  camera->SetTargetTexture(_renderTexture);
  camera->clearFlags = engine::CameraClearFlags::SolidColor;
  camera->backgroundColor = {0, 0, 0, 0};
  camera->Render();
  // Other RenderImage cameras look at the same RENDER_LAYER, so models left on it could also turn
  // up in their pictures.
  SetLayers(HIDDEN_LAYER);
}

void RenderImage::Dispose() {
  DestroyTexture();
  if (auto timers = _timers.lock(); timers && _renderTimer != 0) timers->Remove(_renderTimer);
  _renderTimer = 0;
  // Something else may have been set as the placeholder's display object since; that one must
  // stay.
  if (ui::Object* holder = _holder.Get(); holder && _image && holder->NativeObject() == _image.get()) {
    holder->SetNativeObject(nullptr);
  }
  _image.reset();
}

}  // namespace ResManager
