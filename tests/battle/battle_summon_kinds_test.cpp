// Every kind of summon the manager builds, flown on the engine's virtual
// clock: where its carrier is at fractions of its time, at its end and after
// it, at the full and a lowered battle time scale, and while the battle is
// paused with its owner exempt or not.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "engine/math.h"
#include "platform/engine/engine_fixture.h"
#include "tween/transform_tweens.h"
#include "tween/tween.h"

namespace {

using engine::Transform;
using engine::Vector3;

// The pause registry is process-wide, so this id differs from the battle ids the other tests
// register (3, 4, 5 and 41).
constexpr int kSummonKindsBattle = 71;
constexpr int kAttacker = 1;
constexpr int kTarget = 2;
constexpr float kFrame = 0.1f;
// At kFrame this is 20 frames at time scale 1 and 40 at 0.5, so each quarter of the flight falls
// on a whole frame (5 or 10).
constexpr float kFlight = 2;  // seconds of battle time

// Builds one battle with an attacker and a target and hangs summon carriers under a separate
// effects root. Tests create a summon, spend one frame arming it, then step the virtual clock and
// compare the carrier's world position with the expected curve.
class BattleSummonKindsTest : public enginetest::EngineTest {
 protected:
  // The battle is initialised before its units get their pause control, because the registry
  // ignores units and exemptions of a battle it doesn't know. Without those two registrations the
  // "owner exempt" timing would stay frozen like the plain pause.
  BattleSummonKindsTest() : mgr(*E().CreateObject("Battle")->AddComponent<BattleObjMgr>()) {
    E().GetVirtualClock()->SetFrameSeconds(kFrame);
    effects = &E().CreateObject("Effects")->GetTransform();
    mgr.SetRoot(nullptr, effects);
    mgr.InitBattle(kSummonKindsBattle);
    mgr.AddUnitPauseCtrl(kAttacker);
    mgr.AddUnitPauseCtrl(kTarget);
    mgr.CreateAndGetUnitGO(kAttacker, 1, 0, 0, 0, 0, 1, 0);
    mgr.CreateAndGetUnitGO(kTarget, 2, 8, 0, 0, 180, 1, 0);
    mgr.Enable();
  }
  // Registering a battle that is already there keeps its state, so without this removal a pause or
  // exemption set by one test would carry over into the next, which uses the same id.
  ~BattleSummonKindsTest() override { BattlePauseCtrl::Instance().RemoveBattle(kSummonKindsBattle); }

  // Steps whole frames for `seconds` of battle time at the given time scale.
  void Advance(float seconds, float timeScale) {
    // Half a second is 0.5 / 0.1 = 5 frames at scale 1 and 0.5 / 0.05 = 10 at scale 0.5. Rounding
    // matters because the float quotient may fall just under a whole number, and truncating it
    // would lose a frame. The scale must not be 0.
    StepFrames(static_cast<int>(std::lround(seconds / (kFrame * timeScale))));
  }

  BattleObjMgr& mgr;
  Transform* effects = nullptr;
};

// The tolerance absorbs the float error that builds up over many added frame steps; `what` tells
// apart several checks under one trace.
void ExpectNear(Vector3 actual, Vector3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3) << what << " x";
  EXPECT_NEAR(actual.y, expected.y, 1e-3) << what << " y";
  EXPECT_NEAR(actual.z, expected.z, 1e-3) << what << " z";
}

// The attacker stands at the origin and the target at (8, 0, 0).
struct SummonKind {
  const char* name;
  // Only the sid varies between calls; the caller must pass one that is not in use.
  std::function<Transform*(BattleObjMgr&, int sid)> create;
  std::function<Vector3(float f)> at;  // where the carrier is at fraction f of the flight
};

const SummonKind kKinds[] = {
    {"on pos", [](BattleObjMgr& m, int sid) { return m.CreateSummonOnPos(sid, 1, 3, 0, 3); },
     [](float) {
       return Vector3{3, 0, 3};
     }},
    {"on target", [](BattleObjMgr& m, int sid) { return m.CreateSummonOnTarget(sid, 1, kTarget, 2, "Hit"); },
     [](float) {
       return Vector3{8, 0, 0};
     }},
    // Facing 90 from the attacker raised by 1, speed 4 for 2 s.
    {"move by",
     [](BattleObjMgr& m, int sid) {
       return m.CreateSummonMoveBy(sid, kAttacker, 1, "Muzzle", 90, 4, kFlight, 0, 1, 0);
     },
     [](float f) {
       return Vector3{8 * f, 1, 0};
     }},
    {"move to",
     [](BattleObjMgr& m, int sid) {
       return m.CreateSummonMoveTo(sid, 1, kAttacker, 1, "Muzzle", 0, 1, 0, kTarget, 2, "Hit", 0, 1, 2, kFlight);
     },
     [](float f) {
       return Vector3{8 * f, 1, 2 * f};
     }},
    {"unit to point",
     [](BattleObjMgr& m, int sid) { return m.CreateSummonU2P(sid, 1, kAttacker, "Muzzle", 4, 0, -4, kFlight); },
     [](float f) {
       return Vector3{4 * f, 0, -4 * f};
     }},
    {"to pos",
     [](BattleObjMgr& m, int sid) { return m.CreateSummonToPos(sid, kAttacker, 1, 1, 1, 1, 5, 1, -3, kFlight); },
     [](float f) {
       return Vector3{1 + 4 * f, 1, 1 - 4 * f};
     }},
    // Bend at (4, 4, 0).
    {"radian to",
     [](BattleObjMgr& m, int sid) {
       return m.CreateSummonRadianTo(sid, 1, kAttacker, 1, "Muzzle", kTarget, 2, "Hit", 0, 0, 0, 4, kFlight);
     },
     [](float f) {
       return Vector3{8 * f, 8 * f * (1 - f), 0};
     }},
    // Bend at (0, 2, 4).
    {"radian to pos",
     [](BattleObjMgr& m, int sid) {
       return m.CreateSummonRadianToPos(sid, 1, kAttacker, "Muzzle", 0, 0, 8, 2, kFlight, true);
     },
     [](float f) {
       return Vector3{0, 4 * f * (1 - f), 8 * f};
     }},
    // Thrown out sideways: bend at (0, 2, 4).
    {"missile",
     [](BattleObjMgr& m, int sid) {
       return m.CreateSummonMissile(sid, kAttacker, "Muzzle", kTarget, "Hit", 2, 0.5f, 90, kFlight, true);
     },
     [](float f) {
       return Vector3{8 * f * f, 4 * f * (1 - f), 8 * f * (1 - f)};
     }},
};

// A battle condition each kind is flown under. The paused rows keep time scale 1, so Advance still
// has a finite number of frames to step while nothing should move.
struct Timing {
  const char* name;
  float battleTimeScale;
  bool paused;
  bool ownerExempt;
};

const Timing kTimings[] = {
    {"time scale 1", 1, false, false},
    {"time scale 0.5", 0.5f, false, false},
    {"paused", 1, true, false},
    {"paused, owner exempt", 1, true, true},
};

TEST_F(BattleSummonKindsTest, EachKindIsWhereItsCurvePutsItAtEveryFractionOfItsTime) {
  BattlePauseCtrl& pause = BattlePauseCtrl::Instance();
  int sid = 100;
  for (const Timing& timing : kTimings) {
    // Two separate controls: SetTimeScale changes the speed of the flight, while
    // SetBattleTimeScale(0) below pauses the battle, which an exempt owner's summons ignore.
    mgr.SetTimeScale(timing.battleTimeScale);
    pause.SetUnitUnscale(kSummonKindsBattle, kAttacker, timing.ownerExempt);
    mgr.SetBattleTimeScale(timing.paused ? 0 : 1);
    // A frozen flight is expected to stay at fraction 0 for all the checks below.
    const bool moves = !timing.paused || timing.ownerExempt;
    for (const SummonKind& kind : kKinds) {
      SCOPED_TRACE(std::string(kind.name) + ", " + timing.name);
      Transform* carrier = kind.create(mgr, ++sid);
      ASSERT_NE(carrier, nullptr);
      ExpectNear(carrier->Position(), kind.at(0), "placed");
      EXPECT_EQ(carrier->Parent(), effects);
      StepFrames(1);  // the first frame only arms the motion
      float done = 0;
      // The fractions are cumulative, so each round advances only by the difference from the last.
      // 1.5 runs half a flight past the end to show that the carrier rests there.
      for (float f : {0.25f, 0.5f, 0.75f, 1.0f, 1.5f}) {
        Advance((f - done) * kFlight, timing.battleTimeScale);
        done = f;
        ExpectNear(carrier->Position(), kind.at(moves ? std::min(f, 1.0f) : 0), std::to_string(f).c_str());
      }
      // A paused flight never lands by itself, so it is removed here before the next kind starts.
      mgr.DestroySummon(sid);
    }
  }
}

TEST_F(BattleSummonKindsTest, AFlightUnderAMovedTurnedOrNestedEffectRootStillFliesItsWorldCurve) {
  Transform& holder = E().CreateObject("Holder")->GetTransform();
  holder.SetPosition({-3, 0, 2});
  holder.SetEulerAngles({0, -45, 0});
  struct Root {
    const char* name;
    std::function<void()> arrange;
  };
  // The cases build on each other: the effect root's pose from the first is not reset before the
  // second hangs it under the turned holder.
  const Root roots[] = {
      {"moved, turned and scaled",
       [&] {
         effects->SetPosition({1, 2, 1});
         effects->SetEulerAngles({0, 30, 0});
         effects->SetLocalScale({2, 2, 2});
       }},
      {"under another object", [&] { effects->SetParent(&holder, true); }},
  };
  // Picked by position, so adding or reordering entries in kKinds before this one changes which
  // curve is flown.
  const SummonKind& arc = kKinds[7];  // radian to pos, turning along its flight
  int sid = 0;
  for (const Root& root : roots) {
    SCOPED_TRACE(root.name);
    root.arrange();
    Transform* carrier = arc.create(mgr, ++sid);
    StepFrames(1);
    Vector3 before = carrier->Position();
    float done = 0;
    for (float f : {0.25f, 0.5f, 1.0f}) {
      Advance((f - done) * kFlight, 1);
      done = f;
      ExpectNear(carrier->Position(), arc.at(f), std::to_string(f).c_str());
      // The heading is the chord since the last check, not the tangent, hence the loose 0.95. On
      // the last leg the chord runs along (0, -1, 4) and the curve ends along (0, -4, 8), which
      // gives a dot product of about 0.976.
      const Vector3 heading = (carrier->Position() - before).Normalized();
      EXPECT_GT(engine::Vector3::Dot(carrier->Forward(), heading), 0.95f) << f;
      before = carrier->Position();
    }
    mgr.DestroySummon(sid);
  }
}

// The flight covers 4 units a second. The pause lasts 3 s, longer than the whole flight, so if
// paused time counted the carrier would already be at (8, 0, 0) on resuming.
TEST_F(BattleSummonKindsTest, APausedFlightResumesWhereItStoodAndLosesNoTime) {
  Transform* carrier = mgr.CreateSummonToPos(1, kAttacker, 1, 0, 0, 0, 8, 0, 0, kFlight);
  StepFrames(1);
  Advance(0.5f, 1);
  mgr.SetBattleTimeScale(0);
  Advance(3, 1);
  ExpectNear(carrier->Position(), {2, 0, 0}, "paused");
  mgr.SetBattleTimeScale(1);
  Advance(0.5f, 1);
  ExpectNear(carrier->Position(), {4, 0, 0}, "resumed");
}

TEST_F(BattleSummonKindsTest, LookAtTurnsTheMissileAlongItsCurve) {
  Transform* carrier = mgr.CreateSummonMissile(1, kAttacker, "Muzzle", kTarget, "Hit", 2, 0.5f, 90, kFlight, true);
  // Placed looking at the target.
  ExpectNear(carrier->Forward(), {1, 0, 0}, "placed");
  StepFrames(1);
  // One frame is fraction 0.05, where the tangent is (0.8, 3.6, 7.2); normalised, its z is about
  // 0.89.
  Advance(0.1f, 1);
  // Leaving the start it heads out sideways, away from the target's line.
  EXPECT_GT(carrier->Forward().z, 0.8f);
  // Completes the 2 s. Normalised, the end tangent's x is about 0.87, so 0.8 leaves some room.
  Advance(1.9f, 1);
  // Arriving it comes in along +X (the curve's tangent at its end is (16, -4, -8)).
  EXPECT_GT(carrier->Forward().x, 0.8f);
}

// Unit 99 doesn't exist, so creating from or towards it must return null before a carrier is
// taken. A unit that exists but lacks the named bind point still gets its summon.
TEST_F(BattleSummonKindsTest, AMissingUnitPointTakesNothingAndAPresentRootServesWithoutARender) {
  // A recycled carrier waits on the stack.
  Transform* first = mgr.CreateSummonOnPos(1, 1, 0, 0, 0);
  mgr.DestroySummon(1);
  EXPECT_EQ(mgr.CreateSummonMoveBy(2, 99, 1, "Muzzle", 0, 1, 1, 0, 0, 0), nullptr);
  EXPECT_EQ(mgr.CreateSummonMoveTo(2, 1, kAttacker, 1, "", 0, 0, 0, 99, 2, "", 0, 0, 0, 1), nullptr);
  EXPECT_EQ(mgr.CreateSummonU2P(2, 1, 99, "", 1, 1, 1, 1), nullptr);
  EXPECT_EQ(mgr.CreateSummonRadianTo(2, 1, 99, 1, "", kTarget, 2, "", 0, 0, 0, 1, 1), nullptr);
  EXPECT_EQ(mgr.CreateSummonRadianToPos(2, 1, 99, "", 1, 1, 1, 1, 1, false), nullptr);
  EXPECT_EQ(mgr.CreateSummonMissile(2, kAttacker, "", 99, "", 1, 1, 1, 1, false), nullptr);
  EXPECT_EQ(mgr.CreateSummonOnTarget(2, 1, 99, 2, ""), nullptr);
  EXPECT_EQ(mgr.SummonsInFlight(), 0u);
  // Nothing was taken: the waiting carrier is the next one handed out.
  EXPECT_EQ(mgr.CreateSummonOnTarget(3, 1, kTarget, 2, "NoSuchBind"), first);
}

// Both end points are fixed at creation: the target is placed at (0, 0, 20) afterwards, yet the
// flight ends where it stood before.
TEST_F(BattleSummonKindsTest, SummonsDoNotFollowAUnitThatMovesAfterwards) {
  Transform* carrier = mgr.CreateSummonMoveTo(1, 1, kAttacker, 1, "", 0, 0, 0, kTarget, 2, "", 0, 0, 0, kFlight);
  mgr.CreateAndGetUnitGO(kTarget, 2, 0, 0, 20, 0, 1, 0);
  StepFrames(1);
  Advance(kFlight, 1);
  ExpectNear(carrier->Position(), {8, 0, 0}, "end");
}

TEST_F(BattleSummonKindsTest, AnOwnerDestroyedMidFlightEndsItsSummonsCleanly) {
  // A flight whose carrier lives apart from its owner still lands.
  Transform* apart = mgr.CreateSummonToPos(1, kAttacker, 1, 0, 0, 0, 8, 0, 0, kFlight);
  // One the scripts hung under the owner's root goes down with it.
  Transform* attached = mgr.CreateSummonToPos(2, kAttacker, 1, 0, 0, 0, 8, 0, 0, kFlight);
  // Asks for the existing attacker with the constructor's own arguments, which yields its root
  // without moving it.
  Transform* root = mgr.CreateAndGetUnitGO(kAttacker, 1, 0, 0, 0, 0, 1, 0);
  attached->SetParent(root);
  StepFrames(1);
  Advance(0.5f, 1);
  mgr.DestroyUnit(kAttacker, 1);
  // Longer than the 1.5 s the flights have left, so the surviving one has surely landed.
  Advance(kFlight, 1);
  ExpectNear(apart->Position(), {8, 0, 0}, "landed");
  EXPECT_EQ(mgr.SummonsInFlight(), 0u);
  // The ended sid is free again, with a fresh carrier.
  mgr.DestroySummon(2);
  // The target is the owner this time, since the attacker is gone.
  Transform* again = mgr.CreateSummonToPos(2, kTarget, 1, 0, 0, 0, 0, 0, 4, kFlight);
  ASSERT_NE(again, nullptr);
  StepFrames(1);
  Advance(kFlight, 1);
  ExpectNear(again->Position(), {0, 0, 4}, "reused");
}

// Completing the tween would put the carrier at (5, 0, 0). No frame is stepped in between, so a
// position still at the origin shows it was dropped where it stood.
TEST_F(BattleSummonKindsTest, DestroyingASummonStopsTheTweensOnItsCarrierWithoutCompletingThem) {
  Transform* carrier = mgr.CreateSummonOnPos(1, 1, 0, 0, 0);
  tween::MoveTo(*carrier, {5, 0, 0}, 1);
  ASSERT_TRUE(tween::Manager::Default().IsTweening(tween::TargetOf(*carrier)));
  mgr.DestroySummon(1);
  EXPECT_FALSE(tween::Manager::Default().IsTweening(tween::TargetOf(*carrier)));
  EXPECT_EQ(carrier->Position(), (Vector3{0, 0, 0}));
}

// With no duration, progress can't be had by dividing elapsed time by it, and at time scale 0 the
// step is 0 as well. The flight must still land under both scales.
TEST_F(BattleSummonKindsTest, AZeroOrNegativeTimeLandsOnTheNextFrameWithoutNaN) {
  for (float time : {0.0f, -1.0f}) {
    for (float timeScale : {1.0f, 0.0f}) {
      SCOPED_TRACE(testing::Message() << "time " << time << ", time scale " << timeScale);
      mgr.SetTimeScale(timeScale);
      Transform* carrier = mgr.CreateSummonRadianToPos(1, 1, kAttacker, "", 6, 0, 0, 3, time, true);
      // One frame arms the motion and the next one lands it.
      StepFrames(2);
      const Vector3 p = carrier->Position();
      EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
      ExpectNear(p, {6, 0, 0}, "landed");
      EXPECT_EQ(mgr.SummonsInFlight(), 0u);
      // Frees sid 1, which the next round uses again.
      mgr.DestroySummon(1);
    }
  }
}

}  // namespace
