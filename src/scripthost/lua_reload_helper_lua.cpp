/*
 * Exposes the reload helper to Lua as static functions that forward to the C++ methods; Forget is
 * not bound, so this class gives scripts no baseline reset.
 */
#include "lua/binding.h"
#include "scripthost/lua_reload_helper.h"
#include "scripthost/scripthost_lua.h"

namespace Tarnwell::scripthost_lua {

void BindLuaReloadHelper(lua::State& state) {
  lua::ClassBuilder<LuaReloadHelper>(state, "LuaReloadHelper")
      .Static("ReloadLuaFile", [] { return LuaReloadHelper::ReloadLuaFile(); })
      .Static("ReloadAllFile", [] { LuaReloadHelper::ReloadAllFile(); })
      .Static("OpenToolFrame", [] { LuaReloadHelper::OpenToolFrame(); });
}

}  // namespace Tarnwell::scripthost_lua
