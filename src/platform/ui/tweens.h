#pragma once

// The toolkit's own tweens of UI objects: move, fade and scale an object
// from where it is now to a target, on the process-wide tween manager (or a
// given one). The returned tweener takes the usual settings (ease, delay,
// real time through tween::UpdateType::Unscaled, completion callback, kill).
// A tween stops quietly once its object is destroyed, and a new tween of one
// channel of an object ends the running tween of that channel first.

#include "engine/math.h"
#include "tween/tween.h"

namespace ui {

class Object;

// What a tween changes of its object, for killing one channel.
enum class TweenChannel : int { Move = 0, Fade = 1, Scale = 2 };

tween::Tweener TweenMove(Object& object, engine::Vector2 to, float duration,
                         tween::Manager& manager = tween::Manager::Default());
tween::Tweener TweenFade(Object& object, float to, float duration, tween::Manager& manager = tween::Manager::Default());
tween::Tweener TweenScale(Object& object, engine::Vector2 to, float duration,
                          tween::Manager& manager = tween::Manager::Default());

// Ends every tween of the object (completing each first if asked); how many.
int KillTweens(const Object& object, bool complete = false, tween::Manager& manager = tween::Manager::Default());
// Whether one of the toolkit's tweens runs on the object.
bool IsTweening(Object& object);

}  // namespace ui
