/*
 * Registers the asset bindings on one Lua state, in sequence.
 */
#include "assets/assets_lua.h"

namespace Strata {

void RegisterAssetsLua(lua::State& state) {
  RegisterLoadableLua(state);
  RegisterOperationLua(state);
  RegisterStrataInfoLua(state);
}

}  // namespace Strata
