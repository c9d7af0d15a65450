#include "resources/resources_lua.h"

#include "assets/asset.h"
#include "assets/assets_lua.h"
#include "engine/component.h"
#include "engine/engine_lua.h"
#include "lua/binding.h"
#include "ui/object.h"
#include "ui/ui_lua.h"

namespace ResManager {

void RegisterResourcesLua(lua::State& state) {
  if (!state.L()) return;
  // The managers are components and hand out engine objects.
  if (lua::detail::ClassFor(state.L(), typeid(engine::Component)) == nullptr) engine::RegisterEngineLua(state);
  // ... and hands out the asset package's assets and operations.
  if (lua::detail::ClassFor(state.L(), typeid(Strata::Asset)) == nullptr) Strata::RegisterAssetsLua(state);
  // ExLoader is the toolkit's loader.
  if (lua::detail::ClassFor(state.L(), typeid(ui::Loader)) == nullptr) ui::RegisterUiLua(state);
  RegisterResourceMgrExLua(state);
  RegisterObjectPoolManagerLua(state);
  RegisterExUIPackageLua(state);
  RegisterExLoaderLua(state);
  RegisterRenderImageLua(state);
  RegisterPrefabLoaderLua(state);
}

}  // namespace ResManager
