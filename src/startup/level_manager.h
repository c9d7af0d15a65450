#pragma once

// Scene levels ("LevelManager"): loads the game's scenes by index through the
// asset package, cleans up memory and then calls the script function handed
// in; holds the loading screen's progress values the scripts animate and
// ends the loading screen through a script call. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/task.h"
#include "framework/base.h"
#include "lua/function_ref.h"

namespace Strata {
class Scene;
}
namespace ui {
class Object;
}

namespace Tarnwell {

class LevelManager : public Manager {
 public:
  static constexpr const char* SCENE_FOLDER = "Assets/Scenes/";
  static constexpr const char* SCENE_EXTENSION = ".scene";
  // The scene of an index (0 "ScMain" .. 4 "ScDungeon"); empty for others.
  static std::string SceneName(int sceneIndex);
  // "Assets/Scenes/" + name + ".scene"; empty for an index without a scene.
  static std::string ScenePath(int sceneIndex);

  int currentMapID = 0;
  int _switchCount = 0;
  std::vector<std::string> tipsList;  // loading tips the scripts hand over
  ui::Object* loadingUI = nullptr;    // on the UI root, which owns it
  lua::FunctionRef _loadSuccessCall;
  bool m_bInLoadingScene = false;
  bool m_bInReLoadingScene = false;
  std::shared_ptr<Strata::Scene> asyncScene;
  float toPercent = 0;
  float m_tempo = 1;
  int m_eventStatus = 0;
  int m_step = 0;
  bool m_bGameRequire = false;

  // Loads the scene replacing the shown one; `callFunc` runs once it has
  // loaded and memory is cleaned. A bad index or a failed load releases the
  // function without calling it.
  void LoadLevel(int sceneIndex, lua::FunctionRef callFunc, bool bNeedLoading);
  // The engine's own additive load of the scene with that build index.
  void AddLevel(int sceneIndex);
  std::string GetSceneName() const;
  // A needTime of 0 or less reaches the target at once (the largest tempo).
  void SetToProgress(float percent, float needTime, int step);
  float GetLoadingProgress() const;
  void SceneLoadSuccessNotify();
  void DoLuaString(const std::string& luaString);
  void UnDoLoading();
  void UnDoLoadingHandler() { RemoveLoadUi(); }
  void RemoveLoadUi();
  void preLoadLoadingUiObj() {}

  // Places the loading screen on the UI root (which owns it), replacing one shown.
  void SetLoadingUi(ui::Object* object) { loadingUI = object; }

 protected:
  void OnDestroy() override;

 private:
  engine::Task LoadingTask(int sceneIndex, std::uint64_t load);
  std::uint64_t loadSerial_ = 0;  // the newest load; only it may call the held function
};

}  // namespace Tarnwell
