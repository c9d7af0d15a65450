/*
 * Runs a boss entrance from data: ApplyFields fills the slots and their steps, SetCharacterData
 * parents units to the slot points, and ExecuteBehavior puts the steps on the timers of a fresh
 * Timeline. When a timer fires, PlayStep drives the animator found under the point and MoveStep
 * starts the tweens, which the same Timeline tracks. Units should be on their slots before
 * ExecuteBehavior, because the animators are looked up while scheduling. current_ names the latest
 * run, so a restart can stop the one before it.
 */
#include "setpieces/boss_entrance.h"

#include <utility>

#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/log.h"
#include "tween/transform_tweens.h"

using engine::Handle;
using engine::Vector3;

void BattleBossInCtrl::ExecuteBehavior(Finished callFunc) {
  if (current_) {
    current_->CancelTimers();
    current_->KillTweens();
  }
  auto run = std::make_shared<setpieces::Timeline>(*this);
  current_ = run;
  for (const Handle<engine::Animator>& animator : _playAnimator) {
    if (animator) animator->Play("Run", 0, 0);
  }
  for (const MoveData& slot : _moveInfos) {
    engine::Object* point = slot._pointGO.Get();
    if (!point) continue;
    for (const MoveToData& step : slot._moveTo) ScheduleStep(run, *point, step);
  }
  // The end is a timer of its own: it cancels this run's steps, not itself.
  StartTask([](BattleBossInCtrl& self, std::shared_ptr<setpieces::Timeline> mine, double seconds,
               Finished done) -> engine::Task {
    // The values come in as parameters because a coroutine copies those into its frame, while
    // captures would go with the temporary lambda. Holding `mine` also keeps the timeline alive
    // through the wait.
    co_await engine::WaitSeconds(seconds);
    // Only timers are cancelled here. With _bossInDuration 3, a step delayed by 4 seconds never
    // starts, while this call leaves a glide begun at 2.5 alone.
    mine->CancelTimers();
    // After a restart current_ already belongs to the newer run and must stay.
    if (self.current_ == mine) self.current_.reset();
    if (done) done(true);
  }(*this, run, _bossInDuration, std::move(callFunc)));
}

void BattleBossInCtrl::ScheduleStep(const std::shared_ptr<setpieces::Timeline>& run, engine::Object& point,
                                    const MoveToData& step) {
  Handle<engine::Object> pointHandle(&point);
  // The defaults (empty name, state -1, speed 0) mean "not set", so a pure movement step needs no
  // animator timer.
  const bool animates = !step._aniName.empty() || step._aniState >= 0 || step._aniSpeed > 0;
  if (animates) {
    // Searched now, not when the timer fires: an animator that arrives under the point later is
    // not played by this step.
    if (engine::Animator* animator = point.GetComponentInChildren<engine::Animator>()) {
      Handle<engine::Animator> animatorHandle(animator);
      run->After(step._delayTime, [animatorHandle, step] {
        if (animatorHandle) PlayStep(*animatorHandle, step);
      });
    }
  }
  const bool moves = step._target || step._offsetX != 0 || step._offsetY != 0 || step._offsetZ != 0;
  if (!moves) return;
  // A weak pointer, so that the callback does not keep alive the very timeline it is scheduled on.
  std::weak_ptr<setpieces::Timeline> weakRun = run;
  run->After(step._delayTime, [weakRun, pointHandle, step] {
    const std::shared_ptr<setpieces::Timeline> alive = weakRun.lock();
    if (alive && pointHandle && !pointHandle->IsDestroying()) MoveStep(*alive, pointHandle->GetTransform(), step);
  });
}

void BattleBossInCtrl::PlayStep(engine::Animator& animator, const MoveToData& step) {
  // State 0 is a real value, hence the test against -1 and below. A speed of 0 or less leaves the
  // animator's speed as it is.
  if (step._aniState >= 0) animator.SetInteger("state", step._aniState);
  if (!step._aniName.empty()) animator.Play(step._aniName, 0, 0);
  if (step._aniSpeed > 0) animator.SetSpeed(step._aniSpeed);
}

void BattleBossInCtrl::MoveStep(setpieces::Timeline& run, engine::Transform& point, const MoveToData& step) {
  tween::Manager& tweens = tween::Manager::Default();
  const tween::EaseFunction ease = setpieces::CurveEase(step._cure);
  const Vector3 offset{step._offsetX, step._offsetY, step._offsetZ};
  if (engine::Object* target = step._target.Get()) {
    // The glide and the shifts of one step share their start, length and
    // easing, so they are one motion: toward the target and along the
    // offset at once, rather than two tweens overwriting each other's y.
    tweens.KillKind(tween::TargetOf(point), tween::Kind(tween::TweenKind::Move));
    // The target is read once, as the step starts, and is not followed afterwards. A target at (0,
    // 0, 5) with _offsetY 2 gives the end point (0, 2, 5).
    const Vector3 to = target->GetTransform().Position() + offset;
    run.Track(tween::MoveTo(point, to, step._duration, tween::Space::World, tweens).SetEase(ease));
    return;
  }
  const float offsets[3] = {step._offsetX, step._offsetY, step._offsetZ};
  const tween::Axis axes[3] = {tween::Axis::X, tween::Axis::Y, tween::Axis::Z};
  // Without a target each shift counts from where the point stands at this moment: x 4 with
  // _offsetX -1.5 ends at 2.5. The position is read before earlier tweens are killed, so a shift
  // that is cut short is continued from its halfway place.
  const Vector3 now = point.Position();
  const float values[3] = {now.x, now.y, now.z};
  for (int i = 0; i < 3; ++i) {
    if (offsets[i] == 0) continue;
    // Kills just the tween kind of this axis, so a longer shift on another axis can go on.
    tweens.KillKind(tween::TargetOf(point), tween::Kind(tween::MoveKindOf(axes[i])));
    run.Track(tween::MoveAxisTo(point, axes[i], values[i] + offsets[i], step._duration, tween::Space::World, tweens)
                  .SetEase(ease));
  }
}

void BattleBossInCtrl::SetCharacterData(int pos, engine::Object* unitGO) {
  engine::Log::Warning("===-BattleBossInCtrl SetCharacterData " + std::to_string(pos) + ": " +
                       (unitGO ? "\"" + unitGO->Name() + "\"" : std::string("no unit")));
  if (!unitGO || _moveInfos.empty() || pos < 1 || pos > static_cast<int>(_moveInfos.size())) return;
  const MoveData& slot = _moveInfos[static_cast<std::size_t>(pos - 1)];
  engine::Object* point = slot._pointGO.Get();
  if (!point) return;
  engine::Transform& unit = unitGO->GetTransform();
  // Must come before the parenting: the slot goes to the unit, which then keeps its place when its
  // local position is zeroed. With the flag off, the unit jumps to the slot instead.
  if (slot._isOnRenderPos) point->GetTransform().SetPosition(unit.Position());
  unit.SetParent(&point->GetTransform(), true);
  unit.SetLocalPosition(Vector3::Zero());
}

void BattleBossInCtrl::ApplyFields(const nlohmann::json& fields) {
  engine::FieldValues read(*this, fields);
  read.Read("_bossInDuration", _bossInDuration);
  _cameraRoot = read.Reference("_cameraRoot");
  _bossStartPoint = read.Reference("_bossStartPoint");
  _bossLastPoint = read.Reference("_bossLastPoint");
  _playAnimator.clear();
  for (engine::Object* object : read.References("_playAnimator")) {
    // An unresolved reference still adds an empty handle, which ExecuteBehavior skips.
    _playAnimator.emplace_back(object ? object->GetComponent<engine::Animator>() : nullptr);
  }
  const nlohmann::json* slots = read.Raw("_moveInfos");
  if (!slots) return;
  // A wrong type is reported and the slots already held are kept; the list is cleared only once a
  // real list is at hand.
  if (!slots->is_array()) return read.Problem("_moveInfos", "is not a list");
  _moveInfos.clear();
  for (const nlohmann::json& slotFields : *slots) {
    MoveData slot;
    engine::FieldValues slotRead = read.Nested(slotFields);
    slot._pointGO = slotRead.Reference("_pointGO");
    slotRead.Read("_isOnRenderPos", slot._isOnRenderPos);
    // A slot without a list of steps is still added, so the numbers that SetCharacterData takes
    // keep matching the data.
    if (const nlohmann::json* steps = slotRead.Raw("_moveTo"); steps && steps->is_array()) {
      for (const nlohmann::json& stepFields : *steps) {
        MoveToData step;
        engine::FieldValues stepRead = read.Nested(stepFields);
        stepRead.Read("_duration", step._duration);
        stepRead.Read("_delayTime", step._delayTime);
        step._target = stepRead.Reference("_target");
        stepRead.Read("_cure", step._cure);
        stepRead.Read("_offsetX", step._offsetX);
        stepRead.Read("_offsetY", step._offsetY);
        stepRead.Read("_offsetZ", step._offsetZ);
        stepRead.Read("_aniName", step._aniName);
        stepRead.Read("_aniState", step._aniState);
        stepRead.Read("_aniSpeed", step._aniSpeed);
        slot._moveTo.push_back(std::move(step));
      }
    }
    _moveInfos.push_back(std::move(slot));
  }
}

void RegisterBossEntranceComponents() { engine::ComponentClasses::Register<BattleBossInCtrl>("BattleBossInCtrl"); }
