/*
 * Loads assets by resolved path and shares them through a cache, so callers asking for the same
 * path get the same item. A request resolves the path, finds or creates the item, queues the
 * callback and starts the load, and finishes it within the call when asked to. A bundled asset
 * first waits for its dependencies, then asks their bundle for the object, and reports the outcome
 * through Finish. Released items collect in the unused list, where the sweep unloads those that
 * are done and still unreferenced; unloading also unloads their dependencies.
 */
#include "assets/asset.h"

#include "assets/dependencies.h"
#include "assets/updater.h"
#include "assets/versions.h"
#include "engine/bundle.h"
#include "logging/logger.h"

namespace Strata {

namespace {
// Dependencies fill the first half of the progress and the object request the second: dependencies
// at 0.6 show 0.3, a request at 0.6 shows 0.8.
constexpr float kDependencyShare = 0.5f;
}

// ---- Asset ------------------------------------------------------------------------

std::unordered_map<std::string, std::shared_ptr<Asset>>& Asset::Cache() {
  static std::unordered_map<std::string, std::shared_ptr<Asset>> cache;
  return cache;
}

std::vector<std::shared_ptr<Asset>>& Asset::Unused() {
  static std::vector<std::shared_ptr<Asset>> unused;
  return unused;
}

std::shared_ptr<Asset> Asset::LoadAsync(const std::string& path, engine::AssetType type, Callback callback) {
  return Request(path, type, std::move(callback), false);
}

std::shared_ptr<Asset> Asset::Load(const std::string& path, engine::AssetType type) {
  return Request(path, type, {}, true);
}

std::shared_ptr<Asset> Asset::Request(const std::string& path, engine::AssetType type, Callback callback,
                                      bool immediate) {
  std::string resolved = path;
  if (!Versions::GetAsset(resolved)) {
    Logger::I("FileNotFoundException {0}", path);
    return nullptr;
  }
  auto& cache = Cache();
  std::shared_ptr<Asset> item;
  // An unloaded item still in the cache counts as a miss and is replaced by a new one below.
  if (const auto found = cache.find(resolved);
      found != cache.end() && found->second->status != LoadableStatus::Unloaded) {
    item = found->second;
    // A mismatch only warns: the caller shares the item as first requested, and Get with the wrong
    // type then gives null.
    if (type != item->type && type != engine::AssetType::Any && item->type != engine::AssetType::Any) {
      Logger::W("{0} is loaded as {1}, not as {2}", resolved, engine::AssetTypeName(item->type),
                engine::AssetTypeName(type));
    }
  } else {
    item = Versions::CreateAsset(resolved, type);
    if (!item) return nullptr;
    cache[resolved] = item;
  }
  // Queued before Load, so that a load ending inside it still finds the callback.
  if (callback) item->completed.push_back(std::move(callback));
  // Must be set before Load, because OnLoad passes it on to the dependencies.
  item->mustCompleteOnNextFrame = immediate;
  item->Load();
  if (immediate) item->LoadImmediate();
  return item;
}

void Asset::KeepAliveOnLoad(const std::shared_ptr<Asset>& asset) {
  if (asset) asset->keepAliveOnLoad = true;
}

void Asset::UpdateAssets() {
  WalkWithinBudget(Unused(), [](const std::shared_ptr<Asset>& item) {
    if (!item->isDone()) return false;           // still loading: it waits
    if (!item->reference.unused()) return true;  // requested again meanwhile: it stays cached
    item->Unload();
    auto& cache = Cache();
    // Erases only this very item: a newer one that Request stored under the same path has to stay.
    if (const auto found = cache.find(item->pathOrURL); found != cache.end() && found->second == item)
      cache.erase(found);
    return true;
  });
}

void Asset::ClearAll() {
  // Moved out so that unloading cannot change the map being walked. Items are unloaded here
  // whatever their reference count.
  auto cache = std::move(Cache());
  Cache().clear();
  Unused().clear();
  for (auto& [path, item] : cache) item->Unload();
}

engine::AssetObject* Asset::Get(engine::AssetType wanted) const {
  engine::AssetObject* object = asset.Get();
  return object && object->Is(wanted) ? object : nullptr;
}

void Asset::OnComplete() {
  // Callbacks added while these run wait for a later completion.
  std::vector<Callback> listeners = std::move(completed);
  completed.clear();
  for (Callback& listener : listeners) {
    // Calling an empty std::function would throw, and the list is public.
    if (listener) listener(*this);
  }
}

void Asset::OnUnused() {
  // A failure still reaches the callers waiting for it, even when its
  // release was the last one; other pending callbacks are dropped.
  if (status != LoadableStatus::FailedToLoad) completed.clear();
  // The list shares ownership, so the item lives until the sweep reaches it.
  Unused().push_back(std::static_pointer_cast<Asset>(shared_from_this()));
}

void Asset::OnUnload() {
  completed.clear();
  asset = nullptr;
}

// ---- BundledAsset -------------------------------------------------------------------

std::shared_ptr<Asset> BundledAsset::Create(const std::string& path, engine::AssetType type) {
  auto item = std::make_shared<BundledAsset>();
  item->pathOrURL = path;
  item->type = type;
  return item;
}

void BundledAsset::OnLoad() {
  dependencies = Dependencies::Create(pathOrURL);
  // Set before Load, so the dependencies know from the start whether they must finish at once.
  dependencies->mustCompleteOnNextFrame = mustCompleteOnNextFrame;
  dependencies->Load();
  status = LoadableStatus::DependentLoading;
}

void BundledAsset::OnUpdate() {
  switch (status) {
    case LoadableStatus::DependentLoading: UpdateDependencies(); break;
    case LoadableStatus::Loading: UpdateRequest(); break;
    default: break;
  }
}

void BundledAsset::UpdateDependencies() {
  if (!dependencies) {
    Finish("dependencies == null");
    return;
  }
  progress = dependencies->progress * kDependencyShare;
  if (!dependencies->isDone()) return;
  // Done does not promise a bundle, so the result is tested before use.
  const std::shared_ptr<engine::Bundle> bundle = dependencies->assetBundle();
  if (!bundle) {
    Finish("assetBundle == null");
    return;
  }
  request = bundle->LoadAssetAsync(pathOrURL, type);
  // The new request is first polled on the next update, through UpdateRequest.
  status = LoadableStatus::Loading;
}

void BundledAsset::UpdateRequest() {
  if (!request) {
    Finish("request == null");
    return;
  }
  progress = kDependencyShare + request->Progress() * (1 - kDependencyShare);
  if (!request->IsDone()) return;
  asset = request->Result();
  request.reset();
  Finish(asset ? std::string() : std::string("asset == null"));
}

// Finishes the load from whatever stage it has reached; it does nothing when the load is already
// done.
void BundledAsset::LoadImmediate() {
  if (isDone()) return;
  if (!dependencies) {
    Finish("dependencies == null");
    return;
  }
  if (!dependencies->isDone()) dependencies->LoadImmediate();
  const std::shared_ptr<engine::Bundle> bundle = dependencies->assetBundle();
  if (!bundle) {
    Finish("dependencies.assetBundle == null");
    return;
  }
  // The same object an asynchronous request of it gives.
  asset = bundle->LoadAsset(pathOrURL, type);
  // A request begun by an earlier asynchronous load is no longer needed, as the object was just
  // loaded directly.
  request.reset();
  Finish(asset ? std::string() : std::string("target == null"));
}

void BundledAsset::OnUnload() {
  if (dependencies) dependencies->Unload();
  dependencies.reset();
  request.reset();
  Asset::OnUnload();
}

}  // namespace Strata
