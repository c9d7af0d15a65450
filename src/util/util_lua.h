#pragma once

// What the scripts see of the client utilities: `TweenUtils`,
// `AlarmClockManager` and `AlarmClockItem`. One call registers them all,
// together with what they hand to the scripts (the tween handles, 2-vectors
// and UI objects), and the engine's classes when those are not there yet.

namespace lua {
class State;
}

namespace Tarnwell {

void RegisterUtilLua(lua::State& state);

// The parts, for RegisterUtilLua.
void RegisterTweenUtilsLua(lua::State& state);
void RegisterAlarmClockLua(lua::State& state);

}  // namespace Tarnwell
