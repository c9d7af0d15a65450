/*
 * Turns short names into asset paths, loads them through Strata::Asset and keeps the count of
 * taken references balanced. A loaded asset goes one of three ways: its reference passes to the
 * caller, stays taken through LoadKept, or is tied to an instance in _goAssets. Entries leave that
 * map through Destroy, the sweep run by OnUpdate, or OnDestroy, and each of these gives the
 * template back through ReleaseUnlessFailed. SaveFile stands apart from the loads: it first
 * settles whether the path may be written and only then writes.
 */
#include "resources/resource_mgr_ex.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "assets/asset.h"
#include "assets/instantiate_object.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "sdk/path_check.h"

namespace ResManager {

namespace fs = std::filesystem;

// ---- paths ----------------------------------------------------------------------------

std::string ResourcePaths::Under(std::string_view name) {
  // The root already ends with a slash and the name is appended unchanged, so "ui/icon" gives
  // "Assets/ResSource/ui/icon" and an empty name gives the root itself.
  std::string path(kRoot);
  path += name;
  return path;
}

std::string ResourcePaths::Prefab(std::string_view name) { return Under(name) + ".prefab"; }

std::string ResourcePaths::Texture(std::string_view name) { return Under(name) + ".png"; }

std::string ResourcePaths::Material(std::string_view name) { return Under(name); }

std::string ResourcePaths::VideoClip(std::string_view name) {
  // Both "intro" and "intro.mp4" give "Assets/ResSource/intro.mp4". The test is case-sensitive, so
  // "intro.MP4" becomes "intro.MP4.mp4".
  return name.ends_with(".mp4") ? Under(name) : Under(name) + ".mp4";
}

std::string ResourcePaths::Audio(std::string_view name, std::string_view suffix) {
  // These two endings win over the suffix: "hit.ogg" with suffix ".mp3" stays "hit.ogg", while
  // "hit" becomes "hit.mp3". Another ending is not recognised, so "hit.wav" becomes "hit.wav.mp3".
  if (name.ends_with(".ogg") || name.ends_with(".mp3")) return Under(name);
  std::string path = Under(name);
  path += suffix;
  return path;
}

// The null test must come first because the others read the asset. Nothing here records that a
// reference was returned, so each taken reference may be passed in only once.
void ReleaseUnlessFailed(const std::shared_ptr<Strata::Asset>& asset) {
  // An unloaded asset (its driver gone) has nothing left to give back.
  if (asset && asset->error.empty() && asset->status != Strata::LoadableStatus::Unloaded) asset->Release();
}

// ---- the instance -----------------------------------------------------------------------

ResourceMgrEx* ResourceMgrEx::Instance() {
  static engine::Handle<ResourceMgrEx> s_instance;
  engine::Engine* engine = engine::Engine::Current();
  if (engine == nullptr) return nullptr;
  // The static handle can outlast an engine, so the cached manager counts only while it is alive,
  // belongs to the current engine and is not being destroyed. Otherwise the search below replaces
  // it.
  if (ResourceMgrEx* known = s_instance.Get(); known && &known->GetEngine() == engine && !known->IsDestroying()) {
    return known;
  }
  ResourceMgrEx* found = nullptr;
  // Searching before creating adopts a manager that already sits on some object, so a second one
  // with its own _goAssets is not made beside it.
  for (engine::Object* object : engine->AllObjects()) {
    if (object->IsDestroying()) continue;
    if ((found = object->GetComponent<ResourceMgrEx>()) != nullptr) break;
  }
  if (found == nullptr) {
    engine::Object* host = engine->CreateObject("ResourceMgrEx");
    // Without this a scene change would take the host away, and OnDestroy would then give back the
    // templates of all recorded instances.
    host->SetSurvivesSceneLoads(true);
    found = host->AddComponent<ResourceMgrEx>();
  }
  s_instance = found;
  return found;
}

// ---- loads by path ----------------------------------------------------------------------

ResourceMgrEx::AssetHandle ResourceMgrEx::LoadAsset(const std::string& path, engine::AssetType type) {
  return Strata::Asset::Load(path, type);
}

ResourceMgrEx::AssetHandle ResourceMgrEx::LoadAssetEx(const std::string& name, engine::AssetType type) {
  return LoadAsset(ResourcePaths::Under(name), type);
}

ResourceMgrEx::AssetHandle ResourceMgrEx::LoadAssetAsync(const std::string& path, AssetCallback completeAction) {
  return LoadAssetAsync(path, engine::AssetType::Template, std::move(completeAction));
}

ResourceMgrEx::AssetHandle ResourceMgrEx::LoadAssetAsync(const std::string& path, engine::AssetType type,
                                                         AssetCallback completeAction) {
  AssetHandle asset = Strata::Asset::LoadAsync(path, type, std::move(completeAction));
  if (!asset) engine::Log::Warning("No find asset " + path);
  return asset;
}

void ResourceMgrEx::UnLoadResource(const AssetHandle& asset) { ReleaseUnlessFailed(asset); }

// ---- loads by short name ------------------------------------------------------------------

engine::Handle<engine::AssetObject> ResourceMgrEx::LoadKept(const std::string& path, engine::AssetType type) {
  AssetHandle asset = LoadAsset(path, type);
  if (!asset) return {};
  // Letting the shared_ptr go out of scope is not a release; the count changes only through
  // Release. Returning here without that call is what keeps the asset loaded.
  if (engine::AssetObject* object = asset->Get(type)) return object;
  // Nothing of the kind asked for: nobody would ever give this reference back.
  ReleaseUnlessFailed(asset);
  return {};
}

engine::Object* ResourceMgrEx::LoadPrefab(const std::string& name) {
  const std::string path = ResourcePaths::Prefab(name);
  engine::Handle<engine::TemplateAsset> original =
      LoadKept(path, engine::AssetType::Template).As<engine::TemplateAsset>();
  // A failed load and an asset that is no template both leave `original` empty and end in the same
  // error line. The instance is not entered in _goAssets, so destroying it leaves the template
  // loaded.
  engine::Object* instance = original ? GetEngine().Instantiate(original->GetTemplate()) : nullptr;
  if (instance == nullptr) engine::Log::Error("LoadPrefab Error ! path = " + path + "，资源不存在");
  return instance;
}

engine::Handle<engine::Texture> ResourceMgrEx::LoadTexture(const std::string& name) {
  return LoadKept(ResourcePaths::Texture(name), engine::AssetType::Texture).As<engine::Texture>();
}

engine::Handle<engine::Texture> ResourceMgrEx::LoadSprite(const std::string& name) {
  // Path and type match LoadTexture, so "icon" means "Assets/ResSource/icon.png" through either
  // method.
  return LoadKept(ResourcePaths::Texture(name), engine::AssetType::Texture).As<engine::Texture>();
}

engine::Handle<engine::AssetObject> ResourceMgrEx::LoadMaterial(const std::string& name) {
  return LoadKept(ResourcePaths::Material(name), engine::AssetType::Any);
}

engine::Handle<engine::VideoClip> ResourceMgrEx::LoadVideoClip(const std::string& name) {
  return LoadKept(ResourcePaths::VideoClip(name), engine::AssetType::VideoClip).As<engine::VideoClip>();
}

ResourceMgrEx::AssetHandle ResourceMgrEx::LoadAudio(const std::string& name, const std::string& suffix) {
  return LoadAsset(ResourcePaths::Audio(name, suffix), engine::AssetType::AudioClip);
}

engine::Handle<engine::TextAsset> ResourceMgrEx::LoadTextAsset(const std::string& name, bool bAfterRemove) {
  AssetHandle asset = LoadAsset(name, engine::AssetType::Text);
  if (!asset) return {};
  engine::Handle<engine::TextAsset> text(asset->Get<engine::TextAsset>());
  // An asset without text is released even when bAfterRemove is false, since the caller gets only
  // an empty handle. The text handle is taken before this line, while the reference is still held.
  if (bAfterRemove || !text) ReleaseUnlessFailed(asset);
  return text;
}

// ---- instances ----------------------------------------------------------------------------

engine::Object* ResourceMgrEx::Instantiate(const std::string& resPath, bool isFullPath) {
  // "hero" with isFullPath false becomes "Assets/ResSource/hero.prefab"; a full path is used
  // unchanged, extension included.
  const std::string path = isFullPath ? resPath : ResourcePaths::Prefab(resPath);
  AssetHandle asset = LoadAsset(path, engine::AssetType::Template);
  if (!asset) return nullptr;
  const auto* original = asset->Get<engine::TemplateAsset>();
  engine::Object* instance = original ? GetEngine().Instantiate(original->GetTemplate()) : nullptr;
  // Covers both an asset that is no template and a failed instantiation. No entry exists yet for a
  // later sweep to find, so the reference has to go back here.
  if (instance == nullptr) {
    ReleaseUnlessFailed(asset);
    return nullptr;
  }
  // The reference moves into the map here. The handle beside it turns empty once the object is
  // gone, which is what ReleaseDestroyedInstances tests.
  _goAssets[instance->InstanceId()] = MadeInstance{engine::Handle<engine::Object>(instance), std::move(asset)};
  return instance;
}

void ResourceMgrEx::Destroy(const engine::Handle<engine::Object>& go) {
  engine::Object* object = go.Get();
  if (object == nullptr) return;  // a dead instance's template goes with the next sweep
  AssetHandle asset;
  // The entry is removed before the object is destroyed, so a repeated call for the same object
  // finds nothing and cannot release twice. An object that Instantiate did not make has no entry;
  // it is still destroyed, and the null asset is ignored.
  if (auto found = _goAssets.find(object->InstanceId()); found != _goAssets.end()) {
    asset = std::move(found->second.asset);
    _goAssets.erase(found);
  }
  object->Destroy();
  ReleaseUnlessFailed(asset);
}

std::shared_ptr<Strata::InstantiateObject> ResourceMgrEx::InstantiateAsync(const std::string& resPath,
                                                                           OperationCallback nCompleted) {
  auto operation = Strata::InstantiateObject::InstantiateAsync(resPath);
  // The callback is attached after the operation has started, which relies on completions arriving
  // from the frame driver and not within the call above.
  if (nCompleted) operation->completed.push_back(std::move(nCompleted));
  return operation;
}

std::shared_ptr<Strata::InstantiateObject> ResourceMgrEx::InstantiateAsyncFor(const std::string& resPath,
                                                                              InstanceCallback callFunc) {
  if (!callFunc) return InstantiateAsync(resPath, nullptr);
  return InstantiateAsync(resPath, [resPath, callFunc = std::move(callFunc)](Strata::Operation& done) mutable {
    InstanceCallback call = std::move(callFunc);  // dropped when this returns, whatever happens
    // The cast holds because this callback is only ever put on the list of an InstantiateObject. A
    // cancellation is told from other failures by its exact error text; other failures go on and
    // reach the callback as null.
    auto& operation = static_cast<Strata::InstantiateObject&>(done);
    // Cancelled by its caller, who knows.
    if (operation.status == Strata::OperationStatus::Failed && operation.error == "User Cancelled") return;
    engine::Object* instance = operation.result.Get();
    if (instance == nullptr) engine::Log::Error("InstantiateAsync error ,resPath = " + resPath);
    call(instance);
  });
}

void ResourceMgrEx::Destroy(const std::shared_ptr<Strata::InstantiateObject>& instantiateObject) {
  if (instantiateObject) instantiateObject->Destroy();
}

// ---- files ----------------------------------------------------------------------------------

namespace {

// Where SaveFile may write `path`: below the persistent data folder (a
// relative path), or an absolute path below it or the temporary cache folder.
std::optional<fs::path> WritablePath(const engine::Device& device, const std::string& path) {
  // Slashes are unified first so that the path and the folders are compared in the same form.
  const std::string asGiven = Vrox::ForwardSlashes(path);
  if (!fs::path(asGiven).is_absolute()) return Vrox::ResolveInside(device.PersistentDataPath(), asGiven);
  for (const std::string& folder : {device.PersistentDataPath(), device.TemporaryCachePath()}) {
    const std::string base = Vrox::ForwardSlashes(folder);
    // With base "/data", "/data/save/a.bin" leaves "save/a.bin", which then passes the same
    // ResolveInside check as a relative path. An empty remainder is the folder itself and no file
    // to write. The first folder that matches decides; the other is not tried after it.
    if (std::optional<std::string> below = Vrox::RelativeBelow(asGiven, base); below && !below->empty()) {
      return Vrox::ResolveInside(base, *below);
    }
  }
  return std::nullopt;
}

}  // namespace

bool ResourceMgrEx::SaveFile(std::string_view data, const std::string& path) {
  const std::optional<fs::path> target = WritablePath(GetEngine().GetDevice(), path);
  if (!target) {
    engine::Log::Error("SaveFile: refused \"" + path +
                       "\": files are written only inside the persistent data or temporary cache folder");
    return false;
  }
  // The write reports its problem as text, and an empty string means success.
  if (const std::string problem = engine::WriteFileAtomically(*target, data); !problem.empty()) {
    engine::Log::Error("SaveFile: " + path + ": " + problem);
    return false;
  }
  return true;
}

// ---- frames ---------------------------------------------------------------------------------

void ResourceMgrEx::OnUpdate() { ReleaseDestroyedInstances(); }

void ResourceMgrEx::ReleaseDestroyedInstances() {
  if (_goAssets.empty()) return;
  // References are collected here and released after the walk, so nothing a release sets off can
  // touch the map while erase_if is going through it.
  std::vector<AssetHandle> orphaned;
  std::erase_if(_goAssets, [&](auto& entry) {
    if (entry.second.object) return false;
    orphaned.push_back(std::move(entry.second.asset));
    return true;
  });
  for (const AssetHandle& asset : orphaned) ReleaseUnlessFailed(asset);
}

// Only the templates are given back; the instances themselves are not destroyed here. The map is
// emptied before the first release, so no entry is left to give the same reference back again.
void ResourceMgrEx::OnDestroy() {
  std::vector<AssetHandle> held;
  for (auto& [id, instance] : _goAssets) held.push_back(std::move(instance.asset));
  _goAssets.clear();
  for (const AssetHandle& asset : held) ReleaseUnlessFailed(asset);
}

}  // namespace ResManager
