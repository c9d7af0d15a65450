/*
 * Runs the application's start-up in three stages and records the progress in m_stage. Waking
 * configures the device, the UI toolkit and the engine; the start-up message then shows the
 * splash, and after a fixed wait StageThree unpacks content, starts the framework and loads the
 * login scene. The stages share the holder object _startUpViewGO, which carries the splash and is
 * removed only once the login scene has loaded. Later, a scene message ends the loading screen for
 * the battle map.
 */
#include "startup/main.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "net/event.h"
#include "resources/ex_ui_package.h"
#include "resources/ui_texture_manager.h"
#include "scripthost/runloop.h"
#include "scripthost/util.h"
#include "sdk/obb_unpack.h"
#include "framework/app_const.h"
#include "startup/device_performance.h"
#include "startup/app_facade.h"
#include "startup/health_tips_view.h"
#include "startup/level_manager.h"
#include "startup/placeholders.h"
#include "startup/ui_link.h"
#include "util/tip_center.h"
#include "ui/toolkit.h"

namespace Tarnwell {
namespace {

// A scene the engine loaded at once.
class FinishedSceneLoad final : public SceneLoad {
 public:
  // Carries the result of a load that is over before the object exists, so LoadNextScene can treat
  // the engine's direct load and a custom loader alike.
  explicit FinishedSceneLoad(bool succeeded) : m_succeeded(succeeded) {}
  bool IsDone() const override { return true; }
  bool Succeeded() const override { return m_succeeded; }

 private:
  bool m_succeeded;
};

std::shared_ptr<const SceneLoad> LoadThroughEngine(engine::Engine& engine, std::string_view path) {
  return std::make_shared<FinishedSceneLoad>(engine.LoadScene(path));
}

// The loader is created on first use, so it can be set before any Main exists. While it is empty,
// LoadNextScene loads through the engine.
Main::SceneLoader& SceneLoaderSlot() {
  static Main::SceneLoader loader;
  return loader;
}

// What the scripts' memory calls reach in the resources subsystem.
void InstallMemoryHooks() {
  Util::MemoryHooks hooks;
  hooks.removeUnusedTextures = [] { ResManager::UiTextureManager::Instance().RemoveUnusedTexture(); };
  Util::SetMemoryHooks(std::move(hooks));
}

void LogCostTime(std::string_view what) {
  engine::Log::Info(fmt::format("{} cost time: {}", what, TestFunc::SecondsSinceStart()));
}

}  // namespace

void Main::SetSceneLoader(SceneLoader loader) { SceneLoaderSlot() = std::move(loader); }

void Main::ApplyFields(const nlohmann::json& fields) {
  engine::Component::ApplyFields(fields);
  // A missing key or a value that is not a boolean keeps the current setting. The field has to be
  // applied before ConfigureApplication, which reads it.
  if (const auto it = fields.find("engineLogEnabled"); it != fields.end() && it->is_boolean()) {
    m_engineLogEnabled = it->get<bool>();
  }
}

bool Main::OnMessage(std::string_view name, const std::any& argument) {
  if (name == START_UP_MESSAGE) {
    GameStartUp();
    return true;
  }
  if (name == "onSceneInitFinish") {
    // The argument must hold exactly an int. With another type the message still counts as
    // handled, but nothing is done.
    if (const int* mapID = std::any_cast<int>(&argument)) onSceneInitFinish(*mapID);
    return true;
  }
  return false;
}

// ---- stage 1 ----

void Main::OnAwake() { ConfigureApplication(); }

void Main::ConfigureApplication() {
  engine::Engine& engine = GetEngine();
  engine::Device& device = engine.GetDevice();
  device.SetSleepTimeout(engine::Device::kSleepNever);
  ConnectUiToolkit(engine);
  ui::Toolkit::Default().SetContentScaleFactor(DESIGN_WIDTH, DESIGN_HEIGHT);
  ResManager::ExUIPackage::ClearAllData();
  InstallMemoryHooks();
  Runloop::Instance();
  device.SetMultiTouchEnabled(false);
  engine.GetTime().SetFixedDeltaTime(FIXED_STEP);
  if (!m_engineLogEnabled) engine::Log::SetEnabled(false);
  DevicePerformance::CheckMemoryPerformance();
  m_stage = Stage::Configured;
}

// ---- stage 2 ----

void Main::GameStartUp() {
  if (m_startUpDelivered) {
    engine::Log::Warning("Main: GameStartUp was delivered again; the start-up runs once");
    return;
  }
  // Set before the work begins, so a repeated message cannot start a second wait and, with it, a
  // second framework start and scene load.
  m_startUpDelivered = true;
  ResManager::ExUIPackage::InitVellKit();
  GetEngine().GetDevice().SetTargetFrameRate(AppConst::GameFrameRate);
  TipCenter::Instance().InitTips();

  if (!_startUpViewGO) _startUpViewGO = GetEngine().CreateObject(std::string(VIEW_HOLDER_NAME));
  HealthTipsView* view = _startUpViewGO->GetComponent<HealthTipsView>();
  if (view == nullptr) view = _startUpViewGO->AddComponent<HealthTipsView>();
  // The view stores the action, so it captures a handle that is tested before the write, and not a
  // bare this pointer.
  const engine::Handle<Main> self(this);
  view->StartHealth(
      [self] {
        if (self) self->_bhealthTips = true;
      },
      true);
  m_stage = Stage::SplashShown;
  StartTask(WaitThenStageThree());
}

engine::Task Main::WaitThenStageThree() {
  // The wait has a fixed length and does not look at _bhealthTips, so stage three does not depend
  // on the splash action having run.
  co_await engine::WaitRealSeconds(SPLASH_WAIT_REAL_SECONDS);
  StageThree();
}

// ---- stage 3 ----

void Main::StageThree() {
  LogCostTime("show StartHealthTips");
  if (_startUpViewGO) {
    // Only the view goes here, which closes its window and removes its package. The holder object
    // stays until LoadNextScene succeeds.
    if (HealthTipsView* view = _startUpViewGO->GetComponent<HealthTipsView>()) view->Destroy();
  }
  // Content shipped in the expansion file is put in place before anything reads content.
  Vrox::UnpackDeviceObb(GetEngine().GetDevice().PersistentDataPath());
  StartTask(StartFramework());
  Mina::Event::fireIn(std::string(RESOURCES_READY_EVENT));
  StartTask(LoadNextScene());
}

engine::Task Main::StartFramework() {
  LogCostTime("StartUp before");
  AppFacade::Instance().StartUp();
  LogCostTime("StartUp after");
  m_stage = Stage::FrameworkStarted;
  // All the work is done before this point, so the frame waited for here delays none of it.
  co_await engine::NextFrame();
}

engine::Task Main::LoadNextScene() {
  LogCostTime("LoadNextScene before");
  const std::string path = std::string(LOGIN_SCENE) + std::string(SCENE_EXTENSION);
  const SceneLoader& loader = SceneLoaderSlot();
  std::shared_ptr<const SceneLoad> load = loader ? loader(GetEngine(), path) : LoadThroughEngine(GetEngine(), path);
  // A custom loader may return null. The wait is then skipped and the test below handles it as a
  // failed load.
  if (load) co_await engine::WaitFor(load);
  if (!load || !load->Succeeded()) {
    // The load has reported why; the holder object stays.
    engine::Log::Error("Main: the login scene " + path + " did not load; the start-up stops here");
    co_return;
  }
  if (_startUpViewGO) _startUpViewGO->Destroy();
  _startUpViewGO = nullptr;
  m_stage = Stage::LoginSceneLoaded;
  LogCostTime("GlobalFunc GoToLoginUI");
}

// ---- scene levels ----

void Main::onSceneInitFinish(int mapID) {
  // Index 2 is "ScBattle" in the level manager's scene table; other maps need nothing here.
  if (mapID != 2) return;
  Util::CallMethod("GlobalFunc", "ShowWnd", "WndBattleMain");
  AppFacade& facade = AppFacade::Instance();
  auto* levels = facade.GetManager<LevelManager>(ManagerName::Level);
  // A manager added just now can still end the loading screen, because UnDoLoading needs only its
  // own tips list and the script host, not an earlier LoadLevel.
  if (levels == nullptr) levels = facade.AddManager<LevelManager>(ManagerName::Level);
  if (levels != nullptr) levels->UnDoLoading();
}

void Main::onLoadingStep(int, int) const {}

void Main::onSceneReLoading(int) const {}

}  // namespace Tarnwell
