#pragma once

// Loading a scene over frames (Engine::LoadSceneAsync). The scene is read when
// the load is asked for; in the next frame it is ready (progress 0.9); in the
// frame after, unless activation is held back, it replaces the shown scene in
// single mode (every object not marked to survive is destroyed, the scene's
// roots are built and awoken, and they start in that same frame) and the
// operation is done. A load runs to its end whether or not its operation is
// kept.

#include <string>

#include "engine/scene.h"
#include "engine/task.h"

namespace engine {

class Engine;

class SceneLoadOperation final : public AsyncOperation {
 public:
  bool IsDone() const override { return done_; }
  // 0 when asked for, 0.9 while ready to be shown, 1 once shown.
  float Progress() const { return progress_; }
  // With false the load waits at 0.9 and the current scene stays.
  void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }
  bool AllowSceneActivation() const { return allowActivation_; }
  const std::string& SceneName() const { return scene_.name; }
  bool Additive() const { return additive_; }

 private:
  friend class Engine;
  SceneLoadOperation(Engine& engine, SceneDescription scene) : engine_(engine), scene_(std::move(scene)) {}
  bool Step();  // true once shown

  Engine& engine_;
  SceneDescription scene_;
  float progress_ = 0;
  bool allowActivation_ = true;
  bool additive_ = false;  // added beside the shown scene
  bool done_ = false;
};

}  // namespace engine
