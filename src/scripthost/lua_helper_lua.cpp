/*
 * Binds LuaHelper's static functions to the script class of the same name. The manager getters
 * pass their result through AsHandle, while GetType and the two call helpers forward their
 * arguments directly.
 */
#include "lua/binding.h"
#include "scripthost/lua_helper.h"
#include "scripthost/scripthost_lua.h"

namespace Tarnwell::scripthost_lua {
namespace {

// Managers reach the scripts as handles, under their own class when it is
// bound, so a destroyed one is a clear error.
engine::Handle<engine::Component> AsHandle(engine::Component* manager) {
  // A manager that is not registered arrives here as null and is wrapped like the others.
  return engine::Handle<engine::Component>(manager);
}

}  // namespace

void BindLuaHelper(lua::State& state) {
  // The lambdas capture nothing and look the manager up on every call, so a script sees whichever
  // one is registered at that moment. GetType takes an owned string, which keeps the view passed
  // on to LuaHelper valid for the whole call.
  lua::ClassBuilder<LuaHelper>(state, "LuaHelper")
      .Static("GetType", [](const std::string& name) { return LuaHelper::GetType(name); })
      .Static("GetResManager", [] { return AsHandle(LuaHelper::GetResManager()); })
      .Static("GetNetManager", [] { return AsHandle(LuaHelper::GetNetManager()); })
      .Static("GetSoundManager", [] { return AsHandle(LuaHelper::GetSoundManager()); })
      .Static("GetVideoManager", [] { return AsHandle(LuaHelper::GetVideoManager()); })
      .Static("GetLevelManager", [] { return AsHandle(LuaHelper::GetLevelManager()); })
      .Static("GetObjectPoolManager", [] { return AsHandle(LuaHelper::GetObjectPoolManager()); })
      .Static("GetUrlManager", [] { return AsHandle(LuaHelper::GetUrlManager()); })
      .Static("GetAlarmClockManager", [] { return AsHandle(LuaHelper::GetAlarmClockManager()); })
      .Static("GetDelegateDisposeManager", [] { return AsHandle(LuaHelper::GetDelegateDisposeManager()); })
      .Static("GetGameManager", [] { return AsHandle(LuaHelper::GetGameManager()); })
      .Static("OnCallLuaFunc",
              [](const lua::Bytes& data, lua::FunctionRef func) { LuaHelper::OnCallLuaFunc(data, func); })
      .Static("OnJsonCallFunc",
              [](const std::string& data, lua::FunctionRef func) { LuaHelper::OnJsonCallFunc(data, func); });
}

}  // namespace Tarnwell::scripthost_lua
