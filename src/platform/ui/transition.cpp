/*
 * Animates properties of a component and its children along one time line. Play registers Tick
 * with the timer service; each Tick turns the service's clock into a position on the time line,
 * and ApplyAt writes the values for that moment. Stopping and reaching the end both go through
 * Finish, which removes the timer before it runs the callback. A nonzero timer_ is what marks a
 * transition as playing.
 */
#include "ui/transition.h"

#include <algorithm>
#include <cmath>

#include "ui/component.h"

namespace ui {
namespace {

void SetProperty(Object& object, TransitionProperty property, float value) {
  switch (property) {
    case TransitionProperty::X: object.SetX(value); break;
    case TransitionProperty::Y: object.SetY(value); break;
    case TransitionProperty::Alpha: object.SetAlpha(value); break;
    case TransitionProperty::Scale: object.SetScale(value, value); break;
    case TransitionProperty::Rotation: object.SetRotation(value); break;
    case TransitionProperty::RotationX: object.SetRotationX(value); break;
    case TransitionProperty::RotationY: object.SetRotationY(value); break;
  }
}

float LongestItem(const std::vector<TransitionItem>& items) {
  float end = 0;
  for (const auto& item : items) end = std::max(end, item.start + item.duration);
  return end;
}

}  // namespace

// duration_ is declared before items_, so LongestItem reads the parameter before it is moved from;
// keep that member order.
Transition::Transition(Component& owner, std::string name, float duration, std::vector<TransitionItem> items,
                       std::weak_ptr<Timers> timers)
    : owner_(owner),
      name_(std::move(name)),
      duration_(std::max(duration, LongestItem(items))),
      items_(std::move(items)),
      timers_(std::move(timers)) {}

Transition::~Transition() {
  // The timer's lambda holds `this`, so it must not outlive the transition.
  if (auto timers = timers_.lock(); timers && timer_ != 0) timers->Remove(timer_);
}

Object* Transition::TargetOf(const TransitionItem& item) const {
  return item.target.empty() ? &owner_ : owner_.GetChild(item.target);
}

void Transition::ApplyAt(double time) {
  for (const auto& item : items_) {
    if (time < item.start) continue;  // not begun: the object keeps its value
    Object* target = TargetOf(item);
    if (!target) continue;
    // An item with start 0.2 and duration 0.4 is at 0.75 when time is 0.5. One without a duration
    // jumps to its end; the clamp below holds finished items there.
    const double progress = item.duration > 0 ? (time - item.start) / item.duration : 1;
    const float eased = tween::Evaluate(item.ease, static_cast<float>(std::min(progress, 1.0)));
    SetProperty(*target, item.property, item.from + (item.to - item.from) * eased);
  }
}

void Transition::Play(std::function<void()> onComplete, int times, float delay) {
  Stop(false, false);
  onComplete_ = std::move(onComplete);
  times_ = times;
  auto timers = timers_.lock();
  if (!timers) {
    ApplyAt(duration_);
    Finish(true);
    return;
  }
  startedAt_ = timers->Now() + std::max(delay, 0.0f);
  timer_ = timers->Add(0, 0, [this] { Tick(); });
  // Shows the starting values at once instead of at the first Tick. With a delay, the objects stay
  // untouched until it has passed.
  if (delay <= 0) ApplyAt(0);
}

void Transition::Tick() {
  auto timers = timers_.lock();
  if (!timers) return;
  const double elapsed = timers->Now() - startedAt_;
  if (elapsed < 0) return;
  // With duration 2 and times 3 the total is 6: at 5 the remainder puts the time line at 1, at 6
  // it ends on the end values.
  const double total = static_cast<double>(duration_) * times_;
  if (times_ > 0 && elapsed >= total) {
    ApplyAt(duration_);
    Finish(true);
    return;
  }
  ApplyAt(duration_ > 0 ? std::fmod(elapsed, duration_) : 0);
}

void Transition::Stop(bool setToComplete, bool processCallback) {
  if (!Playing()) return;
  if (setToComplete) ApplyAt(duration_);
  Finish(processCallback);
}

void Transition::Finish(bool runCallback) {
  if (auto timers = timers_.lock(); timers && timer_ != 0) timers->Remove(timer_);
  timer_ = 0;
  // Last, and from a local: the callback may destroy this transition's
  // component or play the transition again.
  auto callback = std::move(onComplete_);
  onComplete_ = nullptr;
  if (runCallback && callback) callback();
}

}  // namespace ui
