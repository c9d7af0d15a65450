#include "lua/binding.h"
#include "scripthost/lua_arguments.h"
#include "scripthost/lua_manager.h"
#include "scripthost/scripthost_lua.h"

namespace Tarnwell::scripthost_lua {
namespace {

// luaMgr:DoFile(name) and luaMgr:DoString(chunk) run in the calling script's
// call: their results are returned and their errors reach the caller.
int DoFileFromLua(lua_State* L) {
  CheckString(L, 2, "LuaManager.DoFile");
  lua_settop(L, 2);
  lua_getglobal(L, "dofile");
  lua_insert(L, 2);
  lua_call(L, 1, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int DoStringFromLua(lua_State* L) {
  std::size_t length = 0;
  CheckString(L, 2, "LuaManager.DoString");
  const char* chunk = lua_tolstring(L, 2, &length);
  lua_settop(L, 2);
  if (luaL_loadbuffer(L, chunk, length, "=DoString") != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 2;
}

// luaMgr:CallFunction(name, ...): the results of the global function, or
// nothing when there is none.
int CallFunctionFromLua(lua_State* L) {
  const char* name = CheckString(L, 2, "LuaManager.CallFunction");
  const int top = lua_gettop(L);
  if (!PushGlobalFunction(L, name)) return 0;
  lua_insert(L, 3);  // [self, name, function, args...]
  lua_call(L, top - 2, LUA_MULTRET);
  return lua_gettop(L) - 2;
}

}  // namespace

void BindLuaManager(lua::State& state) {
  lua::ClassBuilder<LuaManager>(state, "LuaManager")
      .Inherits<engine::Component>()
      .Method("InitStart", &LuaManager::InitStart)
      .Method("ReStart", &LuaManager::ReStart)
      .Method("UpdateAllToRestart", &LuaManager::UpdateAllToRestart)
      .Method("OpenToolInLua", &LuaManager::OpenToolInLua)
      .RawMethod("DoFile", &DoFileFromLua)
      .RawMethod("DoString", &DoStringFromLua)
      .RawMethod("CallFunction", &CallFunctionFromLua)
      .Method("GetLuaFunction", [](LuaManager& host, const std::string& name) { return host.GetLuaFunction(name); })
      .Method("LuaGC", &LuaManager::LuaGC)
      .Method("Close", &LuaManager::Close)
      .Property("isStart", &LuaManager::IsStarted);
}

}  // namespace Tarnwell::scripthost_lua
