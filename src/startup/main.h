#pragma once

// The start-up component (`Main`, on an object of the built-in start-up
// scene). It runs the application's start in three stages:
//
//  1. On creation: screen never dims, UI content scale for 1080 x 1920, UI
//     package catalogue cleared, main-thread run loop created, multi-touch
//     off, fixed step 0.033 s, engine log switched off, memory classified.
//  2. `GameStartUp()` (delivered once by name by the platform, the message
//     "GameStartUp"): UI toolkit set-up, 60 frames per second, tips
//     catalogue, the healthy-gaming splash; then 0.1 s of real time.
//  3. Splash view removed, framework started (every manager added to
//     "GameManager"), "onResourceInitFinish" fired into the event bus, and
//     the login scene "Assets/Scenes/ScLogin.scene" loaded; when it has
//     loaded the splash's holder object "StartUpViewGO" is destroyed.
//
// The login scene's update flow then starts the scripts.
//
// Put the component on the host object "GameManager", which survives scene
// loads, so the login scene's load can finish its work. Main thread only.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/task.h"
#include "engine/tracked.h"

namespace Tarnwell {

// A scene load in progress, as the start-up waits for it.
class SceneLoad : public engine::AsyncOperation {
 public:
  virtual bool Succeeded() const = 0;
};

class Main : public engine::Component {
 public:
  enum class Stage { Created, Configured, SplashShown, FrameworkStarted, LoginSceneLoaded };

  static constexpr std::string_view START_UP_MESSAGE = "GameStartUp";
  static constexpr std::string_view VIEW_HOLDER_NAME = "StartUpViewGO";
  static constexpr std::string_view LOGIN_SCENE = "Assets/Scenes/ScLogin";
  static constexpr std::string_view SCENE_EXTENSION = ".scene";
  static constexpr std::string_view RESOURCES_READY_EVENT = "onResourceInitFinish";
  static constexpr int DESIGN_WIDTH = 1080;
  static constexpr int DESIGN_HEIGHT = 1920;
  static constexpr float FIXED_STEP = 0.033f;
  static constexpr double SPLASH_WAIT_REAL_SECONDS = 0.1;

  // How the login scene is loaded (single mode): the asset package's scene
  // loader plugs in here. Null result: the load could not even start. The
  // default loads through the engine's content sources (the package folder).
  using SceneLoader = std::function<std::shared_ptr<const SceneLoad>(engine::Engine&, std::string_view path)>;
  static void SetSceneLoader(SceneLoader loader);

  // Field from the scene ("engineLogEnabled", default false): a development
  // build may keep the engine log on; a shipped one switches it off.
  void ApplyFields(const nlohmann::json& fields) override;
  bool OnMessage(std::string_view name, const std::any& argument) override;

  // The second stage. Expected once; a second delivery is ignored.
  void GameStartUp();
  // Scene levels report their progress here.
  void onSceneInitFinish(int mapID);
  void onLoadingStep(int mapID, int step) const;
  void onSceneReLoading(int mapID) const;

  Stage CurrentStage() const { return m_stage; }
  bool HealthTipsShown() const { return _bhealthTips; }
  engine::Object* StartUpViewGO() const { return _startUpViewGO.Get(); }

 protected:
  void OnAwake() override;

 private:
  void ConfigureApplication();
  engine::Task WaitThenStageThree();
  void StageThree();
  engine::Task StartFramework();
  engine::Task LoadNextScene();

  engine::Handle<engine::Object> _startUpViewGO;
  float _healthTipsShowTime = 1;  // planned splash time; not read
  bool _bhealthTips = false;
  bool m_engineLogEnabled = false;
  bool m_startUpDelivered = false;
  Stage m_stage = Stage::Created;
};

}  // namespace Tarnwell
