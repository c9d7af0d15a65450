#pragma once

// Value tweens whose steps go to script callbacks, the settings scripts put
// on them, and a ready-made card flip for UI objects. Everything runs on the
// process-wide tween manager (tween::Manager::Default()), which the frame
// loop updates. Main thread only.
//
// Callbacks are released (dropped, with whatever script function they hold)
// as soon as no tween will call them again: a completion callback right after
// its call, an update callback when its tween ends in any way or when
// StopTween takes it away.

#include <functional>

#include "engine/math.h"
#include "tween/tween.h"
#include "tween/vector2.h"

namespace ui {
class Object;
}

namespace Tarnwell {

class TweenUtils {
 public:
  using Tweener = tween::Tweener;
  using Complete = std::function<void()>;

  // A number from start to end over `duration` seconds, linear; every step
  // calls onUpdate with the value, the end calls onComplete. `identity` names
  // onUpdate for StopTween (scripts pass the identity of their function).
  static Tweener TweenFloat(float start, float end, float duration, std::function<void(float)> onUpdate,
                            Complete onComplete, const void* identity = nullptr);
  // The same for vectors, with the default ease.
  static Tweener TweenVector2(tween::Vector2 start, tween::Vector2 end, float duration,
                              std::function<void(const tween::Vector2&)> onUpdate, Complete onComplete,
                              const void* identity = nullptr);
  static Tweener TweenVector3(engine::Vector3 start, engine::Vector3 end, float duration,
                              std::function<void(const engine::Vector3&)> onUpdate, Complete onComplete,
                              const void* identity = nullptr);

  // Releases every update callback named `identity`: the tweens run on
  // (and complete) but call it no more.
  static void StopTween(const void* identity);
  // Kills the tween, jumping to its end (and completing it) first if asked.
  static void KillTween(Tweener tweener, bool bComplete);

  // Flips a card: `part` turns, showing `front` where `back` was or the other
  // way round. Ignored while any of the three is being tweened.
  static void TurnCard(ui::Object* part, ui::Object* back, ui::Object* front);

  // By number (see tween::Ease); an unknown number is ignored with a warning.
  static void SetEase(Tweener tweener, int ease);
  // Replaces the completion callback; it is released after its call.
  static void OnComplete(Tweener tweener, Complete func);
  static void SetDelay(Tweener tweener, float delay);
  static void SetLoops(Tweener tweener, int loops, bool yoyo = false);
  static void SetTarget(Tweener tweener, tween::TargetId target);
  static void SetKilledIsComplate(Tweener tweener, bool sComplate);

  static tween::Manager& Tweens() { return tween::Manager::Default(); }

  static constexpr float kCardFlipSeconds = 0.5f;
};

}  // namespace Tarnwell
