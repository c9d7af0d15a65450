#pragma once

// What the scripts see of the script host and its services, each class under
// its own name. `RegisterScriptHostLua` binds them all; the engine's classes
// must be bound first (the components inherit "Component").

namespace lua {
class State;
}

namespace Tarnwell {

void RegisterScriptHostLua(lua::State& state);

// The parts, each in the *_lua.cpp beside its class.
namespace scripthost_lua {
void BindLuaManager(lua::State& state);
void BindUtil(lua::State& state);
void BindLuaHelper(lua::State& state);
void BindLuaBehaviour(lua::State& state);
void BindDelegateDisposeManager(lua::State& state);
void BindTimerManager(lua::State& state);
void BindThreadManager(lua::State& state);
void BindYielders(lua::State& state);
void BindLoomManager(lua::State& state);  // with Runloop
void BindLuaReloadHelper(lua::State& state);
}  // namespace scripthost_lua

}  // namespace Tarnwell
