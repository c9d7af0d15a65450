#pragma once

// What the scripts see of the tween engine: `Tweener` (the handle of a
// running tween: IsActive, Kill, Pause, Play, ...), `Vector2`, and the table
// `Ease` of curve numbers by name (Ease.OutQuad). Registering twice does
// nothing the second time.

namespace lua {
class State;
}

namespace tween {

void RegisterTweenLua(lua::State& state);

}  // namespace tween
