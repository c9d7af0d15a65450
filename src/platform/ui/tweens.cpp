#include "ui/tweens.h"

#include "engine/tracked.h"
#include "ui/object.h"

namespace ui {
namespace {

tween::Tweener Start(Object& object, TweenChannel channel, tween::Tweener tweener) {
  engine::Handle<Object> alive(&object);
  return tweener.SetTarget(tween::TargetOf(&object))
      .SetKind(static_cast<int>(channel))
      .SetAliveCheck([alive] { return static_cast<bool>(alive); });
}

// Ends the channel's running tween before a new one takes it over.
void FreeChannel(const Object& object, TweenChannel channel, tween::Manager& manager) {
  manager.KillKind(tween::TargetOf(&object), static_cast<int>(channel));
}

}  // namespace

tween::Tweener TweenMove(Object& object, engine::Vector2 to, float duration, tween::Manager& manager) {
  FreeChannel(object, TweenChannel::Move, manager);
  Object* o = &object;
  tween::Tweener t = manager.To<engine::Vector2>([o] { return engine::Vector2{o->X(), o->Y()}; },
                                                 [o](const engine::Vector2& p) { o->SetPosition(p.x, p.y); }, to,
                                                 duration);
  return Start(object, TweenChannel::Move, t);
}

tween::Tweener TweenFade(Object& object, float to, float duration, tween::Manager& manager) {
  FreeChannel(object, TweenChannel::Fade, manager);
  Object* o = &object;
  tween::Tweener t =
      manager.To<float>([o] { return o->Alpha(); }, [o](const float& a) { o->SetAlpha(a); }, to, duration);
  return Start(object, TweenChannel::Fade, t);
}

tween::Tweener TweenScale(Object& object, engine::Vector2 to, float duration, tween::Manager& manager) {
  FreeChannel(object, TweenChannel::Scale, manager);
  Object* o = &object;
  tween::Tweener t = manager.To<engine::Vector2>([o] { return engine::Vector2{o->ScaleX(), o->ScaleY()}; },
                                                 [o](const engine::Vector2& s) { o->SetScale(s.x, s.y); }, to,
                                                 duration);
  return Start(object, TweenChannel::Scale, t);
}

int KillTweens(const Object& object, bool complete, tween::Manager& manager) {
  return manager.Kill(tween::TargetOf(&object), complete);
}

bool IsTweening(const Object& object, tween::Manager& manager) {
  return manager.IsTweening(tween::TargetOf(&object));
}

}  // namespace ui
