#include "ui/engine_link.h"

#include "ui/panel.h"

namespace ui {

engine::HookId DriveWithEngine(engine::Engine& engine, Toolkit& toolkit) {
  RegisterPanelClass();
  const engine::ScreenState& screen = engine.GetDevice().Screen();
  toolkit.SetScreenSize(static_cast<float>(screen.width), static_cast<float>(screen.height));
  return engine.AddFrameHook(engine::FramePhase::Update,
                             [&engine, &toolkit] { toolkit.Update(engine.GetTime().UnscaledDeltaTime()); });
}

PackageSource EngineContentSource(engine::Engine& engine) {
  return [&engine](std::string_view assetName) { return engine.ReadContent(assetName); };
}

}  // namespace ui
