#include "startup/ui_link.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "setpieces/camera_fit.h"
#include "resources/ex_ui_package.h"
#include "tween/tween.h"
#include "ui/engine_link.h"
#include "ui/panel.h"
#include "ui/toolkit.h"

namespace Tarnwell {
namespace {

// Lives as long as the frame hooks of the engine that drives the toolkit:
// when that engine goes, so does the token, and the next engine connects
// afresh (even one created at the same address).
std::weak_ptr<const engine::Engine*>& DrivingEngine() {
  static std::weak_ptr<const engine::Engine*> token;
  return token;
}

}  // namespace

void ConnectUiToolkit(engine::Engine& engine) {
  const std::shared_ptr<const engine::Engine*> driving = DrivingEngine().lock();
  if (driving && *driving == &engine) return;
  ui::Toolkit& toolkit = ui::Toolkit::Default();
  // Read through whichever engine is current when a package is added, so
  // the toolkit never holds on to an engine that has gone.
  toolkit.SetPackageSource([](std::string_view assetName) -> std::optional<std::string> {
    engine::Engine* current = engine::Engine::Current();
    return current != nullptr ? current->ReadContent(assetName) : std::nullopt;
  });
  ui::DriveWithEngine(engine, toolkit);
  // The toolkit's stage camera letterboxes the UI to its design aspect.
  ui::SetStageCameraCreated([](engine::Object& stage) { stage.AddComponent<CameraFit>(); });
  ui::StageCamera(engine);
  // Panels in scenes hold their package through the counted catalogue, as
  // every other user of a package does.
  ui::Panel::SetPackageHooks({
      .load = [](const std::string& name) { ResManager::ExUIPackage::LoadPackage(name); },
      .unload = [](const std::string& name) { ResManager::ExUIPackage::UnloadPackage(name); },
  });
  // The tweens the scripts start (TweenUtils, card turns) and those of the UI
  // run on the process-wide tween manager; nothing else advances it. A new
  // engine is a new run of the application: what the last one left running
  // (with callbacks into its closed scripts) ends here.
  tween::Manager::Default().KillAll();
  engine.AddFrameHook(engine::FramePhase::Update, [&engine] {
    const engine::Time& time = engine.GetTime();
    tween::Manager::Default().Update(time.DeltaTime(), time.UnscaledDeltaTime());
  });
  auto token = std::make_shared<const engine::Engine*>(&engine);
  engine.AddFrameHook(engine::FramePhase::EndOfFrame, [token] {});
  DrivingEngine() = token;
}

}  // namespace Tarnwell
