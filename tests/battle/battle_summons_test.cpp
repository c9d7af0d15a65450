// Summons as the manager keeps them: controllers per owner, the battle's
// pause and time scale, destruction and reuse of ids.

#include <gtest/gtest.h>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "engine/math.h"
#include "platform/engine/engine_fixture.h"

namespace {

using engine::Vector3;

// Runs summons in battle 51, where owners 1 and 2 both have pause control, so one owner can be
// frozen while the other keeps flying.
class BattleSummonsTest : public enginetest::EngineTest {
 protected:
  BattleSummonsTest() : mgr(*E().CreateObject("Battle")->AddComponent<BattleObjMgr>()) {
    mgr.InitBattle(51);
    mgr.AddUnitPauseCtrl(1);
    mgr.AddUnitPauseCtrl(2);
  }
  // The pause registry is a singleton that outlives the test, so battle 51 has to be taken out
  // again or the next test would start with it.
  ~BattleSummonsTest() override { BattlePauseCtrl::Instance().RemoveBattle(51); }
  // Flights start at the origin and run along x. With the default time of 1, a flight to 4 gains
  // one unit per 0.25 step once it is armed.
  engine::Transform* Fly(int sid, int owner, float toX, float time = 1) {
    return mgr.CreateSummonToPos(sid, owner, 1, 0, 0, 0, toX, 0, 0, time);
  }
  BattleObjMgr& mgr;
};

TEST_F(BattleSummonsTest, AFlightArmsThenAdvancesByTheBattleStepAndIsRecycledAfterItsEnd) {
  engine::Transform* carrier = Fly(7, 1, 4);
  mgr.UpdateAllSummon(0.25f);  // arms
  EXPECT_EQ(carrier->Position(), (Vector3{0, 0, 0}));
  mgr.UpdateAllSummon(0.25f);
  EXPECT_TRUE(engine::Near(carrier->Position(), {1, 0, 0}));
  for (int i = 0; i < 3; ++i) mgr.UpdateAllSummon(0.25f);
  EXPECT_TRUE(engine::Near(carrier->Position(), {4, 0, 0}));
  // A finished flight is no longer counted, even though its controller is recycled only by the
  // next update.
  EXPECT_EQ(mgr.SummonsInFlight(), 0u);
  mgr.UpdateAllSummon(0.25f);  // recycles the finished controller
  EXPECT_TRUE(engine::Near(carrier->Position(), {4, 0, 0}));
}

TEST_F(BattleSummonsTest, APausedOwnerFreezesUnlessExemptAndResumesWithoutLosingTime) {
  engine::Transform* frozen = Fly(1, 1, 4);
  engine::Transform* exempt = Fly(2, 2, 4);
  BattlePauseCtrl::Instance().SetUnitUnscale(51, 2, true);
  mgr.SetBattleTimeScale(0);
  // The first update arms the exempt flight and the other two carry it 0.5 s, to x = 2. The frozen
  // one is not even armed.
  for (int i = 0; i < 3; ++i) mgr.UpdateAllSummon(0.25f);
  EXPECT_EQ(frozen->Position(), (Vector3{0, 0, 0}));
  EXPECT_TRUE(engine::Near(exempt->Position(), {2, 0, 0}));
  mgr.SetBattleTimeScale(3);
  // The step is passed in directly, so the scale of 3 does not multiply it. The frozen flight now
  // arms and then moves twice, to 2, as if the pause had never happened.
  for (int i = 0; i < 3; ++i) mgr.UpdateAllSummon(0.25f);
  EXPECT_TRUE(engine::Near(frozen->Position(), {2, 0, 0}));
  EXPECT_TRUE(engine::Near(exempt->Position(), {4, 0, 0}));
}

TEST_F(BattleSummonsTest, TheFrameStepsByTheBattleTimeScaleOnlyWhileEnabled) {
  // At 100 units in 1000 s the flight cannot end within the few frames stepped here.
  engine::Transform* carrier = Fly(3, 1, 100, 1000);
  StepFrames(5);
  EXPECT_EQ(carrier->Position(), (Vector3{0, 0, 0})) << "disabled";
  mgr.Enable();
  mgr.SetTimeScale(0);
  StepFrames(5);
  EXPECT_EQ(carrier->Position(), (Vector3{0, 0, 0})) << "time scale 0";
  mgr.SetTimeScale(2);
  E().GetTime().SetTimeScale(0);  // the engine's global scale does not reach summons
  StepFrames(5);
  EXPECT_GT(carrier->Position().x, 0);
}

TEST_F(BattleSummonsTest, DestroyingStopsAFlightAndAReusedIdReplacesTheOldFlight) {
  engine::Transform* carrier = Fly(4, 1, 4);
  mgr.UpdateAllSummon(0.25f);
  mgr.UpdateAllSummon(0.25f);
  mgr.DestroySummon(4);
  EXPECT_FALSE(carrier->GetObject().ActiveSelf());
  mgr.UpdateAllSummon(0.25f);
  EXPECT_TRUE(engine::Near(carrier->Position(), {1, 0, 0}));
  EXPECT_EQ(mgr.SummonsInFlight(), 0u);

  // The recycled carrier serves the next summon.
  engine::Transform* again = Fly(5, 1, 8);
  EXPECT_EQ(again, carrier);
  EXPECT_TRUE(again->GetObject().ActiveSelf());

  // Reused while still flying, under another owner: one flight, stepped once per frame.
  Fly(5, 2, -8);
  // Owner 1's flight must be gone. If both controllers lived on, they would step the same carrier
  // towards 8 and -8.
  EXPECT_EQ(mgr.SummonsInFlight(), 1u);
  mgr.UpdateAllSummon(0.25f);  // arms
  mgr.UpdateAllSummon(0.25f);
  EXPECT_TRUE(engine::Near(again->Position(), {-2, 0, 0}));
}

TEST_F(BattleSummonsTest, ClearingDropsEveryMotionAndForgetsTheBattle) {
  engine::Transform* carrier = Fly(6, 1, 4);
  mgr.SetBattleTimeScale(0);
  mgr.ClearAll();
  EXPECT_FALSE(BattlePauseCtrl::Instance().HasBattle(51));
  // Two updates are needed, because the first would only arm a flight that had survived.
  mgr.UpdateAllSummon(0.25f);
  mgr.UpdateAllSummon(0.25f);
  EXPECT_EQ(carrier->Position(), (Vector3{0, 0, 0}));
  EXPECT_EQ(mgr.SummonsInFlight(), 0u);
}

}  // namespace
