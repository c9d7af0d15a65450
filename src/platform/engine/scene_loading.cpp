/*
 * Reads a scene description at once, then shows it through a step handed to the loader, which
 * reports ready first and swaps the scene later.
 */
#include "engine/scene_loading.h"

#include "engine/engine.h"
#include "engine/loading.h"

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

bool SceneLoadOperation::Step() {
  // Progress starts at 0, so the first call only reports 0.9 and activation needs another call.
  if (progress_ < kReadyProgress) {
    progress_ = kReadyProgress;
    return false;
  }
  if (!allowActivation_) return false;
  engine_.LoadScene(scene_);
  progress_ = 1.0f;
  done_ = true;
  return true;
}

}  // namespace engine
