// Loadable and Asset for the scripts. Assets go to Lua as shared pointers,
// so a script keeps one alive as long as it holds it; the reference count
// is still what keeps it loaded.

#include <memory>
#include <optional>
#include <string>

#include "assets/asset.h"
#include "assets/assets_lua.h"
#include "assets/loadable.h"
#include "lua/binding.h"

namespace Strata {

namespace {

// shared_from_this comes from the Loadable base and yields a Loadable pointer, hence the cast. The
// result shares ownership with the existing pointers instead of starting a second count, which
// would delete the asset twice.
std::shared_ptr<Asset> Shared(Asset& asset) { return std::static_pointer_cast<Asset>(asset.shared_from_this()); }

// A script callback as an asset callback; released with the callback list.
Asset::Callback AssetCallback(lua::FunctionRef function) {
  // No function gives an empty callback, which can be tested as such, instead of a lambda with
  // nothing to call.
  if (!function) return {};
  return [function](Asset& asset) { function.Call(Shared(asset)); };
}

}  // namespace

void RegisterLoadableLua(lua::State& state) {
  lua::RegisterEnum(state, "LoadableStatus",
                    {{"Wait", LoadableStatus::Wait},
                     {"Loading", LoadableStatus::Loading},
                     {"DependentLoading", LoadableStatus::DependentLoading},
                     {"SuccessToLoad", LoadableStatus::SuccessToLoad},
                     {"FailedToLoad", LoadableStatus::FailedToLoad},
                     {"Unloaded", LoadableStatus::Unloaded},
                     {"CheckVersion", LoadableStatus::CheckVersion},
                     {"Downloading", LoadableStatus::Downloading}});

  lua::ClassBuilder<Loadable>(state, "Loadable")
      .Property("status", [](const Loadable& l) { return l.status; })
      .Property("progress", [](const Loadable& l) { return l.progress; })
      .Property("error", [](const Loadable& l) { return l.error; })
      .Property("pathOrURL", [](const Loadable& l) { return l.pathOrURL; })
      .Property("isDone", &Loadable::isDone)
      .Property("referenceCount", &Loadable::referenceCount)
      .Method("Load", &Loadable::Load)
      .Method("Release", &Loadable::Release)
      .Method("Unload", &Loadable::Unload)
      .Method("Finish", [](Loadable& l, std::optional<std::string> error) { l.Finish(error.value_or("")); })
      .Method("LoadImmediate", &Loadable::LoadImmediate);

  lua::ClassBuilder<Asset>(state, "Asset")
      .Inherits<Loadable>()
      .Static("LoadAsync",
              [](const std::string& path, engine::AssetType type, lua::FunctionRef completed) {
                return Asset::LoadAsync(path, type, AssetCallback(std::move(completed)));
              })
      .Static("Load", [](const std::string& path, engine::AssetType type) { return Asset::Load(path, type); })
      .Static("KeepAliveOnLoad", [](std::shared_ptr<Asset> asset) { Asset::KeepAliveOnLoad(asset); })
      .Property("asset", [](const Asset& a) { return a.asset; })
      .Property("type", [](const Asset& a) { return a.type; })
      .Method("Get",
              [](const Asset& a, engine::AssetType type) { return engine::Handle<engine::AssetObject>(a.Get(type)); })
      .Method("AddCompleted", [](Asset& a, lua::FunctionRef completed) {
        if (completed) a.completed.push_back(AssetCallback(std::move(completed)));
      });
}

}  // namespace Strata
