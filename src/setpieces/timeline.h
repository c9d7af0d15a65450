#pragma once

// What a set piece started and may have to take back: its timers (tasks of
// the component, counted in scaled game time) and its tweens. A set piece
// cancels only what it started itself, never another one's.

#include <functional>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/component.h"
#include "engine/task.h"
#include "tween/tween.h"

namespace setpieces {

class Timeline {
 public:
  explicit Timeline(engine::Component& owner) : owner_(&owner) {}

  // Calls `action` after `seconds` of game time; at once when 0 or less.
  void After(double seconds, std::function<void()> action);
  // Keeps the tween so it can be killed with the timeline's others.
  tween::Tweener Track(tween::Tweener tweener);

  void CancelTimers();  // timers that have not fired yet
  void KillTweens();    // tweens still running
  std::size_t PendingTimers() const;

 private:
  engine::Component* owner_;
  std::vector<engine::TaskHandle> timers_;
  std::vector<tween::Tweener> tweens_;
};

// An editor-made easing curve as a tween's easing; a curve without keys
// eases linearly rather than holding the start value.
tween::EaseFunction CurveEase(const engine::AnimationCurve& curve);

}  // namespace setpieces
