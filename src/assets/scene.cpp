/*
 * Loads one main scene at a time and releases the one it replaces. Prepare swaps the main scene,
 * the engine load is then started, and OnUpdate polls it to the end; a bundled scene first loads
 * its dependencies and goes through the same path afterwards. Replaced scenes wait in a shared
 * list that UpdateScenes leaves alone until the current scene is done, so old content is not
 * unloaded in the middle of a change.
 */
#include "assets/scene.h"

#include <stdexcept>

#include "assets/dependencies.h"
#include "assets/updater.h"
#include "assets/versions.h"
#include "engine/engine.h"
#include "engine/scene_loading.h"
#include "logging/logger.h"

namespace Strata {

namespace {

constexpr float kDependencyShare = 0.5f;
// Where a load that holds activation back waits.
constexpr float kReadyProgress = 0.9f;

}  // namespace

// ---- Scene ------------------------------------------------------------------------

std::vector<std::shared_ptr<Scene>>& Scene::Unused() {
  static std::vector<std::shared_ptr<Scene>> unused;
  return unused;
}

std::shared_ptr<Scene> Scene::LoadAsync(const std::string& assetPath, Callback callback, bool additive) {
  if (assetPath.empty()) throw std::invalid_argument("assetPath");
  std::shared_ptr<Scene> scene = Versions::CreateScene(assetPath, additive);
  if (!scene) return nullptr;
  if (callback) scene->completed.push_back(std::move(callback));
  // Set before Load, so code that runs during the load already finds this scene as the current
  // one.
  current = scene;
  scene->Load();
  return scene;
}

std::shared_ptr<Scene> Scene::Create(const std::string& assetPath, bool additive) {
  auto scene = std::make_shared<Scene>();
  scene->pathOrURL = assetPath;
  scene->loadSceneMode = additive ? LoadSceneMode::Additive : LoadSceneMode::Single;
  return scene;
}

void Scene::UpdateScenes() {
  // Holds back unloading during a change of scene, and also when no scene was ever loaded.
  if (!current || !current->isDone()) return;
  WalkWithinBudget(Unused(), [](const std::shared_ptr<Scene>& scene) {
    if (!scene->isDone()) return false;
    scene->Unload();
    return true;
  });
}

void Scene::ClearAll() {
  // The local list owns the scenes while the static references are cleared, so none is destroyed
  // before its Unload.
  std::vector<std::shared_ptr<Scene>> scenes = std::move(Unused());
  Unused().clear();
  if (main) scenes.push_back(main);
  if (current) scenes.push_back(current);
  main.reset();
  current.reset();
  for (const auto& scene : scenes) scene->Unload();
}

// Shared first step of both kinds of scene. False means the scene has already finished with an
// error and the caller must return. The additive case is refused before main is touched, so the
// shown scene stays.
bool Scene::Prepare() {
  sceneName = engine::SceneNameOfPath(pathOrURL);
  if (loadSceneMode == LoadSceneMode::Additive) {
    Finish("additive scenes are not supported");
    return false;
  }
  if (main) {
    // Keeps the old scene alive through Release once main has let go of it.
    const std::shared_ptr<Scene> shown = main;
    main.reset();
    shown->Release();
  }
  main = std::static_pointer_cast<Scene>(shared_from_this());
  return true;
}

void Scene::StartEngineLoad(const std::string& nameOrPath) {
  engine::Engine* engine = engine::Engine::Current();
  // Without an engine the operation stays null, and UpdateLoading turns that into a failure on its
  // next run.
  operation = engine ? engine->LoadSceneAsync(nameOrPath) : nullptr;
  status = LoadableStatus::Loading;
}

void Scene::OnLoad() {
  if (!Prepare()) return;
  // The engine's own scenes are found by their path.
  StartEngineLoad(pathOrURL);
}

void Scene::OnUpdate() {
  if (status == LoadableStatus::Loading) UpdateLoading();
}

void Scene::UpdateLoading() {
  if (!operation) {
    Finish("operation == null");
    return;
  }
  // The engine's part fills the second half: 0.6 gives 0.5 + 0.6 * 0.5 = 0.8. A scene without
  // dependencies also starts at 0.5.
  progress = kDependencyShare + operation->Progress() * (1 - kDependencyShare);
  // With activation held back the load waits at 0.9 and would not report being done, so that point
  // counts as finished.
  const bool held = !operation->AllowSceneActivation() && operation->Progress() >= kReadyProgress;
  if (operation->IsDone() || held) Finish();
}

void Scene::OnComplete() {
  // Moved out first, so a listener can add another without disturbing this loop.
  std::vector<Callback> listeners = std::move(completed);
  completed.clear();
  for (Callback& listener : listeners) {
    if (listener) listener(*this);
  }
}

void Scene::OnUnused() {
  // As for assets: a failure still reaches those waiting for it.
  if (status != LoadableStatus::FailedToLoad) completed.clear();
  Unused().push_back(std::static_pointer_cast<Scene>(shared_from_this()));
}

void Scene::OnUnload() {
  operation.reset();
  completed.clear();
  // A newer scene may already be main, and it must not be cleared by the old one's unloading.
  if (main.get() == this) main.reset();
}

// ---- BundledScene -------------------------------------------------------------------

std::shared_ptr<Scene> BundledScene::Create(const std::string& assetPath, bool additive) {
  std::string resolved = assetPath;
  // A path the registry does not know is treated as one of the engine's own scenes.
  if (!Versions::GetAsset(resolved)) return Scene::Create(resolved, additive);
  auto scene = std::make_shared<BundledScene>();
  scene->pathOrURL = resolved;
  scene->loadSceneMode = additive ? LoadSceneMode::Additive : LoadSceneMode::Single;
  return scene;
}

void BundledScene::OnLoad() {
  if (!Prepare()) return;
  dependencies = Dependencies::Create(pathOrURL);
  dependencies->Load();
  status = LoadableStatus::DependentLoading;
}

// Handles the dependency stage itself and leaves the later ones to Scene, whose Loading stage
// begins with StartEngineLoad.
void BundledScene::OnUpdate() {
  if (status != LoadableStatus::DependentLoading) {
    Scene::OnUpdate();
    return;
  }
  if (!dependencies) {
    Finish("dependencies == null");
    return;
  }
  // Dependencies fill the first half of the bar: 0.4 of them shows as 0.2.
  progress = dependencies->progress * kDependencyShare;
  if (!dependencies->isDone()) return;
  // Being done includes having failed, so the bundle itself is checked before the engine is asked
  // for the scene.
  if (!dependencies->assetBundle()) {
    Finish("assetBundle == null");
    return;
  }
  // The loaded bundle is engine content now, so the engine finds the scene by name.
  StartEngineLoad(sceneName);
}

void BundledScene::OnUnload() {
  // The engine has replaced the scene's content by now.
  if (dependencies) dependencies->Unload();
  // Stays null when Prepare refused the scene, hence the test above.
  dependencies.reset();
  Scene::OnUnload();
}

}  // namespace Strata
