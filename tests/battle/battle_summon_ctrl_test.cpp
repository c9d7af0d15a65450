// The motion of a summon's carrier, stepped the way the battle steps it:
// the first update arms, later ones advance by the battle's step.

#include "battle/battle_summon_ctrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "battle/battle_pause_ctrl.h"
#include "engine/math.h"
#include "platform/engine/engine_fixture.h"

namespace {

using engine::Vector3;

class BattleSummonCtrlTest : public enginetest::EngineTest {
 protected:
  BattleSummonCtrlTest() : carrier(E().CreateObject("Carrier")->GetTransform()) {}
  void Start(const TargetVector& segment, float time, bool lookAt = false) {
    ctrl.Clear();
    ctrl.Target = &carrier;
    ctrl.OverTime = time;
    ctrl.LookAt = lookAt;
    ctrl.TVector.push_back(segment);
    carrier.SetPosition(segment.V0);
    ctrl.OnUpdate(0.25f);  // arms only
  }
  engine::Transform& carrier;
  BattleSummonCtrl ctrl;
};

void ExpectNear(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4) << "x";
  EXPECT_NEAR(actual.y, expected.y, 1e-4) << "y";
  EXPECT_NEAR(actual.z, expected.z, 1e-4) << "z";
}

TEST_F(BattleSummonCtrlTest, EachKindOfCurvePassesItsPointsAndStopsAtItsEnd) {
  struct Case {
    const char* name;
    TargetVector segment;
    Vector3 quarter, half, end;
  };
  const Vector3 a{0, 0, 0}, e{10, 0, 0};
  const Case cases[] = {
      // Facing 90 from (1, 0, 0), speed 5 for 2 s: to (11, 0, 0).
      {"move by", BattleSummonCtrl::MoveBy({1, 0, 0}, 90, 5, 2), {3.5f, 0, 0}, {6, 0, 0}, {11, 0, 0}},
      {"straight", BattleSummonCtrl::Straight(a, {4, 8, -4}), {1, 2, -1}, {2, 4, -2}, {4, 8, -4}},
      // Bend at (5, 4, 0): half way at (5, 2, 0).
      {"arc", BattleSummonCtrl::Arc(a, e, 4), {2.5f, 1.5f, 0}, {5, 2, 0}, e},
      // Bend thrown sideways to (0, 2, 5).
      {"missile", BattleSummonCtrl::Missile(a, e, 2, 0.5f, 90), {0.625f, 0.75f, 1.875f}, {2.5f, 1, 2.5f}, e},
      {"missile without scale", BattleSummonCtrl::Missile(a, e, 2, 0, 90), {2.5f, 0.75f, 0}, {5, 1, 0}, e},
      // An arc that ends at the world origin still ends there.
      {"arc to the origin", BattleSummonCtrl::Arc(e, a, 4), {7.5f, 1.5f, 0}, {5, 2, 0}, a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.segment, 1);
    ExpectNear(carrier.Position(), c.segment.V0);
    ctrl.OnUpdate(0.25f);
    ExpectNear(carrier.Position(), c.quarter);
    ctrl.OnUpdate(0.25f);
    ExpectNear(carrier.Position(), c.half);
    ctrl.OnUpdate(0.25f);
    EXPECT_FALSE(ctrl.Over);
    ctrl.OnUpdate(0.25f);
    ExpectNear(carrier.Position(), c.end);
    EXPECT_TRUE(ctrl.Over);
    ctrl.OnUpdate(0.25f);  // after the end it rests
    ExpectNear(carrier.Position(), c.end);
  }
}

TEST_F(BattleSummonCtrlTest, TheMissilesBendLiesWhereItsAngleThrowsIt) {
  EXPECT_EQ(BattleSummonCtrl::Missile({0, 0, 0}, {10, 0, 0}, 2, 0.5f, 90).curved, true);
  ExpectNear(BattleSummonCtrl::Missile({0, 0, 0}, {10, 0, 0}, 2, 0.5f, 90).V1, {0, 2, 5});
  ExpectNear(BattleSummonCtrl::Missile({0, 0, 0}, {10, 0, 0}, 2, 0.5f, 0).V1, {-5, 2, 0});
  ExpectNear(BattleSummonCtrl::Missile({0, 0, 0}, {10, 0, 0}, 2, 0, 90).V1, {5, 2, 0});
  // The bend is raised above the start's height, not above the middle of the two.
  ExpectNear(BattleSummonCtrl::Arc({0, 1, 0}, {10, 5, 0}, 4).V1, {5, 5, 0});
}

TEST_F(BattleSummonCtrlTest, ALoweredBattleTimeScaleSlowsTheFlight) {
  // The battle steps by its time scale x the frame time: 0.5 x 0.25 s.
  Start(BattleSummonCtrl::Straight({0, 0, 0}, {8, 0, 0}), 1);
  for (int i = 0; i < 4; ++i) ctrl.OnUpdate(0.5f * 0.25f);
  ExpectNear(carrier.Position(), {4, 0, 0});
  EXPECT_FALSE(ctrl.Over);
  for (int i = 0; i < 4; ++i) ctrl.OnUpdate(0.5f * 0.25f);
  ExpectNear(carrier.Position(), {8, 0, 0});
  EXPECT_TRUE(ctrl.Over);
  // Time scale 0 moves nothing and never yields NaN.
  Start(BattleSummonCtrl::Straight({0, 0, 0}, {8, 0, 0}), 1);
  ctrl.OnUpdate(0);
  ExpectNear(carrier.Position(), {0, 0, 0});
}

TEST_F(BattleSummonCtrlTest, AZeroOrNegativeDurationEndsAtOnceAtTheEndPoint) {
  for (float time : {0.0f, -1.0f}) {
    for (float step : {0.0f, 0.016f}) {
      SCOPED_TRACE(testing::Message() << "time " << time << " step " << step);
      Start(BattleSummonCtrl::Arc({0, 0, 0}, {10, 0, 0}, 4), time);
      ctrl.OnUpdate(step);
      const Vector3 p = carrier.Position();
      EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
      ExpectNear(p, {10, 0, 0});
      EXPECT_TRUE(ctrl.Over);
    }
  }
}

TEST_F(BattleSummonCtrlTest, APauseFreezesTheOwnersSummonsUnlessItIsExempt) {
  // The battle steps an owner's summons only when the registry says the owner
  // is not paused.
  BattlePauseCtrl& pause = BattlePauseCtrl::Instance();
  pause.AddBattle(41);
  pause.AddBattleUnit(41, 1);
  pause.AddBattleUnit(41, 2);
  pause.SetUnitUnscale(41, 2, true);
  pause.SetPause(41, true);
  for (int owner : {1, 2}) {
    SCOPED_TRACE(owner);
    Start(BattleSummonCtrl::Straight({0, 0, 0}, {4, 0, 0}), 1);
    for (int i = 0; i < 2; ++i) {
      if (!pause.CheckPause(41, owner)) ctrl.OnUpdate(0.25f);
    }
    ExpectNear(carrier.Position(), owner == 2 ? Vector3{2, 0, 0} : Vector3{0, 0, 0});
  }
  pause.RemoveBattle(41);
}

TEST_F(BattleSummonCtrlTest, LookAtTurnsTheCarrierAlongItsFlightAndADestroyedCarrierEndsIt) {
  Start(BattleSummonCtrl::Straight({0, 0, 0}, {0, 0, -4}), 1, true);
  ctrl.OnUpdate(0.5f);
  ExpectNear(carrier.Forward(), {0, 0, -1});

  engine::Transform& other = E().CreateObject("Other")->GetTransform();
  ctrl.Clear();
  ctrl.Target = &other;
  ctrl.OverTime = 1;
  ctrl.TVector.push_back(BattleSummonCtrl::Straight({0, 0, 0}, {1, 0, 0}));
  ctrl.OnUpdate(0.1f);
  other.GetObject().Destroy();
  StepFrames(1);
  ctrl.OnUpdate(0.1f);
  EXPECT_TRUE(ctrl.Over);
}

}  // namespace
