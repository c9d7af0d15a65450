/*
 * Runs value tweens and a card flip on the shared tween manager. A value tween keeps its update
 * callback in a hold that its step lambda owns; if the caller gave an identity, a process-wide
 * list also points to the hold weakly. StopTween looks holds up there by identity and empties
 * them, so the tween keeps running but has nothing to call. The card flip bypasses the holds and
 * relies on object handles and a tween target instead. The remaining methods pass a setting on to
 * the tween handle.
 */
#include "util/tween_utils.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/log.h"
#include "engine/tracked.h"
#include "ui/object.h"

namespace Tarnwell {
namespace {

// An update callback some tween holds, which StopTween can take away from it
// while the tween runs on.
struct UpdateHold {
  explicit UpdateHold(const void* id) : identity(id) {}
  virtual ~UpdateHold() = default;
  virtual void Release() = 0;
  // Only compared, never dereferenced, so it need not point to anything still alive.
  const void* identity;
};

// The value type is hidden behind UpdateHold, so one list can serve float and vector tweens alike.
template <class T>
struct TypedHold final : UpdateHold {
  TypedHold(const void* id, std::function<void(const T&)> f) : UpdateHold(id), call(std::move(f)) {}
  void Release() override { call = nullptr; }
  std::function<void(const T&)> call;
};

// The holds that StopTween may have to find; a hold dies with its tween.
std::vector<std::weak_ptr<UpdateHold>>& Holds() {
  static std::vector<std::weak_ptr<UpdateHold>> holds;
  return holds;
}

void Remember(const std::shared_ptr<UpdateHold>& hold) {
  auto& holds = Holds();
  // Each new entry first clears out the holds of finished tweens; otherwise the list would grow
  // with every named tween until the next StopTween.
  std::erase_if(holds, [](const auto& h) { return h.expired(); });
  holds.push_back(hold);
}

template <class T>
TweenUtils::Tweener ValueTween(const T& start, const T& end, float duration, std::function<void(const T&)> onUpdate,
                               TweenUtils::Complete onComplete, const void* identity) {
  auto hold = std::make_shared<TypedHold<T>>(identity, std::move(onUpdate));
  // Without an identity the hold is not listed, and StopTween cannot reach it.
  if (identity) Remember(hold);
  TweenUtils::Tweener tweener = TweenUtils::Tweens().FromTo<T>(start, end, duration, [hold](const T& value) {
    // Empty after StopTween, or when no update callback was given; the tween still runs to its
    // completion.
    if (!hold->call) return;
    auto call = hold->call;  // a copy: the callback may stop itself
    call(value);
  });
  // The tween drops the hold (and so the update callback) when it ends,
  // right after the completion callback.
  if (onComplete) tweener.OnComplete(std::move(onComplete));
  return tweener;
}

// The script binding names a ui::Object target by its address too, so TurnCard also notices tweens
// that scripts have targeted at these objects.
tween::TargetId TargetOf(const ui::Object* object) { return tween::TargetOf(static_cast<const void*>(object)); }

}  // namespace

TweenUtils::Tweener TweenUtils::TweenFloat(float start, float end, float duration, std::function<void(float)> onUpdate,
                                           Complete onComplete, const void* identity) {
  std::function<void(const float&)> update;
  // Wrapped only when set: a lambda around an empty function would itself count as set, and
  // calling it would throw.
  if (onUpdate) update = [f = std::move(onUpdate)](const float& v) { f(v); };
  return ValueTween<float>(start, end, duration, std::move(update), std::move(onComplete), identity)
      .SetEase(tween::Ease::Linear);
}

TweenUtils::Tweener TweenUtils::TweenVector2(tween::Vector2 start, tween::Vector2 end, float duration,
                                             std::function<void(const tween::Vector2&)> onUpdate, Complete onComplete,
                                             const void* identity) {
  return ValueTween(start, end, duration, std::move(onUpdate), std::move(onComplete), identity);
}

TweenUtils::Tweener TweenUtils::TweenVector3(engine::Vector3 start, engine::Vector3 end, float duration,
                                             std::function<void(const engine::Vector3&)> onUpdate, Complete onComplete,
                                             const void* identity) {
  return ValueTween(start, end, duration, std::move(onUpdate), std::move(onComplete), identity);
}

void TweenUtils::StopTween(const void* identity) {
  if (!identity) return;
  // One function may drive several tweens, so the search goes on after a match. Releasing comes
  // first, then matching and expired entries leave the list together.
  for (const auto& weak : Holds()) {
    if (auto hold = weak.lock(); hold && hold->identity == identity) hold->Release();
  }
  std::erase_if(Holds(), [identity](const auto& weak) {
    auto hold = weak.lock();
    return !hold || hold->identity == identity;
  });
}

void TweenUtils::KillTween(Tweener tweener, bool bComplete) { tweener.Kill(bComplete); }

void TweenUtils::TurnCard(ui::Object* part, ui::Object* back, ui::Object* front) {
  if (!part || !back || !front) return;
  tween::Manager& tweens = Tweens();
  for (const ui::Object* object : {part, back, front}) {
    if (tweens.IsTweening(TargetOf(object))) return;
  }
  // The direction follows from what is visible now: a hidden front is turned up, a visible one
  // turned down.
  const bool opening = !front->Visible();
  // The objects may be destroyed during the flip, so the lambdas hold handles rather than raw
  // pointers.
  const engine::Handle<ui::Object> partAlive(part), backAlive(back), frontAlive(front);
  tweens
      .FromTo<float>(0.0f, 180.0f, kCardFlipSeconds,
                     [opening, backAlive, frontAlive](const float& x) {
                       ui::Object* b = backAlive.Get();
                       ui::Object* f = frontAlive.Get();
                       if (!b || !f) return;
                       ui::Object& shown = opening ? *f : *b;  // the side that ends up visible
                       ui::Object& hidden = opening ? *b : *f;
                       // The sides stay half a turn apart. At x = 45 the hidden side is at 45 and
                       // the other at -135; at x = 180 the shown side ends at 0, facing forward.
                       hidden.SetRotationY(x);
                       shown.SetRotationY(x - 180);
                       // At 90 both sides are edge-on (90 and -90), so swapping them just after it
                       // is not noticeable.
                       if (x > 90) {
                         shown.SetVisible(true);
                         hidden.SetVisible(false);
                       }
                     })
      .SetEase(tween::Ease::OutQuad)
      .SetTarget(TargetOf(part))
      .SetAliveCheck([partAlive, backAlive, frontAlive] { return partAlive && backAlive && frontAlive; });
}

void TweenUtils::SetEase(Tweener tweener, int ease) {
  if (const auto known = tween::EaseFromNumber(ease)) {
    tweener.SetEase(*known);
  } else {
    engine::Log::Warning("TweenUtils.SetEase: no ease has the number " + std::to_string(ease));
  }
}

void TweenUtils::OnComplete(Tweener tweener, Complete func) { tweener.OnComplete(std::move(func)); }

void TweenUtils::SetDelay(Tweener tweener, float delay) { tweener.SetDelay(delay); }

void TweenUtils::SetLoops(Tweener tweener, int loops, bool yoyo) {
  // With two loops from 0 to 1, Yoyo goes 0 to 1 and back to 0, while Restart goes 0 to 1 twice.
  tweener.SetLoops(loops, yoyo ? tween::LoopType::Yoyo : tween::LoopType::Restart);
}

void TweenUtils::SetTarget(Tweener tweener, tween::TargetId target) { tweener.SetTarget(target); }

void TweenUtils::SetKilledIsComplate(Tweener tweener, bool sComplate) { tweener.SetKilledCountsAsComplete(sComplate); }

}  // namespace Tarnwell
