/*
 * Turns image assets and image files into shared textures, kept by path until a sweep finds their
 * count at 0 or below. A sprite request is answered from _tPool, joins an asset recorded in
 * _assetPool, or starts a load; the last two meet in OnSpriteLoaded, which decodes, caches and
 * calls back. File requests meet in CacheFile and leave no record in _assetPool. Both routes store
 * through Cache, which starts the timer component, and its loop calls RemoveUnusedTexture until
 * _tPool is empty.
 */
#include "resources/ui_texture_manager.h"

#include "assets/asset.h"
#include "engine/asset_types.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "resources/resource_mgr_ex.h"
#include "sdk/file_utils.h"
#include "sdk/path_check.h"

namespace ResManager {
namespace {

// Pairs the manager with the engine it was made under, so that Instance can tell when the engine
// has changed.
struct Owned {
  engine::Engine* engine = nullptr;
  std::unique_ptr<UiTextureManager> manager;
};

Owned& Current() {
  static Owned owned;
  return owned;
}

// The pixels of a texture asset, or null when they are not an image.
std::shared_ptr<const engine::Image> PixelsOf(const engine::Texture& texture, const std::string& path) {
  std::string problem;
  std::optional<engine::Image> image = engine::Image::DecodePng(texture.Bytes(), &problem);
  if (!image) {
    engine::Log::Warning("UiTextureManager: " + path + ": " + problem);
    return nullptr;
  }
  return std::make_shared<const engine::Image>(std::move(*image));
}

}  // namespace

// ---- the sweeper ------------------------------------------------------------------------

void UiTextureMgrTimer::StartCheckUnusedTexture() {
  // Cache asks for the sweep on every insertion; this check keeps a single loop going however many
  // textures arrive.
  if (loop_.Running()) return;
  loop_ = StartTask(CheckLoop());
}

engine::Task UiTextureMgrTimer::CheckLoop() {
  while (true) {
    co_await engine::WaitSeconds(kSweepSeconds);
    // The manager is looked up after each wait, not held across it, because Instance may have
    // replaced it in the meantime.
    if (!UiTextureManager::Instance().RemoveUnusedTexture()) co_return;
  }
}

// ---- the cache --------------------------------------------------------------------------

UiTextureManager& UiTextureManager::Instance() {
  // Replacing the manager destroys the old one, so a reference returned here must not be kept
  // across a change of engine.
  Owned& owned = Current();
  engine::Engine* engine = engine::Engine::Current();
  if (!owned.manager || owned.engine != engine) {
    // A new engine: the old one's assets and objects are gone with it, so
    // nothing is given back.
    owned.manager.reset(new UiTextureManager());
    owned.engine = engine;
  }
  return *owned.manager;
}

UiTexture UiTextureManager::Cached(const std::string& path) const {
  const auto found = _tPool.find(path);
  return found != _tPool.end() ? found->second : nullptr;
}

bool UiTextureManager::GetNTexture(const std::string& path, FinishAction finishAction, bool isAsyn) {
  if (UiTexture cached = Cached(path)) {
    if (finishAction) finishAction(cached, path);
    return true;
  }
  auto completion = [this, path, finishAction](Strata::Asset& asset) { OnSpriteLoaded(asset, path, finishAction); };
  if (const auto recorded = _assetPool.find(path); recorded != _assetPool.end()) {
    // The completion may end in DropAsset, which erases this record; the copied pointer keeps the
    // asset alive until the call returns.
    const std::shared_ptr<Strata::Asset> asset = recorded->second;
    if (asset->isDone()) {
      completion(*asset);
    } else {
      asset->completed.push_back(std::move(completion));
    }
    return true;
  }
  ResourceMgrEx* resources = ResourceMgrEx::Instance();
  if (resources == nullptr) return false;
  std::shared_ptr<Strata::Asset> asset = isAsyn
                                             ? resources->LoadAssetAsync(path, engine::AssetType::Texture, completion)
                                             : resources->LoadAsset(path, engine::AssetType::Texture);
  if (!asset) return false;
  // Recorded before the synchronous completion runs: if the decode fails, DropAsset must find this
  // entry to give the asset back. An asynchronous load has been handed the completion already, so
  // it is not called again here.
  _assetPool[path] = asset;
  if (!isAsyn) completion(*asset);
  return true;
}

void UiTextureManager::OnSpriteLoaded(Strata::Asset& asset, const std::string& path, const FinishAction& finishAction) {
  // Several requests can wait on one asset. The first to complete makes the texture, and the
  // others find it here instead of decoding the pixels again.
  if (UiTexture cached = Cached(path)) {
    if (finishAction) finishAction(cached, path);
    return;
  }
  const auto* sprite = asset.Get<engine::Texture>();
  std::shared_ptr<const engine::Image> pixels = sprite != nullptr ? PixelsOf(*sprite, path) : nullptr;
  if (!pixels) {
    // Nobody will ever sweep a path that has no texture: give the asset back now.
    DropAsset(path, &asset);
    if (finishAction) finishAction(nullptr, path);
    return;
  }
  auto texture = std::make_shared<ui::Texture>(std::move(pixels), ui::DestroyMethod::ReleaseTemp);
  texture->SetSourcePath(path);
  Cache(path, texture);
  if (finishAction) finishAction(texture, path);
}

void UiTextureManager::Cache(const std::string& path, UiTexture texture) {
  _tPool[path] = std::move(texture);
  StartSweep();
}

void UiTextureManager::StartSweep() {
  // The holder object is made on first need and marked to outlast scene loads, since the cached
  // textures are not tied to a scene. Without an engine the texture stays cached but no sweep
  // starts.
  if (!_timer) {
    engine::Engine* engine = engine::Engine::Current();
    if (engine == nullptr) return;
    engine::Object* holder = engine->CreateObject(UiTextureMgrTimer::kObjectName);
    holder->SetSurvivesSceneLoads(true);
    _timer = holder->AddComponent<UiTextureMgrTimer>();
  }
  _timer->StartCheckUnusedTexture();
}

// Gives back the asset recorded for a path, if there is one; file textures have none and return
// early. A null onlyThis accepts whichever handle is recorded.
void UiTextureManager::DropAsset(const std::string& path, const Strata::Asset* onlyThis) {
  const auto recorded = _assetPool.find(path);
  if (recorded == _assetPool.end()) return;
  // A request that came after the path was given back records a new handle,
  // which stays.
  if (onlyThis != nullptr && recorded->second.get() != onlyThis) return;
  const std::shared_ptr<Strata::Asset> asset = std::move(recorded->second);
  _assetPool.erase(recorded);
  ReleaseUnlessFailed(asset);
}

void UiTextureManager::RealeaseTextureRef(const UiTexture& texture) {
  if (texture) texture->ReleaseRef();
}

// Works in two passes, because erasing from _tPool inside the range loop would invalidate its
// iterator. Users must raise the count before the next sweep, which can be close: with the loop
// started at second 0, a texture cached at second 9 and still at count 0 is disposed at second 10.
bool UiTextureManager::RemoveUnusedTexture() {
  _toRemove.clear();
  for (const auto& [path, texture] : _tPool) {
    if (texture->RefCount() > 0) continue;
    texture->Dispose();
    _toRemove.push_back(path);
  }
  for (const std::string& path : _toRemove) {
    _tPool.erase(path);
    DropAsset(path, nullptr);
  }
  _toRemove.clear();
  return !_tPool.empty();
}

// ---- files ------------------------------------------------------------------------------

UiTexture UiTextureManager::CacheFile(const std::string& cacheKey, const std::string& fullPath) {
  if (UiTexture cached = Cached(cacheKey)) return cached;
  const std::shared_ptr<Vrox::FileUtils> files = Vrox::FileUtils::Instance();
  // A missing FileUtils instance is treated like an unreadable file: null, with no warning logged.
  const std::optional<std::string> bytes = files ? files->GetDataFromFile(fullPath) : std::nullopt;
  if (!bytes) return nullptr;
  std::string problem;
  UiTexture texture = ui::Texture::FromPng(*bytes, &problem);
  if (!texture) {
    engine::Log::Warning("UiTextureManager: " + cacheKey + ": " + problem);
    return nullptr;
  }
  texture->SetSourcePath(cacheKey);
  // Cached like a sprite, so the sweep frees it once nobody shows it.
  Cache(cacheKey, texture);
  return texture;
}

UiTexture UiTextureManager::GetNativeFile(const std::string& path) { return CacheFile(path, path); }

UiTexture UiTextureManager::GetLocalRes(const std::string& path) {
  const std::shared_ptr<Vrox::FileUtils> files = Vrox::FileUtils::Instance();
  if (!files) return nullptr;
  const std::string& streaming = files->Paths().streamingAssetsPath;
  // The path comes from content: it must name a file inside the package.
  const std::optional<std::filesystem::path> inside = Vrox::ResolveInside(streaming, Vrox::ForwardSlashes(path));
  if (!inside) {
    engine::Log::Warning("UiTextureManager: refused \"" + path + "\": not inside the package");
    return nullptr;
  }
  // The resolved path serves as the key, so different spellings that resolve to the same path
  // share one texture.
  const std::string full = inside->generic_string();
  return CacheFile(full, full);
}

}  // namespace ResManager
