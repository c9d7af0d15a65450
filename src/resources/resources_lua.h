#pragma once

// What the scripts see of the resources subsystem: `ResourceMgrEx`,
// `ObjectPoolManager` (with the pools it hands out as `GameObjectPool`),
// `ExUIPackage`, `EmojiParser`, `ExLoader` (with the `NTexture` records it
// shows), `UiTextureManager`, `RenderImage` and `PrefabLoader`.

namespace lua {
class State;
}

namespace ResManager {

// The subsystem's one registration call.
void RegisterResourcesLua(lua::State& state);

// Its parts, each in the *_lua.cpp file beside its class.
void RegisterResourceMgrExLua(lua::State& state);
void RegisterObjectPoolManagerLua(lua::State& state);
void RegisterExUIPackageLua(lua::State& state);
void RegisterExLoaderLua(lua::State& state);
void RegisterRenderImageLua(lua::State& state);
void RegisterPrefabLoaderLua(lua::State& state);

}  // namespace ResManager
