/*
 * Plays scripted animations in delayed steps. ApplyFields or the scripts fill in the objects and
 * settings; a Play method then queues callbacks on timeline_, and a callback checks that its
 * object still exists before acting. Tween steps first end an earlier tween of the same kind on
 * that transform, so two never write the same value. The camera methods share m_SaveRot:
 * PlayAnimation_1 and PlayAnimation_3 store it, and PlayAnimation_2 returns to it, so it belongs
 * after PlayAnimation_1. ShowAni needs AddShowGO before PlayShow.
 */
#include "setpieces/guide_anims.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/log.h"
#include "tween/transform_tweens.h"

using engine::Handle;
using engine::Quaternion;
using engine::Vector3;

namespace {

void ReadAniData(const engine::FieldValues& read, GuideBattleAniData_1& out) {
  read.Read("_duration", out._duration);
  read.Read("_delayTime", out._delayTime);
  read.Read("_cure", out._cure);
  read.Read("_offsetPos", out._offsetPos);
  read.Read("_offsetScale", out._offsetScale);
}

void ReadAniData(const engine::FieldValues& read, AniData& out) {
  read.Read("_duration", out._duration);
  read.Read("_delayTime", out._delayTime);
  read.Read("_cure", out._cure);
  read.Read("v3", out.v3);
}

// One handle per pointer in the same order, so a null still holds its place in the stagger.
std::vector<Handle<engine::Object>> Handles(const std::vector<engine::Object*>& objects) {
  return {objects.begin(), objects.end()};
}

// Plays the state on the object's own animator; an object without one, or a
// missing object, is skipped.
void PlayOn(const Handle<engine::Object>& object, const char* state) {
  // A handle can still lead to an object that is already being destroyed, hence the second test.
  if (!object || object->IsDestroying()) return;
  if (auto* animator = object->GetComponent<engine::Animator>()) animator->Play(state, 0, 0);
}

}  // namespace

// ---- GuideBattleAnim ----

void GuideBattleAnim::PlayUnitBoarding() {
  // Copied, so that changing the settings while units wait does not alter a boarding already
  // queued.
  const GuideBattleAniData_1 data = BoardingAniData;
  for (std::size_t i = 0; i < Unit_Gos.size(); ++i) {
    const Handle<engine::Object> unit = Unit_Gos[i];
    if (!unit) continue;
    // Units are reset at once, not when their turn comes, so all of them wait at the parent's
    // origin at full size.
    unit->GetTransform().SetLocalPosition(Vector3::Zero());
    unit->GetTransform().SetLocalScale(Vector3::One());
    // With a delay of 0.5 s, the third unit (i = 2) starts at 3 × 0.2 + 0.5 = 1.1 s.
    const double at = static_cast<double>(i + 1) * 0.2 + data._delayTime;
    timeline_.After(at, [this, unit, data] {
      if (!unit || unit->IsDestroying()) return;
      engine::Transform& t = unit->GetTransform();
      tween::Manager& tweens = tween::Manager::Default();
      const tween::EaseFunction ease = setpieces::CurveEase(data._cure);
      tweens.KillKind(tween::TargetOf(t), tween::Kind(tween::TweenKind::Move));
      tweens.KillKind(tween::TargetOf(t), tween::Kind(tween::TweenKind::Scale));
      // The target is an absolute local position; it acts as an offset only because the unit was
      // reset to zero above. The scale target is likewise a final scale.
      timeline_.Track(tween::MoveTo(t, data._offsetPos, data._duration, tween::Space::Local, tweens).SetEase(ease));
      timeline_.Track(tween::ScaleTo(t, data._offsetScale, data._duration, tweens).SetEase(ease));
    });
  }
}

void GuideBattleAnim::PlayCarShake() {
  if (!Unit_Car) return;
  engine::Transform& car = Unit_Car->GetTransform();
  tween::Manager& tweens = tween::Manager::Default();
  tweens.KillKind(tween::TargetOf(car), tween::Kind(tween::TweenKind::Scale));
  const Handle<engine::Transform> handle(&car);
  const tween::EaseFunction back = setpieces::CurveEase(CarShakeAniData._cure);
  // The car scales to _offsetScale in 0.2 s and back to one in another 0.2 s, with the curve
  // shaping only the way back. The curve is captured by value, and the handle is tested because
  // the car may be gone by the second half.
  tween::ScaleTo(car, CarShakeAniData._offsetScale, 0.2f, tweens).OnComplete([handle, back] {
    if (handle) tween::ScaleTo(*handle, Vector3::One(), 0.2f).SetEase(back);
  });
}

void GuideBattleAnim::ApplyFields(const nlohmann::json& fields) {
  engine::FieldValues read(*this, fields);
  // The Raw test separates an absent field, which keeps the current list, from a present one,
  // which replaces it.
  if (read.Raw("Unit_Gos")) Unit_Gos = Handles(read.References("Unit_Gos"));
  if (read.Raw("Unit_Car")) Unit_Car = read.Reference("Unit_Car");
  if (const nlohmann::json* v = read.Raw("BoardingAniData")) ReadAniData(read.Nested(*v), BoardingAniData);
  if (const nlohmann::json* v = read.Raw("CarShakeAniData")) ReadAniData(read.Nested(*v), CarShakeAniData);
}

// ---- GuideBattleSpring ----

void GuideBattleSpring::OnStart() {
  for (engine::Transform* child : GetTransform().Children()) PlayOn(&child->GetObject(), "Walk");
}

void GuideBattleSpring::PlayDeadAnim() {
  for (std::size_t k = 1; k <= unit_spring.size(); ++k) {
    const Handle<engine::Object> unit = unit_spring[k - 1];
    // With three dying units these fall at 0.2, 0.4 and 0.6 s, and the attacks below start at 1.2
    // s, then 1.5 s.
    timeline_.After(static_cast<double>(k) * 0.2, [unit] { PlayOn(unit, "Dead"); });
  }
  const std::size_t n = unit_spring.size();
  for (std::size_t j = 1; j <= unit_run.size(); ++j) {
    const Handle<engine::Object> unit = unit_run[j - 1];
    timeline_.After(static_cast<double>(n + j) * 0.3, [unit] { PlayOn(unit, "Attack"); });
  }
}

// ---- GuideCameraAnim ----

void GuideCameraAnim::OnStart() {
  // The first camera's starting angle is the one all cameras later return to; without a first
  // camera the preset value stays.
  if (!Cameras.empty() && Cameras.front()) m_DefaultFov = Cameras.front()->fieldOfView;
}

void GuideCameraAnim::OnDestroy() {
  tween::Manager::Default().Kill(tween::TargetOf(GetTransform()));
  // Zoom tweens are targeted at the cameras' transforms, not the rig's, so the call above does not
  // reach them; the timeline does, because they were tracked.
  timeline_.KillTweens();
}

void GuideCameraAnim::FieldOfViewTo(float degrees, float duration, tween::Ease ease) {
  tween::Manager& tweens = tween::Manager::Default();
  for (const Handle<engine::Camera>& camera : Cameras) {
    if (!camera) continue;
    tweens.KillKind(tween::TargetOf(camera->GetTransform()), tween::Kind(tween::TweenKind::FieldOfView));
    timeline_.Track(tween::FieldOfViewTo(*camera, degrees, duration, tweens).SetEase(ease));
  }
}

// A turn of the rig ends the one it is making, a look-at or a rotation.
void GuideCameraAnim::EndTurns() {
  tween::Manager& tweens = tween::Manager::Default();
  // Rotate and look-at are separate kinds that both write the rig's rotation, so both must end
  // before a new turn starts.
  tweens.KillKind(tween::TargetOf(GetTransform()), tween::Kind(tween::TweenKind::Rotate));
  tweens.KillKind(tween::TargetOf(GetTransform()), tween::Kind(tween::TweenKind::LookAt));
}

tween::Tweener GuideCameraAnim::RotationTo(Quaternion rotation, float duration, tween::Ease ease) {
  EndTurns();
  return timeline_.Track(tween::RotateTo(GetTransform(), rotation, duration).SetEase(ease));
}

tween::Tweener GuideCameraAnim::LookAt(Vector3 target, float duration, tween::Ease ease) {
  EndTurns();
  return timeline_.Track(tween::LookAtTo(GetTransform(), target, duration).SetEase(ease));
}

void GuideCameraAnim::PlayAnimation_1(Vector3 target) {
  // Must come before LookAt below turns the rig, or the original rotation would be lost.
  m_SaveRot = GetTransform().Rotation();
  for (const Handle<engine::Camera>& camera : Cameras) {
    if (camera) camera->fieldOfView = 27;
  }
  GetTransform().LookAt(target);
  // The view snaps to 27 degrees and the target first, then narrows to 25 over 0.3 s. The look-at
  // tween keeps the rig on the target for the same time and ends any older turn.
  FieldOfViewTo(25, 0.3f, tween::Ease::Linear);
  LookAt(target, 0.3f, tween::Ease::Linear);
}

void GuideCameraAnim::PlayAnimation_2() {
  // The zoom returns in 0.5 s but the turn takes 2.5 s, so the view is wide again well before the
  // rig is back.
  FieldOfViewTo(m_DefaultFov, 0.5f, tween::Ease::OutQuad);
  RotationTo(m_SaveRot, 2.5f, tween::Ease::OutQuad);
}

void GuideCameraAnim::PlayAnimation_3(Vector3 target) {
  // Saved at the call, not after the 0.65 s wait. The look then takes 0.2 s and the return 0.5 s,
  // so the whole move lasts about 1.35 s.
  m_SaveRot = GetTransform().Rotation();
  timeline_.After(0.65, [this, target] {
    FieldOfViewTo(20, 0.1f, tween::Ease::Linear);
    const Handle<GuideCameraAnim> self(this);
    // The return is chained to the look-at, the longer of the two tweens, so the 0.1 s zoom has
    // had time to finish.
    LookAt(target, 0.2f, tween::Ease::Linear).OnComplete([self] {
      if (!self || self->IsDestroying()) return;
      self->FieldOfViewTo(self->m_DefaultFov, 0.5f, tween::Ease::InExpo);
      self->RotationTo(self->m_SaveRot, 0.5f, tween::Ease::InExpo);
    });
  });
}

void GuideCameraAnim::ApplyFields(const nlohmann::json& fields) {
  engine::FieldValues(*this, fields).Read("Cameras", Cameras);
}

// ---- ShowAni ----

std::optional<float> ParseDelay(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  float value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // Requiring the parse to stop at the end refuses trailing text: " 0.35 " gives 0.35, but "0.5s"
  // gives nothing. The finite test is needed because from_chars accepts "inf" and "nan".
  if (error != std::errc() || stop != end || begin == end || !std::isfinite(value)) return std::nullopt;
  return value;
}

void ShowAni::OnAwake() {
  // The later end of the two tweens: 0.1 + 0.4 for the position and 0.2 + 0.5 for the scale give
  // 0.7 s. The objects' own delay offsets are not included.
  _aniTime = std::max(_offsetPosAni._delayTime + _offsetPosAni._duration, _scaleAni._delayTime + _scaleAni._duration);
}

void ShowAni::AddShowGO(const std::vector<std::pair<engine::Object*, std::string>>& pairs) {
  // Each call replaces the previous list rather than extending it.
  _showData.clear();
  for (const auto& [object, text] : pairs) {
    std::optional<float> delay = ParseDelay(text);
    if (!delay) {
      engine::Log::Warning("===-ShowAni on \"" + GetObject().Name() + "\": the delay \"" + text +
                           "\" is not a number; 0 is taken");
    }
    _showData.push_back({object, delay.value_or(0)});
  }
}

void ShowAni::PlayShow() {
  const AniData position = _offsetPosAni, scale = _scaleAni;
  for (const ShowAniData& show : _showData) {
    const Handle<engine::Object> object = show._go;
    if (!object) continue;
    // Hides the object until its scale step, so a position step that comes earlier moves it
    // unseen.
    object->GetTransform().SetLocalScale(Vector3::Zero());
    timeline_.After(position._delayTime + show._delayOffset, [this, object, position] {
      if (!object || object->IsDestroying()) return;
      engine::Transform& t = object->GetTransform();
      tween::Manager& tweens = tween::Manager::Default();
      tweens.KillKind(tween::TargetOf(t), tween::Kind(tween::TweenKind::Move));
      const Handle<engine::Transform> handle(&t);
      // This tween is built by hand to start from a fixed point, v3, and end at local zero. Its
      // target and kind therefore have to be set here, or the KillKind above could not find it on
      // a replay; the alive check ties it to the transform.
      timeline_.Track(tweens
                          .FromTo<Vector3>(position.v3, Vector3::Zero(), position._duration,
                                           [handle](const Vector3& p) {
                                             if (handle) handle->SetLocalPosition(p);
                                           })
                          .SetTarget(tween::TargetOf(t))
                          .SetKind(tween::Kind(tween::TweenKind::Move))
                          .SetAliveCheck([handle] { return static_cast<bool>(handle); })
                          .SetEase(setpieces::CurveEase(position._cure)));
    });
    timeline_.After(scale._delayTime + show._delayOffset, [this, object, scale] {
      if (!object || object->IsDestroying()) return;
      engine::Transform& t = object->GetTransform();
      tween::Manager& tweens = tween::Manager::Default();
      tweens.KillKind(tween::TargetOf(t), tween::Kind(tween::TweenKind::Scale));
      // Sets the starting scale, replacing the zero that hid the object, before the tween grows or
      // shrinks it to one.
      t.SetLocalScale(scale.v3);
      timeline_.Track(
          tween::ScaleTo(t, Vector3::One(), scale._duration, tweens).SetEase(setpieces::CurveEase(scale._cure)));
    });
  }
}

void ShowAni::ApplyFields(const nlohmann::json& fields) {
  engine::FieldValues read(*this, fields);
  if (const nlohmann::json* v = read.Raw("_offsetPosAni")) ReadAniData(read.Nested(*v), _offsetPosAni);
  if (const nlohmann::json* v = read.Raw("_scaleAni")) ReadAniData(read.Nested(*v), _scaleAni);
  // Recomputes _aniTime, which depends on the delays and durations just read.
  OnAwake();
}

void RegisterGuideComponents() {
  engine::ComponentClasses::Register<GuideBattleAnim>("GuideBattleAnim");
  engine::ComponentClasses::Register<GuideBattleSpring>("GuideBattleSpring");
  engine::ComponentClasses::Register<GuideCameraAnim>("GuideCameraAnim");
  engine::ComponentClasses::Register<ShowAni>("ShowAni");
}
