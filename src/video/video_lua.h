#pragma once

// What the scripts see of video: `VideoManager` (reached through
// `LuaHelper.GetVideoManager()`) and `VideoComponent`.

namespace lua {
class State;
}

namespace Tarnwell {

// The subsystem's one registration call.
void RegisterVideoLua(lua::State& state);

}  // namespace Tarnwell
