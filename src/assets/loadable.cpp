/*
 * Carries loadables from request to unload. Load counts a reference and queues the item;
 * UpdateLoadables advances the queued items and calls Complete on those that are done. Release
 * gives references back and calls OnUnused once none is left. The per-type sweeps run after the
 * walk, and only when it got through the queue.
 */
#include "assets/loadable.h"

#include "assets/asset.h"
#include "assets/bundle.h"
#include "assets/manifest_file.h"
#include "assets/scene.h"
#include "assets/updater.h"
#include "logging/logger.h"

namespace Strata {

const char* LoadableStatusName(LoadableStatus status) {
  switch (status) {
    case LoadableStatus::Wait: return "Wait";
    case LoadableStatus::Loading: return "Loading";
    case LoadableStatus::DependentLoading: return "DependentLoading";
    case LoadableStatus::SuccessToLoad: return "SuccessToLoad";
    case LoadableStatus::FailedToLoad: return "FailedToLoad";
    case LoadableStatus::Unloaded: return "Unloaded";
    case LoadableStatus::CheckVersion: return "CheckVersion";
    case LoadableStatus::Downloading: return "Downloading";
  }
  return "Unknown";
}

std::vector<std::shared_ptr<Loadable>>& Loadable::Loading() {
  static std::vector<std::shared_ptr<Loadable>> loading;
  return loading;
}

void Loadable::Load() {
  Updater::EnsureCreated();
  reference.Retain();
  // Queued even when loaded already, so a repeated Load gets its own Complete. Two Loads of an
  // item that fails make two entries and two references, and each entry's Complete calls Release
  // once.
  Loading().push_back(shared_from_this());
  if (status != LoadableStatus::Wait) return;
  Logger::I("Load {0} {1}.", ClassName(), pathOrURL);
  progress = 0;
  status = LoadableStatus::Loading;
  OnLoad();
}

// An empty errorText means success. Progress becomes 1 on failure too; Complete follows later,
// from the walk.
void Loadable::Finish(std::string errorText) {
  error = std::move(errorText);
  status = error.empty() ? LoadableStatus::SuccessToLoad : LoadableStatus::FailedToLoad;
  progress = 1;
}

void Loadable::Release() {
  if (reference.count <= 0) {
    Logger::W("Release {0} {1}.", ClassName(), pathOrURL);
    return;
  }
  if (keepAliveOnLoad) return;
  Logger::I("Release {0} {1}.", ClassName(), pathOrURL);
  reference.Release();
  if (reference.unused()) OnUnused();
}

void Loadable::Unload() {
  if (status == LoadableStatus::Unloaded) return;
  Logger::W("Unload {0} {1}.", ClassName(), pathOrURL);
  // The status changes only afterwards, so OnUnload still sees how far the load got.
  OnUnload();
  status = LoadableStatus::Unloaded;
}

void Loadable::LoadImmediate() { Logger::E("{0} {1} cannot be loaded immediately.", ClassName(), pathOrURL); }

void Loadable::Complete() {
  if (status == LoadableStatus::FailedToLoad) {
    Logger::E("Unable to load {0} {1} with error: {2}", ClassName(), pathOrURL, error);
    // If this was the last reference, OnUnused runs before OnComplete.
    Release();
  }
  OnComplete();
}

void Loadable::UpdateLoadables() {
  const bool walked = WalkWithinBudget(Loading(), [](const std::shared_ptr<Loadable>& item) {
    item->OnUpdate();
    if (!item->isDone()) return false;
    item->Complete();
    return true;
  });
  // With the budget spent, the sweeps wait for the next frame too.
  if (!walked) return;
  // Per-type sweeps, in order: assets, scenes, bundles, then the manifest loaders.
  Asset::UpdateAssets();
  Scene::UpdateScenes();
  Bundle::UpdateBundles();
  ManifestFile::UpdateUnused();
}

// Drops the queue without Complete or Release, so references taken by Load stay counted.
void Loadable::ClearLoadables() { Loading().clear(); }

}  // namespace Strata
