#pragma once

// A transition: a named, timed animation of a component and its children
// (fade the text in, slide the panel). It is played by time on the
// toolkit's timer service and can end with a callback.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/tracked.h"
#include "tween/ease.h"
#include "ui/timers.h"

namespace ui {

class Component;
class Object;

enum class TransitionProperty { X, Y, Alpha, Scale, Rotation, RotationX, RotationY };

// One animated property of one object, within the transition's time line.
struct TransitionItem {
  std::string target;  // name of a child of the owner; empty: the owner itself
  TransitionProperty property = TransitionProperty::Alpha;
  float from = 0, to = 0;
  float start = 0, duration = 0;  // seconds from the transition's start
  tween::Ease ease = tween::kDefaultEase;
};

// Tracked, so handles to it notice when its component is destroyed.
class Transition : public engine::Tracked {
 public:
  // `duration` below the items' end is raised to it.
  Transition(Component& owner, std::string name, float duration, std::vector<TransitionItem> items,
             std::weak_ptr<Timers> timers);
  ~Transition() override;

  const std::string& Name() const { return name_; }
  float Duration() const { return duration_; }
  const std::vector<TransitionItem>& Items() const { return items_; }
  bool Playing() const { return timer_ != 0; }

  // Plays from the start, `times` times in a row (0 or less: until stopped),
  // after `delay` seconds; `onComplete` runs once the last time has played.
  // Playing a transition that is already playing restarts it; the earlier
  // callback is dropped. Without a timer service the items jump to their end
  // and the callback runs at once.
  void Play(std::function<void()> onComplete = {}, int times = 1, float delay = 0);
  // Stops playing. With `setToComplete` the items take their end values;
  // with `processCallback` the completion callback runs.
  void Stop(bool setToComplete = true, bool processCallback = false);

 private:
  void Tick();
  void ApplyAt(double time);
  void Finish(bool runCallback);
  Object* TargetOf(const TransitionItem& item) const;

  Component& owner_;
  std::string name_;
  float duration_;
  std::vector<TransitionItem> items_;
  std::weak_ptr<Timers> timers_;
  Timers::Id timer_ = 0;
  double startedAt_ = 0;
  int times_ = 1;
  std::function<void()> onComplete_;
};

}  // namespace ui
