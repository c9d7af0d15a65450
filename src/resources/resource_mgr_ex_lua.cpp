// ResourceMgrEx as the scripts use it: `ResourceMgrEx.Instance`, then its
// operations by name. Asset types are numbers of the engine's `AssetType`
// table (Any when left out). Engine objects go to the scripts as handles, so a
// destroyed instance or an unloaded asset reads as an error, never a crash.
// A script's callback is released as soon as it has been called.

#include <optional>
#include <string>

#include "assets/asset.h"
#include "assets/instantiate_object.h"
#include "engine/asset_types.h"
#include "lua/binding.h"
#include "resources/resource_mgr_ex.h"
#include "resources/resources_lua.h"
#include "scripthost/script_call.h"

namespace ResManager {
namespace {

using engine::AssetType;
using Handle = engine::Handle<engine::Object>;

// Only a missing type takes the fallback; a type the script passes goes through unchanged.
AssetType TypeOr(std::optional<AssetType> type, AssetType fallback) { return type.value_or(fallback); }

// A script's completion: called once with the asset, then released.
ResourceMgrEx::AssetCallback AssetCallbackFor(lua::FunctionRef function) {
  // No function gives an empty callback, so the load sees that there is no completion to run.
  if (!function) return {};
  return [function = std::move(function)](Strata::Asset& asset) mutable {
    // The completion receives a plain reference, but the script needs a shared handle it can keep
    // and later pass to UnLoadResource. The cast restores the Asset type on the pointer from
    // shared_from_this.
    Tarnwell::CallWhileOpen(function, std::static_pointer_cast<Strata::Asset>(asset.shared_from_this()));
    // Disposing at once frees the script function now, not when the asset drops its callback.
    function.Dispose();
  };
}

}  // namespace

// Default arguments are not part of a C++ method pointer, so methods with optional arguments are
// bound through lambdas that fill them in, while the others can be bound directly. Raw object
// pointers are wrapped in handles on the way out.
void RegisterResourceMgrExLua(lua::State& state) {
  lua::ClassBuilder<ResourceMgrEx>(state, "ResourceMgrEx")
      .Inherits<engine::Component>()
      .StaticProperty("Instance", [] { return engine::Handle<ResourceMgrEx>(ResourceMgrEx::Instance()); })
      .Method("LoadAsset",
              [](ResourceMgrEx& m, const std::string& path, std::optional<AssetType> type) {
                return m.LoadAsset(path, TypeOr(type, AssetType::Any));
              })
      .Method("LoadAssetEx",
              [](ResourceMgrEx& m, const std::string& name, std::optional<AssetType> type) {
                return m.LoadAssetEx(name, TypeOr(type, AssetType::Any));
              })
      .Method(
          "LoadAssetAsync",
          [](ResourceMgrEx& m, const std::string& path, lua::FunctionRef completed) {
            // Without a type this loads as Template, unlike LoadAsset and LoadAssetEx, which fall
            // back to Any. A script that wants another kind over frames must name it.
            return m.LoadAssetAsync(path, AssetCallbackFor(std::move(completed)));
          },
          [](ResourceMgrEx& m, const std::string& path, AssetType type, lua::FunctionRef completed) {
            return m.LoadAssetAsync(path, type, AssetCallbackFor(std::move(completed)));
          })
      .Method("UnLoadResource", [](ResourceMgrEx& m, std::shared_ptr<Strata::Asset> asset) { m.UnLoadResource(asset); })
      .Method("LoadPrefab", [](ResourceMgrEx& m, const std::string& name) { return Handle(m.LoadPrefab(name)); })
      .Method("LoadTexture", &ResourceMgrEx::LoadTexture)
      .Method("LoadSprite", &ResourceMgrEx::LoadSprite)
      .Method("LoadMaterial", &ResourceMgrEx::LoadMaterial)
      .Method("LoadVideoClip", &ResourceMgrEx::LoadVideoClip)
      .Method("LoadAudio", &ResourceMgrEx::LoadAudio)
      .Method("LoadTextAsset",
              [](ResourceMgrEx& m, const std::string& name, std::optional<bool> bAfterRemove) {
                // When left out, the reference is already given back as the script receives the
                // handle, so the text has to be read straight away.
                return m.LoadTextAsset(name, bAfterRemove.value_or(true));
              })
      .Method("Instantiate",
              [](ResourceMgrEx& m, const std::string& resPath, std::optional<bool> isFullPath) {
                return Handle(m.Instantiate(resPath, isFullPath.value_or(true)));
              })
      .Method(
          "Destroy", [](ResourceMgrEx& m, Handle go) { m.Destroy(go); },
          [](ResourceMgrEx& m, std::shared_ptr<Strata::InstantiateObject> operation) { m.Destroy(operation); })
      .Method("InstantiateAsync",
              [](ResourceMgrEx& m, const std::string& resPath, lua::FunctionRef callFunc) {
                // Stays empty when the script gives no function; InstantiateAsyncFor then attaches
                // no completion, and a failure writes none of its error line.
                ResourceMgrEx::InstanceCallback call;
                if (callFunc) {
                  call = [callFunc = std::move(callFunc)](engine::Object* instance) mutable {
                    // A failed operation passes null, so the script function still runs, with an
                    // empty handle.
                    Tarnwell::CallWhileOpen(callFunc, Handle(instance));
                    callFunc.Dispose();
                  };
                }
                return m.InstantiateAsyncFor(resPath, std::move(call));
              })
      .Method("SaveFile", [](ResourceMgrEx& m, const lua::Bytes& data, const std::string& path) {
        // The view carries its own length, so zero bytes inside the data are written like the
        // rest. It borrows the script's bytes without a copy, which is enough because SaveFile
        // finishes writing before it returns.
        return m.SaveFile(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), path);
      });
}

}  // namespace ResManager
