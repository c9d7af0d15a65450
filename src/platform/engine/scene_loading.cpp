/*
 * Turns a scene request into an operation that moves forward in steps. Both loading calls read the
 * scene description up front, then queue a step holding a shared reference, so the operation
 * outlives a caller that drops it. The first step only raises the progress; a later one, once
 * activation is allowed, shows the scene.
 */
#include "engine/scene_loading.h"

#include "engine/engine.h"
#include "engine/loading.h"
#include "engine/log.h"

namespace engine {
namespace {
constexpr float kReadyProgress = 0.9f;
}

std::shared_ptr<SceneLoadOperation> Engine::LoadSceneAsync(std::string_view path) {
  std::optional<SceneDescription> scene = ReadScene(path);
  if (!scene) return nullptr;
  std::shared_ptr<SceneLoadOperation> operation(new SceneLoadOperation(*this, std::move(*scene)));
  loading_->AddStep([operation] { return operation->Step(); });
  return operation;
}

std::shared_ptr<SceneLoadOperation> Engine::LoadSceneAsyncAdditive(int buildIndex) {
  // With three build scenes, 0 to 2 pass; -1 and 3 are logged and give null.
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildScenes_.size())) {
    Log::Error("Engine: no scene has the build index " + std::to_string(buildIndex));
    return nullptr;
  }
  std::optional<SceneDescription> scene = ReadScene(buildScenes_[static_cast<std::size_t>(buildIndex)]);
  if (!scene) return nullptr;
  std::shared_ptr<SceneLoadOperation> operation(new SceneLoadOperation(*this, std::move(*scene)));
  operation->additive_ = true;
  loading_->AddStep([operation] { return operation->Step(); });
  return operation;
}

bool SceneLoadOperation::Step() {
  if (progress_ < kReadyProgress) {
    progress_ = kReadyProgress;
    return false;
  }
  if (!allowActivation_) return false;
  if (additive_) {
    engine_.AddScene(scene_);
  } else {
    engine_.LoadScene(scene_);
  }
  // Set after the engine call, so a waiter sees done only once that call has returned.
  progress_ = 1.0f;
  done_ = true;
  return true;
}

}  // namespace engine
