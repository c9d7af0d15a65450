#pragma once

// A navigation agent: what walks an object over the ground. The stand-in has
// no navigation mesh; the agent's position is its object's transform, Move
// shifts it by a world offset at once, and the destination is kept for
// whoever steers it (and shown in debug views).

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class NavMeshAgent final : public Component {
 public:
  Vector3 Position() const;
  // Moves the agent by `offset` in world space.
  void Move(Vector3 offset);
  Vector3 Destination() const { return destination_; }
  void SetDestination(Vector3 destination) { destination_ = destination; }
  float Speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }

  void ApplyFields(const nlohmann::json& fields) override;

 private:
  Vector3 destination_;
  float speed_ = 3.5f;
};

}  // namespace engine
