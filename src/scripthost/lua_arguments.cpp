/*
 * Raises argument errors and finds global functions for raw Lua functions, working directly on the
 * Lua stack.
 */
#include "scripthost/lua_arguments.h"

#include <cstring>

#include "lua/stack.h"

namespace Tarnwell::scripthost_lua {

void RaiseArgumentError(lua_State* L, const char* operation, int index, const char* expected) {
  {  // the message's C++ objects are gone before the Lua error unwinds this frame
    const lua::Error error = lua::ArgumentError(L, index, expected);
    // Pushes the caller's position, which the concat below joins with the message into one string
    // for lua_error.
    luaL_where(L, 1);
    lua_pushfstring(L, "%s: %s", operation, error.what());
    lua_concat(L, 2);
  }
  lua_error(L);
  __builtin_unreachable();  // lua_error raises
}

bool PushGlobalFunction(lua_State* L, const char* dottedName) {
  luaL_checkstack(L, 3, "looking up a function");
  const int top = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const char* part = dottedName;
  // Each round replaces the container on top with its member. "GlobalFunc.ShowWnd" fetches
  // GlobalFunc from the globals, then ShowWnd from it, leaving only the function pushed.
  for (;;) {
    if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) break;
    const char* dot = std::strchr(part, '.');
    const std::size_t length = dot != nullptr ? static_cast<std::size_t>(dot - part) : std::strlen(part);
    lua_pushlstring(L, part, length);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (dot == nullptr) {
      if (lua_isfunction(L, -1)) return true;
      break;
    }
    part = dot + 1;
  }
  lua_settop(L, top);
  return false;
}

}  // namespace Tarnwell::scripthost_lua
