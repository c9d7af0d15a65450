#pragma once

// The motion of one summon: its carrier flies each segment of a curve over
// OverTime seconds of battle time. Straight segments run from V0 to V1;
// curved ones are quadratic Beziers from V0 over the bend V1 to V2. Whether a
// segment is curved is its own flag, so an arc that ends at the world origin
// still ends there. Main thread only.

#include <vector>

#include "engine/math.h"
#include "engine/tracked.h"
#include "engine/transform.h"

struct TargetVector {
  engine::Vector3 V0;
  engine::Vector3 V1;
  engine::Vector3 V2;
  bool curved = false;
};

// The space of a parent object that has no parent of its own, read once per
// frame so that the carriers under it are moved by local writes instead of
// each walking up to it again. The same arithmetic as the transform's own
// world-to-local conversion, so positions are identical either way.
struct CarrierSpace {
  const engine::Transform* parent = nullptr;  // null: no shortcut this frame
  engine::Vector3 origin;
  engine::Quaternion rotation = engine::Quaternion::Identity();
  engine::Quaternion inverseRotation = engine::Quaternion::Identity();
  engine::Vector3 scale = engine::Vector3::One();
  // A parent that is neither turned nor scaled (the usual effect root) needs
  // only the offset; these give exactly what the full arithmetic would.
  bool turned = false;
  bool scaled = false;

  static CarrierSpace Of(const engine::Transform* parent);
  engine::Vector3 ToLocal(engine::Vector3 world) const;
  engine::Vector3 ToWorld(engine::Vector3 local) const;
};

class BattleSummonCtrl {
 public:
  static engine::Vector3 Bezier(const TargetVector& segment, float t);

  // The segments of the creation kinds (positions in world space).
  // Straight along a facing (degrees from +Z towards +X) for speed x time.
  static TargetVector MoveBy(engine::Vector3 start, float deg, float speed, float time);
  static TargetVector Straight(engine::Vector3 start, engine::Vector3 end);
  // An arc whose bend is raised by `radian` (a height in world units) above
  // the start, midway between the two ends.
  static TargetVector Arc(engine::Vector3 start, engine::Vector3 end, float radian);
  // An arc whose bend is thrown back from the start, away from the target,
  // by |start - end| x radianScale, turned by offsetAngle about the vertical;
  // radianScale <= 0 gives the plain arc.
  static TargetVector Missile(engine::Vector3 start, engine::Vector3 end, float radian, float radianScale,
                              float offsetAngle);

  // One step of deltaTime seconds. The first call after creation only arms
  // the controller. A segment of OverTime <= 0 completes on the first
  // counted step, at its end point.
  void OnUpdate(float deltaTime) { OnUpdate(deltaTime, CarrierSpace{}); }
  // The same, with carriers under space.parent moved through that space.
  void OnUpdate(float deltaTime, const CarrierSpace& space);
  void Clear();

  std::vector<TargetVector> TVector;
  engine::Handle<engine::Transform> Target;
  float OverTime = 0;
  bool Over = false;
  bool Init = true;
  bool LookAt = false;
  int m_CurIndex = 0;
  float m_CurTime = 0;
};
