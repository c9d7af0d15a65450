#pragma once

// The cache of UI textures by path, with the users' reference counts.
//
// Sprite textures come from the asset bundles through the asset package
// (one asset reference per cached path, given back when the texture goes);
// file textures are decoded from files of the persistent data folder or the
// package. Users (the image loaders) raise and lower a texture's count; the
// cache takes no count itself. A sweep every 10 seconds of game time
// disposes the textures nobody counts on and ends once the cache is empty;
// the next cached texture starts it again.
//
// One per engine, made on first use (and made afresh when the engine
// changes, forgetting what the old one held). Main thread only; asset
// completions come from the asset package's frame driver.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/task.h"
#include "engine/tracked.h"
#include "ui/texture.h"

namespace Strata {
class Asset;
}

namespace ResManager {

using UiTexture = std::shared_ptr<ui::Texture>;

// Runs the sweep of the texture cache on its own object.
class UiTextureMgrTimer final : public engine::Component {
 public:
  static constexpr double kSweepSeconds = 10;  // scaled game time
  static constexpr const char* kObjectName = "UiTextureMgrTimer";

  // Starts the sweep loop unless it runs already.
  void StartCheckUnusedTexture();
  bool Running() const { return loop_.Running(); }

 private:
  engine::Task CheckLoop();
  engine::TaskHandle loop_;
};

class UiTextureManager {
 public:
  // Gets the texture (null when there is none) and the path it was asked for.
  using FinishAction = std::function<void(const UiTexture& texture, const std::string& path)>;

  static UiTextureManager& Instance();

  // The texture of a sprite asset by its full asset path. A cached one is
  // handed over at once; otherwise the asset is loaded (over frames when
  // isAsyn) and every request for the same path waiting on it gets the one
  // texture made from it. An asset that is no sprite gives null (its
  // reference is given back at once). False, with nothing called, when no
  // manifest lists the path.
  bool GetNTexture(const std::string& path, FinishAction finishAction, bool isAsyn = false);
  // One count off; null is ignored.
  void RealeaseTextureRef(const UiTexture& texture);
  // Disposes every cached texture whose count is 0 or below and gives back
  // its asset; whether any texture is still cached.
  bool RemoveUnusedTexture();

  // A file decoded and cached under its path (destroyed with its texture);
  // null on any failure, with nothing cached. `GetNativeFile` reads the
  // persistent data folder and the package alike; `GetLocalRes` reads a path
  // inside the package's streaming assets, given relative to them.
  UiTexture GetNativeFile(const std::string& path);
  UiTexture GetLocalRes(const std::string& path);

  // ---- state, for tools and tests ----
  std::size_t CachedCount() const { return _tPool.size(); }
  std::size_t AssetCount() const { return _assetPool.size(); }
  // The cached texture of a path, or null.
  UiTexture Cached(const std::string& path) const;
  bool SweepRunning() const { return _timer && _timer->Running(); }

 private:
  UiTextureManager() = default;
  void OnSpriteLoaded(Strata::Asset& asset, const std::string& path, const FinishAction& finishAction);
  void Cache(const std::string& path, UiTexture texture);
  void DropAsset(const std::string& path, const Strata::Asset* onlyThis);
  UiTexture CacheFile(const std::string& cacheKey, const std::string& fullPath);
  void StartSweep();

  std::map<std::string, UiTexture> _tPool;
  std::map<std::string, std::shared_ptr<Strata::Asset>> _assetPool;
  engine::Handle<UiTextureMgrTimer> _timer;
  std::vector<std::string> _toRemove;
};

}  // namespace ResManager
