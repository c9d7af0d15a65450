/*
 * Animates an object's position, alpha or scale through one shared path: the public functions
 * supply a getter and a setter, Channel clears the old tween and creates the new one, and Start
 * ties it to the object. The object keeps the latest tweener of each channel, which is how a later
 * call finds the one to end and how IsTweening gets its answer.
 */
#include "ui/tweens.h"

#include "engine/tracked.h"
#include "ui/object.h"

namespace ui {
namespace {

// Kind 0 is no kind to the tween manager: the channels are numbered from 1 there.
int KindOf(TweenChannel channel) { return static_cast<int>(channel) + 1; }

tween::Tweener Start(Object& object, TweenChannel channel, tween::Tweener tweener) {
  engine::Handle<Object> alive(&object);
  // The getter and setter hold a bare pointer to the object, so the alive check is what keeps them
  // from being used after its destruction. The handle is captured by value for that reason.
  tweener.SetTarget(tween::TargetOf(&object)).SetKind(KindOf(channel)).SetAliveCheck([alive] {
    return static_cast<bool>(alive);
  });
  object.ChannelTween(static_cast<int>(channel)) = tweener;
  return tweener;
}

// Ends the channel's running tween before a new one takes it over.
void FreeChannel(Object& object, TweenChannel channel) { object.ChannelTween(static_cast<int>(channel)).Kill(); }

}  // namespace

namespace {

// A tween of one channel from the object's value when it begins to `to`.
template <class T>
tween::Tweener Channel(Object& object, TweenChannel channel, T (*get)(const Object&), void (*set)(Object&, const T&),
                       T to, float duration, tween::Manager& manager) {
  // Must come before Start, which overwrites the channel's slot; the old tween could then no
  // longer be reached there and both would write the same value.
  FreeChannel(object, channel);
  Object* o = &object;
  tween::Tweener t = manager.To<T>([o, get] { return get(*o); }, [o, set](const T& v) { set(*o, v); }, to, duration);
  return Start(object, channel, t);
}

}  // namespace

tween::Tweener TweenMove(Object& object, engine::Vector2 to, float duration, tween::Manager& manager) {
  return Channel<engine::Vector2>(
      object, TweenChannel::Move,
      [](const Object& o) {
        return engine::Vector2{o.X(), o.Y()};
      },
      [](Object& o, const engine::Vector2& p) { o.SetPosition(p.x, p.y); }, to, duration, manager);
}

tween::Tweener TweenFade(Object& object, float to, float duration, tween::Manager& manager) {
  return Channel<float>(
      object, TweenChannel::Fade, [](const Object& o) { return o.Alpha(); },
      [](Object& o, const float& a) { o.SetAlpha(a); }, to, duration, manager);
}

tween::Tweener TweenScale(Object& object, engine::Vector2 to, float duration, tween::Manager& manager) {
  return Channel<engine::Vector2>(
      object, TweenChannel::Scale,
      [](const Object& o) {
        return engine::Vector2{o.ScaleX(), o.ScaleY()};
      },
      [](Object& o, const engine::Vector2& s) { o.SetScale(s.x, s.y); }, to, duration, manager);
}

int KillTweens(const Object& object, bool complete, tween::Manager& manager) {
  // Matches by target, not by channel slot, and searches just the given manager. A tween started
  // on another manager needs a call with that one.
  return manager.Kill(tween::TargetOf(&object), complete);
}

bool IsTweening(Object& object) {
  // The bound is the number of TweenChannel values, numbered from 0; a new channel must raise it
  // or its tweens go unreported here.
  for (int channel = 0; channel < 3; ++channel) {
    if (object.ChannelTween(channel).IsActive()) return true;
  }
  return false;
}

}  // namespace ui
