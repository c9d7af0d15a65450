/*
 * Raises argument errors for raw Lua functions and walks dotted names through the global table.
 */
#include "scripthost/lua_arguments.h"

#include <cstring>

namespace Tarnwell::scripthost_lua {

void RaiseArgumentError(lua_State* L, const char* operation, int index, const char* expected) {
  const char* got = lua_type(L, index) == LUA_TNONE ? "no value" : luaL_typename(L, index);
  luaL_error(L, "%s: bad argument #%d (%s expected, got %s)", operation, index, expected, got);
  __builtin_unreachable();  // luaL_error raises
}

bool PushGlobalFunction(lua_State* L, const char* dottedName) {
  luaL_checkstack(L, 3, "looking up a function");
  const int top = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const char* part = dottedName;
  for (;;) {
    // Stops before indexing a value such as nil or a number, which would raise a Lua error instead
    // of returning false.
    if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) break;
    const char* dot = std::strchr(part, '.');
    const std::size_t length = dot != nullptr ? static_cast<std::size_t>(dot - part) : std::strlen(part);
    lua_pushlstring(L, part, length);
    lua_gettable(L, -2);
    // Drops the parent, so one value is left per round: for "GlobalFunc.ShowWnd" first the table
    // GlobalFunc, then the function.
    lua_remove(L, -2);
    if (dot == nullptr) {
      if (lua_isfunction(L, -1)) return true;
      break;
    }
    part = dot + 1;
  }
  // Removes whatever the failed walk left behind, so the caller's stack is as before.
  lua_settop(L, top);
  return false;
}

}  // namespace Tarnwell::scripthost_lua
