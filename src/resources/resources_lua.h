#pragma once

// What the scripts see of the resources subsystem: `ResourceMgrEx` and
// `ObjectPoolManager` (with the pools it hands out as `GameObjectPool`).

namespace lua {
class State;
}

namespace ResManager {

// The subsystem's one registration call.
void RegisterResourcesLua(lua::State& state);

// Its parts, each in the *_lua.cpp file beside its class.
void RegisterResourceMgrExLua(lua::State& state);
void RegisterObjectPoolManagerLua(lua::State& state);

}  // namespace ResManager
