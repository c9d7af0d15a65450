#pragma once

// The tween engine: values that move from a start to an end over time, eased,
// driven once per frame by the frame loop through `Manager::Update`.
//
// A tween writes its value through a setter the caller gives (and, for tweens
// that start from "wherever the value is now", reads it through a getter), so
// any float, vector or colour can be tweened; transform tweens are built on
// this (see transform_tweens.h). A tween may be tied to a target (any object
// identity) so that everything animating that object can be found and killed
// at once, and to a liveness check, so that a tween whose object is gone stops
// quietly instead of writing into it.
//
// Callbacks run on the main thread inside `Update` (or inside a kill) and may
// start, kill or complete any tween, including their own. Callbacks must not
// throw. Once a tween has ended, by completion or kill, it lets go of every
// callback it holds (and so of whatever they captured) right after the last
// one has returned.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tween/ease.h"

namespace tween {

// The identity a tween animates, for finding and killing tweens by target.
// 0 means "no target".
using TargetId = std::uintptr_t;
inline TargetId TargetOf(const void* object) { return reinterpret_cast<TargetId>(object); }

enum class LoopType {
  Restart,  // every repetition runs from start to end again
  Yoyo,     // every other repetition runs backwards, from end to start
};

enum class UpdateType {
  Scaled,    // advances by the frame's scaled time: stops while the game's time scale is 0
  Unscaled,  // advances by real time, whatever the time scale
};

inline constexpr int kInfiniteLoops = -1;

class Manager;
namespace detail {
class TweenCore;
}

// A handle to one tween. Copies name the same tween. Once the tween has ended
// (completed or killed) the handle is inactive and every operation on it does
// nothing, so callers may keep handles to tweens that are long gone. The
// setters return the handle so settings can be chained.
class Tweener {
 public:
  Tweener() = default;

  bool IsActive() const;  // exists and has neither completed nor been killed
  explicit operator bool() const { return IsActive(); }

  Tweener& SetEase(Ease ease);
  Tweener& SetEase(EaseFunction curve);  // a curve of the caller's; empty: back to linear
  Tweener& SetDelay(float seconds);      // before the first repetition; counted in its update type's time
  Tweener& SetLoops(int loops, LoopType type = LoopType::Restart);  // loops < 0: forever; 0 is taken as 1
  Tweener& SetTarget(TargetId target);
  // What the tween changes of its target (a position, a scale, ...), so a new
  // tween can end the one already changing the same thing; 0 is no kind.
  Tweener& SetKind(int kind);
  Tweener& SetUpdate(UpdateType type);
  // With this set, killing the tween without completing it still runs its
  // completion callback (the value stays where it is).
  Tweener& SetKilledCountsAsComplete(bool counts);
  // The tween stops (killed, not complete) on the first update where `alive`
  // answers false; for tweens on objects that can be destroyed.
  Tweener& SetAliveCheck(std::function<bool()> alive);

  Tweener& OnUpdate(std::function<void()> callback);        // after every new value
  Tweener& OnStepComplete(std::function<void()> callback);  // at the end of every repetition
  Tweener& OnComplete(std::function<void()> callback);      // once, when it completes
  Tweener& OnKill(std::function<void()> callback);          // once, when it ends in any way

  // Ends the tween. With `complete` it first jumps to its final value (the end
  // of its last repetition) and runs its completion callback.
  void Kill(bool complete = false);
  void Pause();
  void Play();

  bool IsPlaying() const;  // active and not paused
  float Duration() const;  // of one repetition
  float Elapsed() const;   // within the current repetition
  int CompletedLoops() const;
  TargetId Target() const;
  int Kind() const;

  // Two handles are equal when they name the same tween.
  friend bool operator==(const Tweener& a, const Tweener& b) {
    return !a.core_.owner_before(b.core_) && !b.core_.owner_before(a.core_);
  }

 private:
  friend class Manager;
  explicit Tweener(std::weak_ptr<detail::TweenCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::TweenCore> Lock() const { return core_.lock(); }
  std::weak_ptr<detail::TweenCore> core_;
};

// How a value of type T lies between two others; linear by default, which
// suits numbers and vectors. Specialise for types that need another rule.
template <class T>
struct Interpolation {
  static T Between(const T& from, const T& to, float fraction) { return from + (to - from) * fraction; }
};

namespace detail {

class TweenCore {
 public:
  explicit TweenCore(float duration) : duration_(duration > 0 ? duration : 0) {}
  TweenCore(const TweenCore&) = delete;
  TweenCore& operator=(const TweenCore&) = delete;
  virtual ~TweenCore() = default;

  void Step(float delta);
  void Kill(bool complete);
  bool Ended() const { return ended_; }

 protected:
  // Called once, when the first repetition starts (after the delay).
  virtual void Begin() {}
  // Writes the value at `fraction` (eased) of the way from start to end.
  virtual void Apply(float fraction) = 0;
  // Drops the value accessors when the tween has ended.
  virtual void ReleaseAccessors() = 0;

 private:
  friend class tween::Tweener;
  friend class tween::Manager;
  enum class Ending { Completed, Killed, KilledAndCompleted, TargetGone };

  void Advance();
  void ApplyProgress(float progress);  // progress of the current repetition, 0..1
  void Finish(Ending how);
  void ReleaseCallbacks();
  bool RunsBackwards(int loopIndex) const { return loopType_ == LoopType::Yoyo && loopIndex % 2 == 1; }
  float Eased(float progress) const;
  static void Run(const std::function<void()>& callback) {
    if (callback) callback();
  }

  // settings
  float duration_;
  float delay_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  UpdateType updateType_ = UpdateType::Scaled;
  Ease ease_ = kDefaultEase;
  EaseFunction curve_;
  TargetId target_ = 0;
  int kind_ = 0;
  bool killedCountsAsComplete_ = false;
  std::function<bool()> alive_;
  std::function<void()> onUpdate_, onStepComplete_, onComplete_, onKill_;

  // state
  double elapsed_ = 0;  // within the current repetition; double so long tweens keep their precision
  int completedLoops_ = 0;
  bool started_ = false;
  bool paused_ = false;
  bool ended_ = false;
  bool stepping_ = false;    // inside Step: releases wait until it unwinds
  bool completing_ = false;  // inside Kill(true), writing the final value
};

template <class T>
class ValueTween final : public TweenCore {
 public:
  using Setter = std::function<void(const T&)>;
  using Getter = std::function<T()>;
  ValueTween(Getter getter, T from, T to, float duration, Setter setter)
      : TweenCore(duration),
        getter_(std::move(getter)),
        from_(std::move(from)),
        to_(std::move(to)),
        setter_(std::move(setter)) {}

 private:
  void Begin() override {
    if (getter_) from_ = getter_();
  }
  void Apply(float fraction) override {
    if (setter_) setter_(Interpolation<T>::Between(from_, to_, fraction));
  }
  void ReleaseAccessors() override {
    getter_ = nullptr;
    setter_ = nullptr;
  }

  Getter getter_;  // set for tweens that start from the value as it is when they begin
  T from_, to_;
  Setter setter_;
};

}  // namespace detail

// Owns the running tweens and advances them. The runtime has one, which the
// frame loop updates (see `Default`); tests make their own and step them.
class Manager {
 public:
  Manager() = default;
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;
  ~Manager();  // drops every tween without running callbacks

  // The process-wide manager the frame loop drives.
  static Manager& Default();

  // A tween from `from` to `to` over `duration` seconds, written through
  // `setter` (at least once: a zero duration jumps to the end on its first
  // update).
  template <class T>
  Tweener FromTo(T from, T to, float duration, typename detail::ValueTween<T>::Setter setter) {
    return Add(
        std::make_shared<detail::ValueTween<T>>(nullptr, std::move(from), std::move(to), duration, std::move(setter)));
  }

  // A tween from the value `getter` reads when the tween begins (after its
  // delay) to `to`.
  template <class T>
  Tweener To(typename detail::ValueTween<T>::Getter getter, typename detail::ValueTween<T>::Setter setter, T to,
             float duration) {
    T from = T{};
    return Add(std::make_shared<detail::ValueTween<T>>(std::move(getter), std::move(from), std::move(to), duration,
                                                       std::move(setter)));
  }

  // Kills every active tween of `target` (0 matches nothing), completing each
  // first if asked. Returns how many were killed.
  int Kill(TargetId target, bool complete = false);
  // Only the tweens of that target with that kind (0 matches nothing).
  int KillKind(TargetId target, int kind, bool complete = false);
  int KillAll(bool complete = false);
  bool IsTweening(TargetId target) const;
  std::size_t ActiveCount() const;

  // Advances every tween by the frame's time: tweens of update type `Scaled`
  // by `scaledDelta`, `Unscaled` ones by `unscaledDelta`. Tweens started
  // during the update begin with the next one.
  void Update(float scaledDelta, float unscaledDelta);

 private:
  Tweener Add(std::shared_ptr<detail::TweenCore> core);
  int KillWhere(const std::function<bool(const detail::TweenCore&)>& matches, bool complete);
  void DropEnded();  // removes ended tweens unless an update or kill is walking the list

  std::vector<std::shared_ptr<detail::TweenCore>> tweens_;
  int walking_ = 0;
};

}  // namespace tween
