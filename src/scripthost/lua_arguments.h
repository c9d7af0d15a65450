#pragma once

// Helpers of the script host's raw Lua functions: argument checks with
// errors in the binding layer's form, "<Class.Operation>: bad argument #n
// (<expected> expected, got <type>)", raised at the caller's line, and the
// lookup of a global function by dotted name.

#include <lua.hpp>

namespace Tarnwell::scripthost_lua {

// Arguments are numbered by their stack slot, as the binding layer does
// (for a method, self is #1).
[[noreturn]] void RaiseArgumentError(lua_State* L, const char* operation, int index, const char* expected);

inline const char* CheckString(lua_State* L, int index, const char* operation) {
  if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER) {
    RaiseArgumentError(L, operation, index, "string");
  }
  return lua_tostring(L, index);
}

// Pushes the function stored under the dotted name ("GlobalFunc.ShowWnd")
// and returns true; pushes nothing and returns false when there is none.
bool PushGlobalFunction(lua_State* L, const char* dottedName);

}  // namespace Tarnwell::scripthost_lua
