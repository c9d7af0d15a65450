/*
 * Uses the object's transform as the agent's only position, so Move shifts the object directly,
 * with no limit from speed_ and no regard to destination_.
 */
#include "engine/nav_mesh_agent.h"

#include "engine/field_values.h"
#include "engine/transform.h"

namespace engine {

Vector3 NavMeshAgent::Position() const { return GetTransform().Position(); }

void NavMeshAgent::Move(Vector3 offset) {
  Transform& t = GetTransform();
  t.SetPosition(t.Position() + offset);
}

void NavMeshAgent::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const FieldValues values(*this, fields);
  values.Read("speed", speed_);
  values.Read("destination", destination_);
}

}  // namespace engine
