/*
 * Computes the curve segments a summon flies along and moves its carrier over them, one step per
 * call. The builders only work out control points in world space. OnUpdate evaluates the current
 * entry of TVector, turns the carrier if asked, moves it, and goes on to the next entry until Over
 * is set. A CarrierSpace read beforehand lets that step write local values for carriers directly
 * under its parent; other carriers go through the world setters.
 */
#include "battle/battle_summon_ctrl.h"

#include <algorithm>
#include <cmath>

using engine::Quaternion;
using engine::Vector3;

namespace {
constexpr float kPerDegreeRad = 0.017453292f;

float SafeDivide(float value, float by) { return std::fabs(by) < 1e-12f ? 0.0f : value / by; }
}  // namespace

CarrierSpace CarrierSpace::Of(const engine::Transform* parent) {
  // For a parent at the top of the hierarchy, local values are world values, so they can be read
  // directly. Otherwise the default space is returned, and its null parent makes OnUpdate use the
  // world setters.
  if (parent == nullptr || parent->Parent() != nullptr) return {};
  const Quaternion r = parent->LocalRotation();
  const Vector3 s = parent->LocalScale();
  return {parent,
          parent->LocalPosition(),
          r,
          r.Inverse(),
          s,
          !(r.x == 0 && r.y == 0 && r.z == 0 && r.w == 1),
          !(s.x == 1 && s.y == 1 && s.z == 1)};
}

Vector3 CarrierSpace::ToLocal(Vector3 world) const {
  // Undoes ToWorld in reverse order: offset, turn, scale. With origin x 10, no turn and scale 2,
  // world x 14 becomes local x 2.
  Vector3 v = world - origin;
  if (turned) v = inverseRotation * v;
  if (!scaled) return v;
  return {SafeDivide(v.x, scale.x), SafeDivide(v.y, scale.y), SafeDivide(v.z, scale.z)};
}

Vector3 CarrierSpace::ToWorld(Vector3 local) const {
  if (scaled) local = Vector3::Scale(scale, local);
  return origin + (turned ? rotation * local : local);
}

Vector3 BattleSummonCtrl::Bezier(const TargetVector& s, float t) {
  const float u = 1 - t;
  if (!s.curved) return s.V0 * u + s.V1 * t;
  // At t = 0.5 the weights are 1/4, 1/2 and 1/4, so a bend at height 4 between ends at height 0
  // lifts the path only to 2.
  return (s.V0 * u + s.V1 * t) * u + (s.V1 * u + s.V2 * t) * t;
}

TargetVector BattleSummonCtrl::MoveBy(Vector3 start, float deg, float speed, float time) {
  const Vector3 forward{std::sin(deg * kPerDegreeRad), 0, std::cos(deg * kPerDegreeRad)};
  return Straight(start, start + forward * (speed * time));
}

TargetVector BattleSummonCtrl::Straight(Vector3 start, Vector3 end) { return {start, end, Vector3::Zero(), false}; }

TargetVector BattleSummonCtrl::Arc(Vector3 start, Vector3 end, float radian) {
  const Vector3 bend{(start.x + end.x) * 0.5f, start.y + radian, (start.z + end.z) * 0.5f};
  return {start, bend, end, true};
}

TargetVector BattleSummonCtrl::Missile(Vector3 start, Vector3 end, float radian, float radianScale, float offsetAngle) {
  if (!(radianScale > 0)) return Arc(start, end, radian);
  // From (0,0,0) to (10,0,0) with scale 0.5 and no offset angle, back is (-1,0,0) and the bend
  // lies at x = -5, raised by radian.
  const Vector3 back = engine::RotateAboutY((start - end).Normalized(), offsetAngle);
  const Vector3 q = start + back * (Vector3::Distance(start, end) * radianScale);
  return {start, {q.x, start.y + radian, q.z}, end, true};
}

void BattleSummonCtrl::OnUpdate(float deltaTime, const CarrierSpace& space) {
  if (Init) {
    Init = false;
    return;
  }
  if (Over) return;
  engine::Transform* target = Target.Get();
  if (target == nullptr || m_CurIndex >= static_cast<int>(TVector.size())) {
    Over = true;  // its carrier is gone: nothing left to move
    return;
  }
  m_CurTime += deltaTime;
  // No division by a zero or negative duration: such a segment is done at once.
  float t = OverTime > 0 ? std::min(m_CurTime / OverTime, 1.0f) : 1.0f;
  if (std::isnan(t)) t = 0;
  const Vector3 p = Bezier(TVector[m_CurIndex], t);
  const bool inSpace = space.parent != nullptr && target->Parent() == space.parent;
  if (LookAt) {
    // Read before the move below, so the heading runs from the old place to the new one. A step
    // too short to give a direction keeps the present facing.
    const Vector3 from = inSpace ? space.ToWorld(target->LocalPosition()) : target->Position();
    const Vector3 heading = p - from;
    if (heading.Length() > 1e-5f) {
      const Quaternion facing = Quaternion::LookRotation(heading);
      if (inSpace) {
        target->SetLocalRotation(space.turned ? space.inverseRotation * facing : facing);
      } else {
        target->SetRotation(facing);
      }
    }
  }
  if (inSpace) {
    target->SetLocalPosition(space.ToLocal(p));
  } else {
    target->SetPosition(p);
  }
  if (t >= 1) {
    ++m_CurIndex;
    if (m_CurIndex >= static_cast<int>(TVector.size())) {
      Over = true;
    } else {
      m_CurTime = 0;  // time beyond the end of a segment is dropped
    }
  }
}

void BattleSummonCtrl::Clear() {
  TVector.clear();
  Target = nullptr;
  LookAt = false;
  OverTime = 0;
  Over = false;
  Init = true;
  m_CurIndex = 0;
  m_CurTime = 0;
}
