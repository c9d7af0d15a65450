/*
 * Loads scenes by index and calls a script function once the scene is ready. LoadLevel stores the
 * function and starts LoadingTask with a new serial number; the task waits for the scene, clears
 * memory and calls SceneLoadSuccessNotify. After a wait, a task compares its serial with the
 * newest one before it touches the stored function. AddLevel takes a separate path through the
 * engine's build list.
 */
#include "startup/level_manager.h"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "assets/loadable.h"
#include "assets/scene.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "logging/logger.h"
#include "scripthost/lua_manager.h"
#include "scripthost/util.h"
#include "ui/toolkit.h"
#include "ui/window.h"

namespace Tarnwell {

namespace {

// The position is the scene index used by LoadLevel, currentMapID and the default build list, so
// reordering changes what existing callers load. ScenePath(2) gives
// "Assets/Scenes/ScBattle.scene".
constexpr std::array<const char*, 5> kScenes = {"ScMain", "ScMainUI", "ScBattle", "ScLogin", "ScDungeon"};

}  // namespace

std::string LevelManager::SceneName(int sceneIndex) {
  if (sceneIndex < 0 || sceneIndex >= static_cast<int>(kScenes.size())) return {};
  return kScenes[static_cast<std::size_t>(sceneIndex)];
}

std::string LevelManager::ScenePath(int sceneIndex) {
  const std::string name = SceneName(sceneIndex);
  return name.empty() ? std::string() : SCENE_FOLDER + name + SCENE_EXTENSION;
}

void LevelManager::LoadLevel(int sceneIndex, lua::FunctionRef callFunc, bool bNeedLoading) {
  // A function still held is let go uncalled: its load was superseded.
  _loadSuccessCall.Dispose();
  _loadSuccessCall = std::move(callFunc);
  GetEngine().GetTime().SetTimeScale(1);
  // Until the new task has its scene, GetLoadingProgress reads 0 and not the progress of the
  // previous load.
  asyncScene.reset();
  if (bNeedLoading) {
    m_eventStatus = 0;
    toPercent = 0;
    m_tempo = 1;
    m_step = 0;
  }
  // If load 1 is still waiting when a second call raises the serial to 2, task 1 wakes, sees that
  // 1 is not 2 and ends without using the new function.
  StartTask(LoadingTask(sceneIndex, ++loadSerial_));
}

engine::Task LevelManager::LoadingTask(int sceneIndex, std::uint64_t load) {
  co_await engine::EndOfFrame();
  const std::string path = ScenePath(sceneIndex);
  if (path.empty()) {
    engine::Log::Error(fmt::format("LevelManager: no scene has the index {0}", sceneIndex));
    // A superseded task must leave the field alone, since it now holds the newer load's function.
    if (load == loadSerial_) _loadSuccessCall.Dispose();
    co_return;
  }
  currentMapID = sceneIndex;
  std::shared_ptr<Strata::Scene> scene;
  try {
    scene = Strata::Scene::LoadAsync(path, [](Strata::Scene& loaded) {
      Strata::Logger::I("{0}:{1}", Strata::LoadableStatusName(loaded.status), loaded.pathOrURL);
    });
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("LevelManager: ") + e.what());
  }
  if (!scene) {
    if (load == loadSerial_) _loadSuccessCall.Dispose();
    co_return;
  }
  if (load == loadSerial_) asyncScene = scene;
  m_bInLoadingScene = true;
  co_await engine::WaitFor(scene);
  if (load != loadSerial_) co_return;  // a newer load owns the held function now
  Util::ClearMemory();
  if (scene->status != Strata::LoadableStatus::SuccessToLoad) {
    engine::Log::Error("LevelManager: the scene " + path + " did not load: " + scene->error);
    _loadSuccessCall.Dispose();
    co_return;
  }
  SceneLoadSuccessNotify();
}

void LevelManager::AddLevel(int sceneIndex) {
  engine::Engine& engine = GetEngine();
  // The build lists the game's scenes in index order unless the game set its own.
  if (engine.BuildScenes().empty()) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < kScenes.size(); ++i) paths.push_back(ScenePath(static_cast<int>(i)));
    engine.SetBuildScenes(std::move(paths));
  }
  engine.LoadSceneAsyncAdditive(sceneIndex);
}

std::string LevelManager::GetSceneName() const { return GetEngine().ActiveSceneName(); }

void LevelManager::SetToProgress(float percent, float needTime, int step) {
  m_step = step;
  m_eventStatus = 0;
  toPercent = percent;
  // The time is scaled by 1000: percent 80 with needTime 2 gives 80 / 2000 = 0.04.
  m_tempo = needTime > 0 ? percent / (needTime * 1000) : std::numeric_limits<float>::max();
}

float LevelManager::GetLoadingProgress() const { return asyncScene ? asyncScene->progress : 0.0f; }

void LevelManager::SceneLoadSuccessNotify() {
  // The field is emptied before the call because the function may itself start LoadLevel. The
  // function stored by that load then survives the Dispose below, which only affects the local
  // one.
  lua::FunctionRef call = std::move(_loadSuccessCall);
  _loadSuccessCall = {};
  if (call) call();
  call.Dispose();
}

void LevelManager::DoLuaString(const std::string& luaString) {
  if (luaString.empty()) return;
  if (LuaManager* host = Util::ScriptHost()) host->DoString(luaString);
}

void LevelManager::UnDoLoading() {
  tipsList.clear();
  // Content without a loading screen has no SceneManager: nothing to end.
  DoLuaString("if SceneManager and SceneManager.EndLoadingHandler then SceneManager:EndLoadingHandler() end");
}

void LevelManager::RemoveLoadUi() {
  if (loadingUI == nullptr) return;
  ui::Toolkit::Default().GetRoot().RemoveChild(*loadingUI);
  loadingUI = nullptr;
}

void LevelManager::OnDestroy() {
  _loadSuccessCall.Dispose();
  tipsList.clear();
}

}  // namespace Tarnwell
