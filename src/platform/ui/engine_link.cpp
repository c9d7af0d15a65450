/*
 * Connects the toolkit to the engine through callbacks: one advances it each frame, one runs on a
 * newly made stage camera, one reads package content. The frame hook captures engine and toolkit
 * by reference, so both must outlive it.
 */
#include "ui/engine_link.h"

#include <utility>

#include "engine/camera.h"
#include "ui/panel.h"

namespace ui {

engine::HookId DriveWithEngine(engine::Engine& engine, Toolkit& toolkit) {
  RegisterPanelClass();
  const engine::ScreenState& screen = engine.GetDevice().Screen();
  toolkit.SetScreenSize(static_cast<float>(screen.width), static_cast<float>(screen.height));
  return engine.AddFrameHook(engine::FramePhase::Update,
                             [&engine, &toolkit] { toolkit.Update(engine.GetTime().UnscaledDeltaTime()); });
}

namespace {

std::function<void(engine::Object&)>& StageCameraHook() {
  static std::function<void(engine::Object&)> hook;
  return hook;
}

}  // namespace

engine::Object* StageCamera(engine::Engine& engine) {
  // Later calls end here, so the camera setup and the creation hook run only when the object is
  // missing.
  if (engine::Object* existing = engine.Find("/Stage Camera", true)) return existing;
  engine::Object* object = engine.CreateObject("Stage Camera");
  object->SetSurvivesSceneLoads(true);
  object->SetLayer(kUiLayer);
  auto* camera = object->AddComponent<engine::Camera>();
  camera->orthographic = true;
  // The mask has one bit per layer: 1 << 5 is 32, which selects layer 5 alone.
  camera->cullingMask = 1 << kUiLayer;
  camera->clearFlags = engine::CameraClearFlags::Depth;
  camera->depth = 100;
  if (StageCameraHook()) StageCameraHook()(*object);
  return object;
}

void SetStageCameraCreated(std::function<void(engine::Object&)> hook) { StageCameraHook() = std::move(hook); }

PackageSource EngineContentSource(engine::Engine& engine) {
  return [&engine](std::string_view assetName) { return engine.ReadContent(assetName); };
}

}  // namespace ui
