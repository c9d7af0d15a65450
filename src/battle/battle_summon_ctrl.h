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
  void OnUpdate(float deltaTime);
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
