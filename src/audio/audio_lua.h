#pragma once

// What the scripts see of the sound subsystem: `SoundManager` (reached
// through `LuaHelper.GetSoundManager()`) and the group operations of
// `SoundComponent`.

namespace lua {
class State;
}

namespace Tarnwell {

// The subsystem's one registration call.
void RegisterSoundLua(lua::State& state);

}  // namespace Tarnwell
