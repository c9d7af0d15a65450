#pragma once

// Tweens move the engine's own 2-vector (screen positions, UI scales,
// texture offsets).

#include "engine/math.h"

namespace tween {

using Vector2 = engine::Vector2;

}  // namespace tween
