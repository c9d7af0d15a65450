/*
 * Pushes crowded agents apart in the horizontal plane. Each frame hands its time to Step, which
 * drops dead handles, sums a weighted push from the neighbours in reach and moves the agents in
 * list order. The reach test uses a stored square, so distance changes go through
 * SetMaxAvoidanceDistance.
 */
#include "battle/avoidance.h"

#include <algorithm>
#include <cmath>

#include "engine/debug_draw.h"
#include "engine/engine.h"
#include "engine/field_values.h"

namespace NavMeshAvoidance {

using engine::Vector3;

void Avoidance::RemoveAgent(Agent agent) {
  auto it = std::find(agents.begin(), agents.end(), agent);
  if (it != agents.end()) agents.erase(it);
}

void Avoidance::SetMaxAvoidanceDistance(float distance) {
  maxAvoidanceDistance = distance;
  sqrMaxAvoidanceDistance = distance * distance;
}

void Avoidance::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const engine::FieldValues values(*this, fields);
  // Goes through the setter so that the square is recomputed along with the distance.
  float distance = maxAvoidanceDistance;
  values.Read("maxAvoidanceDistance", distance);
  SetMaxAvoidanceDistance(distance);
  values.Read("showDebugGizmos", showDebugGizmos);
}

void Avoidance::OnUpdate() { Step(GetEngine().GetTime().DeltaTime()); }

void Avoidance::Step(float dt) {
  // Reading a destroyed agent would touch a dead object: drop them first.
  std::erase_if(agents, [](const Agent& a) { return !a; });
  // With no reach (0, negative or NaN) nobody is crowded.
  if (agents.empty() || !(sqrMaxAvoidanceDistance > 0)) return;
  engine::DebugDraw& draw = GetEngine().GetDebugDraw();
  for (const Agent& agent : agents) {
    const Vector3 p = agent->Position();
    Vector3 push;
    // The agent meets itself here too, but its zero difference adds nothing.
    for (const Agent& other : agents) {
      Vector3 diff = p - other->Position();
      const float s = diff.x * diff.x + diff.y * diff.y + diff.z * diff.z;
      if (s / sqrMaxAvoidanceDistance > 1) continue;
      // Height counts for the reach test above, not for the push.
      diff.y = 0;
      // The weight falls to 0 at the edge: with reach 3, a neighbour 1 unit away on the level adds
      // length 1 * 8/9, one 2 away 2 * 5/9.
      push += diff * (1 - s / sqrMaxAvoidanceDistance);
    }
    if (showDebugGizmos) {
      draw.DrawRay(p, push, {0, 1, 0, 1});
      const Vector3 goal = agent->Destination();
      draw.DrawLine(goal, goal + Vector3::Up(), {0, 1, 0, 1});
    }
    // Normalizing keeps just the direction of the sum.
    agent->Move(push.Normalized() * dt);
  }
}

}  // namespace NavMeshAvoidance

void RegisterAvoidanceComponent() { engine::ComponentClasses::Register<NavMeshAvoidance::Avoidance>("Avoidance"); }
