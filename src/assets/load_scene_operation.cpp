/*
 * Folds two waits into one operation. Start joins the registry's initialisation or begins it, and
 * Update, called until the operation is done, requests the scene once that is over, then mirrors
 * its progress and outcome. Both stages are held in members, so each Update resumes where the last
 * one stopped.
 */
#include "assets/load_scene_operation.h"

#include <stdexcept>

#include "assets/scene.h"
#include "assets/version_operations.h"
#include "assets/versions.h"

namespace Strata {

std::shared_ptr<LoadSceneOperation> LoadSceneOperation::LoadAsync(const std::string& assetPath) {
  auto operation = std::make_shared<LoadSceneOperation>(assetPath);
  operation->Start();
  return operation;
}

void LoadSceneOperation::Start() {
  initialization = Versions::Initialization();
  if (!initialization) initialization = Versions::InitializeAsync();
  initialization->isIgnoreBusy = true;
  isIgnoreBusy = true;
  Operation::Start();
}

void LoadSceneOperation::Update() {
  // A failed initialisation has been logged; the scene may still be one the
  // engine has.
  if (!initialization->isDone()) return;
  // Requested once; later calls find the member set and go straight to polling.
  if (!scene) {
    try {
      scene = Scene::LoadAsync(path);
    } catch (const std::invalid_argument& e) {
      Finish(std::string("no scene path given: ") + e.what());
      return;
    }
    if (!scene) {
      Finish("no scene for " + path);
      return;
    }
  }
  progress = scene->progress;
  if (!scene->isDone()) return;
  if (scene->status == LoadableStatus::SuccessToLoad) {
    Finish();
  } else {
    Finish(scene->error.empty() ? "the scene " + path + " did not load" : scene->error);
  }
}

}  // namespace Strata
