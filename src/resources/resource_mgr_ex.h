#pragma once

// The one place where the runtime and the scripts load assets by path: a
// thin layer over the reference-counted asset loading of the asset package.
// It turns short resource names into asset paths below "Assets/ResSource/",
// picks the asset type, instantiates object templates (an instance keeps its
// template loaded until it is destroyed), and writes files into the
// persistent data folder.
//
// References: every load takes one. LoadAsset, LoadAssetEx, LoadAssetAsync
// and LoadAudio hand the asset to the caller, who gives it back with
// UnLoadResource. Instantiate keeps it until the instance is destroyed
// (through Destroy or by anyone else). LoadPrefab, LoadTexture, LoadSprite,
// LoadMaterial and LoadVideoClip keep what they loaded loaded for the rest
// of the run. A load that fails gives its reference back by itself.
//
// A component on its own persistent object, created on first use. Main
// thread only; completions arrive from the asset package's frame driver.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/asset_types.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/tracked.h"
#include "engine/video_clip.h"

namespace Strata {
class Asset;
class InstantiateObject;
class Operation;
}  // namespace Strata

namespace ResManager {

// Short resource names to asset paths.
struct ResourcePaths {
  static constexpr std::string_view kRoot = "Assets/ResSource/";

  // root + name + ".prefab"
  static std::string Prefab(std::string_view name);
  // root + name + ".png" (textures and sprites alike)
  static std::string Texture(std::string_view name);
  // root + name: a material's name carries its own extension
  static std::string Material(std::string_view name);
  // root + name, with ".mp4" appended unless the name ends with it
  static std::string VideoClip(std::string_view name);
  // root + name when it ends with ".ogg" or ".mp3", else root + name + suffix
  static std::string Audio(std::string_view name, std::string_view suffix);
  // root + name
  static std::string Under(std::string_view name);
};

class ResourceMgrEx final : public engine::Component {
 public:
  using AssetHandle = std::shared_ptr<Strata::Asset>;
  using AssetCallback = std::function<void(Strata::Asset&)>;
  using OperationCallback = std::function<void(Strata::Operation&)>;
  using InstanceCallback = std::function<void(engine::Object*)>;

  // The manager of the current engine: the one already known, else the
  // first found on any object, else a new persistent object "ResourceMgrEx"
  // holding it. Null when no engine runs.
  static ResourceMgrEx* Instance();

  // ---- loads by path ----
  AssetHandle LoadAsset(const std::string& path, engine::AssetType type);
  // Of root + name.
  AssetHandle LoadAssetEx(const std::string& name, engine::AssetType type);
  // Over frames as an object template. The completion (if any) runs on a
  // later frame, never within this call, also when the asset had already
  // loaded. Null, with the warning "No find asset " + path, when no manifest
  // lists the path.
  AssetHandle LoadAssetAsync(const std::string& path, AssetCallback completeAction = {});
  AssetHandle LoadAssetAsync(const std::string& path, engine::AssetType type, AssetCallback completeAction = {});
  // Gives one reference back; null is ignored.
  void UnLoadResource(const AssetHandle& asset);

  // ---- loads by short name, kept loaded ----
  // A new instance of root + name + ".prefab"; null with an error line.
  engine::Object* LoadPrefab(const std::string& name);
  engine::Handle<engine::Texture> LoadTexture(const std::string& name);
  engine::Handle<engine::Texture> LoadSprite(const std::string& name);
  // The stand-in engine has no material kind of its own: this gives the
  // asset as the engine reads it (its bytes, as a text asset).
  engine::Handle<engine::AssetObject> LoadMaterial(const std::string& name);
  // A clip that cannot be decoded still loads; the player reports why.
  engine::Handle<engine::VideoClip> LoadVideoClip(const std::string& name);
  // Handed to the caller (the sound manager releases it).
  AssetHandle LoadAudio(const std::string& name, const std::string& suffix);

  // The text asset at `name` (a full path). With bAfterRemove the reference
  // is given back before returning, so the asset may be unloaded by a later
  // sweep: read the text at once (the handle then tests false).
  engine::Handle<engine::TextAsset> LoadTextAsset(const std::string& name, bool bAfterRemove = true);

  // ---- instances ----
  // A new instance of the template at resPath (a full path, or a short name
  // when !isFullPath), which keeps the template loaded until Destroy, or
  // until the instance is destroyed by other means. Null when it cannot.
  engine::Object* Instantiate(const std::string& resPath, bool isFullPath = true);
  // Destroys the object and, when Instantiate made it, releases its
  // template. Empty or dead handles are ignored.
  void Destroy(const engine::Handle<engine::Object>& go);
  // The asset package's instantiation over frames; `nCompleted` (if any)
  // gets the operation when it ends.
  std::shared_ptr<Strata::InstantiateObject> InstantiateAsync(const std::string& resPath, OperationCallback nCompleted);
  // The same for a caller that wants the instance: `callFunc` gets it once
  // the operation ends, or null (with the error "InstantiateAsync error
  // ,resPath = " + resPath) when it failed; a cancelled operation calls
  // nothing. The callback is dropped right after.
  std::shared_ptr<Strata::InstantiateObject> InstantiateAsyncFor(const std::string& resPath, InstanceCallback callFunc);
  // Destroys the operation's instance (or cancels it); null is ignored.
  void Destroy(const std::shared_ptr<Strata::InstantiateObject>& instantiateObject);

  // ---- files ----
  // Writes `data` to `path` through a temporary file and a rename, creating
  // its folders. A relative path is taken below the persistent data folder;
  // an absolute one must lie below the persistent data or temporary cache
  // folder. A path leaving them is refused with an error line. True when
  // written.
  bool SaveFile(std::string_view data, const std::string& path);

  // Instances made by Instantiate whose template is still held.
  std::size_t InstanceCount() const { return _goAssets.size(); }

 protected:
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  struct MadeInstance {
    engine::Handle<engine::Object> object;
    AssetHandle asset;
  };
  // Typed synchronous load by path: the object when it is of `type`; the
  // reference stays taken on success and is given back on a type mismatch.
  engine::Handle<engine::AssetObject> LoadKept(const std::string& path, engine::AssetType type);
  // Gives back the templates of instances destroyed by other means.
  void ReleaseDestroyedInstances();

  // By the instance's id; entries leave with Destroy or once their instance is gone.
  std::unordered_map<std::uint64_t, MadeInstance> _goAssets;
};

// Gives one reference of `asset` back unless its load failed (a failed load
// has already given its reference back) or it was unloaded with its driver.
// Null is ignored.
void ReleaseUnlessFailed(const std::shared_ptr<Strata::Asset>& asset);

}  // namespace ResManager
