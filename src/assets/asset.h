#pragma once

// Assets by path: a reference-counted loaded engine object (text, template,
// texture, sound, ...) taken from the bundle the registered manifests name,
// after that bundle and the bundles it depends on. Assets are shared through
// a cache by resolved path; the caller that loaded one releases it, and one
// whose count falls to 0 is unloaded by the per-frame sweep, which releases
// its bundles in turn. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/loadable.h"
#include "engine/asset_types.h"
#include "engine/tracked.h"

namespace engine {
class AssetRequest;
}

namespace Strata {

class Dependencies;

class Asset : public Loadable {
 public:
  using Callback = std::function<void(Asset&)>;

  static std::unordered_map<std::string, std::shared_ptr<Asset>>& Cache();
  // Assets whose last reference was released; unloaded by the sweep once done.
  static std::vector<std::shared_ptr<Asset>>& Unused();

  // Over frames; `completed` (may be empty) runs on a later frame, also
  // when the load failed. Null, with an information line, when no
  // registered manifest lists the path.
  static std::shared_ptr<Asset> LoadAsync(const std::string& path, engine::AssetType type, Callback completed = {});
  // Finished within the call (its callbacks still run on a later frame).
  static std::shared_ptr<Asset> Load(const std::string& path, engine::AssetType type);
  using Loadable::Load;  // one more reference on this asset
  // Never released again.
  static void KeepAliveOnLoad(const std::shared_ptr<Asset>& asset);
  // Per-frame sweep of Unused, within the frame budget.
  static void UpdateAssets();
  // Forgets every asset (driver gone); their bundles go with Bundle::ClearAll.
  static void ClearAll();

  std::vector<Callback> completed;
  engine::Handle<engine::AssetObject> asset;  // none until loaded
  engine::AssetType type = engine::AssetType::Any;

  // The loaded object if it is of that type.
  engine::AssetObject* Get(engine::AssetType wanted) const;
  template <class T>
  T* Get() const {
    return static_cast<T*>(Get(T::kType));
  }

  std::string_view ClassName() const override { return "Asset"; }

 protected:
  void OnComplete() override;
  void OnUnused() override;
  void OnUnload() override;

 private:
  static std::shared_ptr<Asset> Request(const std::string& path, engine::AssetType type, Callback completed,
                                        bool immediate);
};

// An asset read from its bundle once its dependencies are loaded.
class BundledAsset final : public Asset {
 public:
  static std::shared_ptr<Asset> Create(const std::string& path, engine::AssetType type);

  std::shared_ptr<Dependencies> dependencies;
  std::shared_ptr<engine::AssetRequest> request;

  void LoadImmediate() override;
  std::string_view ClassName() const override { return "BundledAsset"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;

 private:
  void UpdateDependencies();
  void UpdateRequest();
};

}  // namespace Strata
