#pragma once

// Keeps the navigation agents of a battle from walking through each other:
// every frame each listed agent slides away from the agents within
// maxAvoidanceDistance, at one world unit per second of game time, in the
// horizontal plane. Agents are moved one after another, so later ones see
// the earlier ones' new places. The scripts manage the list; agents destroyed
// while listed are skipped and dropped. Main thread only.

#include <vector>

#include "engine/component.h"
#include "engine/nav_mesh_agent.h"
#include "engine/tracked.h"

namespace NavMeshAvoidance {

class Avoidance final : public engine::Component {
 public:
  using Agent = engine::Handle<engine::NavMeshAgent>;

  void AddAgent(Agent agent) { agents.push_back(agent); }
  // Removes the first occurrence.
  void RemoveAgent(Agent agent);
  void ClearAgent() { agents.clear(); }

  float MaxAvoidanceDistance() const { return maxAvoidanceDistance; }
  // The square used by the step follows every change.
  void SetMaxAvoidanceDistance(float distance);
  float SqrMaxAvoidanceDistance() const { return sqrMaxAvoidanceDistance; }

  // One step of dt seconds (the frame does this with the scaled frame time).
  void Step(float dt);

  void ApplyFields(const nlohmann::json& fields) override;

  std::vector<Agent> agents;
  bool showDebugGizmos = true;

 protected:
  void OnUpdate() override;

 private:
  float maxAvoidanceDistance = 3;
  float sqrMaxAvoidanceDistance = 9;
};

}  // namespace NavMeshAvoidance

// Makes Avoidance addable to objects by its class name.
void RegisterAvoidanceComponent();
