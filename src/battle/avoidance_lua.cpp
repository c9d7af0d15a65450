// Avoidance as the scripts use it: a component whose agent list they fill.

#include <vector>

#include "battle/avoidance.h"
#include "battle/battle_lua.h"
#include "lua/binding.h"

// Component's class must already be registered, because Avoidance inherits from it;
// RegisterBattleLua sees to that order.
void RegisterAvoidanceLua(lua::State& state) {
  using NavMeshAvoidance::Avoidance;
  // Reading agents gives a copy of the list, so editing the result does not change the component;
  // assign it back or use AddAgent. The squared distance has no setter because it follows
  // maxAvoidanceDistance.
  lua::ClassBuilder<Avoidance>(state, "Avoidance")
      .Inherits<engine::Component>()
      .Property(
          "agents", [](const Avoidance& a) { return a.agents; },
          [](Avoidance& a, std::vector<Avoidance::Agent> agents) { a.agents = std::move(agents); })
      .Property("maxAvoidanceDistance", &Avoidance::MaxAvoidanceDistance, &Avoidance::SetMaxAvoidanceDistance)
      .Property("sqrMaxAvoidanceDistance", &Avoidance::SqrMaxAvoidanceDistance)
      .Field("showDebugGizmos", &Avoidance::showDebugGizmos)
      .Method("AddAgent", &Avoidance::AddAgent)
      .Method("RemoveAgent", &Avoidance::RemoveAgent)
      .Method("ClearAgent", &Avoidance::ClearAgent);
}
