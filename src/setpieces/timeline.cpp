/*
 * Runs delayed actions as tasks of the owning component and keeps handles to them and to tweens,
 * so that both can be taken back together. Adding an entry first drops the finished ones, which
 * keeps the lists short.
 */
#include "setpieces/timeline.h"

#include <algorithm>
#include <utility>

namespace setpieces {
namespace {

engine::Task Delayed(double seconds, std::function<void()> action) {
  co_await engine::WaitSeconds(seconds);
  action();
}

}  // namespace

void Timeline::After(double seconds, std::function<void()> action) {
  if (seconds <= 0) {
    action();
    return;
  }
  std::erase_if(timers_, [](const engine::TaskHandle& t) { return !t.Running(); });
  timers_.push_back(owner_->StartTask(Delayed(seconds, std::move(action))));
}

tween::Tweener Timeline::Track(tween::Tweener tweener) {
  std::erase_if(tweens_, [](const tween::Tweener& t) { return !t.IsActive(); });
  tweens_.push_back(tweener);
  return tweener;
}

void Timeline::CancelTimers() {
  // The list is moved into a local first, so anything a Stop sets off that adds a timer changes
  // the emptied member and not the vector being walked.
  std::vector<engine::TaskHandle> timers = std::move(timers_);
  timers_.clear();
  for (const engine::TaskHandle& t : timers) t.Stop();
}

void Timeline::KillTweens() {
  std::vector<tween::Tweener> tweens = std::move(tweens_);
  tweens_.clear();
  for (tween::Tweener& t : tweens) t.Kill();
}

std::size_t Timeline::PendingTimers() const {
  return static_cast<std::size_t>(
      std::count_if(timers_.begin(), timers_.end(), [](const engine::TaskHandle& t) { return t.Running(); }));
}

tween::EaseFunction CurveEase(const engine::AnimationCurve& curve) {
  if (curve.Length() == 0) return [](float progress) { return progress; };
  return [curve](float progress) { return curve.Evaluate(progress); };
}

}  // namespace setpieces
