/*
 * Places a few agents at chosen points, runs the avoidance component and checks where the agents
 * end up. The fixture registers an agent as it creates it, so the order of Agent calls is the
 * order in the component's list. That order matters, because a step moves agents one after another
 * and a later one sees where an earlier one went. Calling Step directly fixes the time exactly;
 * the last test lets engine frames drive it instead.
 */
#include "battle/avoidance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/math.h"
#include "engine/nav_mesh_agent.h"
#include "platform/engine/engine_fixture.h"

namespace {

using engine::NavMeshAgent;
using engine::Vector3;
using NavMeshAvoidance::Avoidance;

class AvoidanceTest : public enginetest::EngineTest {
 protected:
  AvoidanceTest() : avoidance(*E().CreateObject("Battle")->AddComponent<Avoidance>()) {}
  NavMeshAgent* Agent(Vector3 at) {
    engine::Object* o = E().CreateObject("Agent" + std::to_string(++count));
    o->GetTransform().SetPosition(at);
    NavMeshAgent* agent = o->AddComponent<NavMeshAgent>();
    avoidance.AddAgent(agent);
    return agent;
  }
  Avoidance& avoidance;
  int count = 0;
};

TEST_F(AvoidanceTest, CrowdedAgentsSlideApartAtOneUnitPerSecondInTheHorizontalPlane) {
  NavMeshAgent* a = Agent({0, 0, 0});
  NavMeshAgent* b = Agent({1, 0.5f, 0});  // a height difference pushes nobody up or down
  NavMeshAgent* far = Agent({10, 0, 0});
  // At one unit per second, 0.1 s moves each crowded agent 0.1 along x: a from 0 to -0.1 and b
  // from 1 to 1.1.
  avoidance.Step(0.1f);
  EXPECT_TRUE(engine::Near(a->Position(), {-0.1f, 0, 0}));
  EXPECT_TRUE(engine::Near(b->Position(), {1.1f, 0.5f, 0}));
  EXPECT_TRUE(engine::Near(far->Position(), {10, 0, 0}));
}

TEST_F(AvoidanceTest, AgentsOutOfReachOrOnOneSpotStay) {
  NavMeshAgent* a = Agent({0, 0, 0});
  NavMeshAgent* b = Agent({4, 0, 0});
  // c and d share a point, so there is no direction to push in; normalising a zero difference
  // could give NaN, which the loop below looks for.
  NavMeshAgent* c = Agent({20, 0, 20});
  NavMeshAgent* d = Agent({20, 0, 20});
  avoidance.Step(0.5f);
  for (NavMeshAgent* agent : {a, b, c, d}) {
    const Vector3 p = agent->Position();
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
  }
  EXPECT_EQ(a->Position(), (Vector3{0, 0, 0}));
  EXPECT_EQ(b->Position(), (Vector3{4, 0, 0}));
  EXPECT_EQ(c->Position(), (Vector3{20, 0, 20}));
  EXPECT_EQ(d->Position(), (Vector3{20, 0, 20}));
}

TEST_F(AvoidanceTest, AChangedDistanceTakesEffectAndZeroPushesNobody) {
  NavMeshAgent* a = Agent({0, 0, 0});
  NavMeshAgent* b = Agent({0, 0, 4});
  avoidance.SetMaxAvoidanceDistance(5);
  EXPECT_FLOAT_EQ(avoidance.SqrMaxAvoidanceDistance(), 25);
  // The agents are 4 apart with a reach of 5, so a moves one unit in one second, to z = -1. That
  // makes the distance exactly 5 before b's turn.
  avoidance.Step(1);
  EXPECT_TRUE(engine::Near(a->Position(), {0, 0, -1}));
  // b sees a where a went: exactly at the edge of the reach, a push of zero.
  EXPECT_TRUE(engine::Near(b->Position(), {0, 0, 4}));

  avoidance.SetMaxAvoidanceDistance(0);
  avoidance.Step(1);
  EXPECT_TRUE(engine::Near(a->Position(), {0, 0, -1}));
  EXPECT_TRUE(engine::Near(b->Position(), {0, 0, 4}));
}

TEST_F(AvoidanceTest, DestroyedAgentsAreSkippedAndDropped) {
  NavMeshAgent* a = Agent({0, 0, 0});
  NavMeshAgent* gone = Agent({1, 0, 0});
  NavMeshAgent* c = Agent({0, 0, 10});
  gone->GetObject().Destroy();
  E().Step();  // destruction happens at the end of the frame; this frame steps too
  // Read after the frame, since `gone` may still have pushed a during it.
  const Vector3 before = a->Position();
  avoidance.Step(0.25f);
  EXPECT_EQ(a->Position(), before) << "nothing near a is left";
  EXPECT_EQ(c->Position(), (Vector3{0, 0, 10}));
  // Nobody called RemoveAgent: the component dropped the destroyed agent from its list by itself.
  EXPECT_EQ(avoidance.agents.size(), 2u);
}

TEST_F(AvoidanceTest, RemoveTakesTheFirstOccurrenceAndTheFrameSteps) {
  NavMeshAgent* a = Agent({0, 0, 0});
  // Agent() has already added a, so the list now holds it twice, and removing one occurrence must
  // leave one.
  avoidance.AddAgent(a);
  avoidance.RemoveAgent(a);
  ASSERT_EQ(avoidance.agents.size(), 1u);
  NavMeshAgent* b = Agent({0, 0, 1});
  StepFrames(3);
  // Only the direction is checked, because the distance depends on the frame time.
  EXPECT_LT(a->Position().z, 0) << "the frame ran a step with its scaled time";
  EXPECT_GT(b->Position().z, 1);
  avoidance.ClearAgent();
  EXPECT_TRUE(avoidance.agents.empty());
}

}  // namespace
