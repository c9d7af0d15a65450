// The blocking query over the quadtrees and the steering query on top of it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "battle/battle_obj_mgr.h"
#include "engine/debug_draw.h"
#include "platform/engine/engine_fixture.h"

namespace {

using engine::Vector2;

class BattleSteeringTest : public enginetest::EngineTest {
 protected:
  BattleSteeringTest() : mgr(*E().CreateObject("Battle")->AddComponent<BattleObjMgr>()) {
    mgr.InitQuadTree(-10, -10, 100, 100);
  }
  // An obstacle of the defending side centred at (cx, cy).
  void Obstacle(int uid, float cx, float cy, float w = 1, float h = 1) {
    mgr.InsertTree(uid, 2, false, cx - w / 2, cy - h / 2, w, h);
  }
  BattleObjMgr& mgr;
};

TEST_F(BattleSteeringTest, AStepIsBlockedOnlyByCentresAheadWithinReachOfItsLine) {
  struct Case {
    const char* name;
    float cx, cy, w;
    bool blocked;
  };
  // Step from (0, 0) to (2, 0), radius 1: r = 0.6, an obstacle of width w
  // blocks when its centre lies within 0.6 + 0.3 w of the line.
  const Case cases[] = {
      {"on the line", 1.7f, 0, 1, true},
      {"beside the line at 1", 1, 1, 1, false},
      {"beside the line at 0.85", 1, 0.85f, 1, true},
      {"a wide one beside the line", 1, 1, 2, true},
      {"behind the start", -1, 0, 1, false},
      {"beyond the step", 2.9f, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Obstacle(5, c.cx, c.cy, c.w);
    EXPECT_EQ(mgr.IsBlock({0, 0}, {2, 0}, 2, {1, 0}, 1, 99, 2), c.blocked);
    EXPECT_FALSE(mgr.IsBlock({0, 0}, {2, 0}, 2, {1, 0}, 1, 99, 1)) << "the other side's tree is empty";
    EXPECT_FALSE(mgr.IsBlock({0, 0}, {2, 0}, 2, {1, 0}, 1, 5, 2)) << "a unit never blocks itself";
    mgr.RemoveTreeObj(5, 2);
  }
}

TEST_F(BattleSteeringTest, AStepAlongANodesCentreLineSeesNothingBelowIt) {
  // Root -10..90: midY 40. A zero-height step on that line reaches no child.
  Obstacle(6, 2, 40.2f);
  EXPECT_FALSE(mgr.IsBlock({0, 40}, {5, 40}, 5, {1, 0}, 1, 99, 2));
  EXPECT_TRUE(mgr.IsBlock({0, 40.1f}, {5, 40.1f}, 5, {1, 0}, 1, 99, 2));
}

TEST_F(BattleSteeringTest, ReinsertingAUnitMovesItInsteadOfLeavingAGhost) {
  Obstacle(7, 1.5f, 0);
  Obstacle(7, 50, 50);  // the unit walked away
  EXPECT_FALSE(mgr.IsBlock({0, 0}, {2, 0}, 2, {1, 0}, 1, 99, 2));
  EXPECT_EQ(mgr.TreeOf(2)->GetObjectCount(), 1);
}

TEST_F(BattleSteeringTest, InsertsIntoAClearedOrUnknownSideChangeNothing) {
  mgr.InsertTree(1, 3, false, 0, 0, 1, 1);
  mgr.ClearTree(2);
  EXPECT_EQ(mgr.TreeOf(2), nullptr);
  Obstacle(1, 1, 0);
  EXPECT_EQ(mgr.TreeOf(2), nullptr);
  EXPECT_FALSE(mgr.IsBlock({0, 0}, {2, 0}, 2, {1, 0}, 1, 99, 2));
  ASSERT_NE(mgr.TreeOf(1), nullptr);
  EXPECT_EQ(mgr.TreeOf(1)->GetObjectCount(), 0);
  mgr.ClearTree(5);  // not a side: nothing
  EXPECT_NE(mgr.TreeOf(1), nullptr);
}

TEST_F(BattleSteeringTest, AFreeWayAnswersTheDirectHeading) {
  struct Case {
    float tx, ty, heading;
  };
  for (const Case& c : {Case{0, 5, 0}, Case{5, 0, 90}, Case{0, -5, 180}, Case{-5, 0, 270}, Case{0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.tx << "," << c.ty);
    EXPECT_NEAR(mgr.GetMoveDegree(45, 0, 0, c.tx, c.ty, 1, 99, 2), c.heading, 1e-3);
  }
}

TEST_F(BattleSteeringTest, TheProbeIsCappedByTheLookAhead) {
  Obstacle(8, 0, 3);  // 3 ahead on the direct line to (0, 10)
  EXPECT_NEAR(mgr.GetMoveDegree(0, 0, 0, 0, 10, 1, 99, 2), 0, 1e-3);
  mgr.SetMaxStrategyDetect(4);
  EXPECT_NE(mgr.GetMoveDegree(0, 0, 0, 0, 10, 1, 99, 2), 0) << "a longer look-ahead sees it";
}

TEST_F(BattleSteeringTest, ABlockedWayPicksTheFreeHeadingNearestTheGoal) {
  Obstacle(8, 0, 1.5f);  // blocks the direct way to (1, 10) and heading 0
  // Radius 0.5: candidates from curDeg 0 are 270, 300, 330, 0, 30, 60, 90;
  // 330 and 30 pass beside the obstacle and 30 ends nearest the goal.
  EXPECT_FLOAT_EQ(mgr.GetMoveDegree(0, 0, 0, 1, 10, 0.5f, 99, 2), 30);
  // curDeg 20: 290, 320, 350, 20, 50, 80, 110; 350 and 20 are blocked, 50 is nearest.
  EXPECT_FLOAT_EQ(mgr.GetMoveDegree(20, 0, 0, 1, 10, 0.5f, 99, 2), 50);
  // curDeg 350: 260 ... 80 with 380 corrected to 20 once: 20 is blocked, 50 wins again.
  EXPECT_FLOAT_EQ(mgr.GetMoveDegree(350, 0, 0, 1, 10, 0.5f, 99, 2), 50);
  // No probe ends closer to the goal than its own length: the break changes nothing.
  mgr.SetIsBreak(true);
  EXPECT_FLOAT_EQ(mgr.GetMoveDegree(0, 0, 0, 1, 10, 0.5f, 99, 2), 30);
}

TEST_F(BattleSteeringTest, TheBreakStopsAtTheFirstImprovingHeadingThatEndsCloseEnough) {
  // A thin obstacle straight ahead; the goal 2.5 away, the probe 2 long.
  Obstacle(8, 0, 1.2f, 0.2f, 0.2f);
  // 330 ends 1.51 from the goal, 30 ends 1.04 from it.
  EXPECT_FLOAT_EQ(mgr.GetMoveDegree(0, 0, 0, 0.3f, 2.5f, 0.5f, 99, 2), 30);
  mgr.SetIsBreak(true);
  EXPECT_FLOAT_EQ(mgr.GetMoveDegree(0, 0, 0, 0.3f, 2.5f, 0.5f, 99, 2), 330);
}

TEST_F(BattleSteeringTest, WhenEveryHeadingIsBlockedTheFacingStays) {
  int uid = 100;
  for (float deg = 0; deg < 360; deg += 30) {
    Obstacle(uid++, std::sin(deg * BattleObjMgr::PER_DEGREE_RAD), std::cos(deg * BattleObjMgr::PER_DEGREE_RAD));
  }
  EXPECT_FLOAT_EQ(mgr.GetMoveDegree(17, 0, 0, 0, 10, 1, 99, 2), 17);
}

TEST_F(BattleSteeringTest, AnglesConvertAndNormaliseAsHeadings) {
  EXPECT_FLOAT_EQ(BattleObjMgr::toDegree({0, 0}), 0);
  EXPECT_NEAR(BattleObjMgr::toDegree({-1, -1}), 225, 1e-3);
  EXPECT_NEAR(BattleObjMgr::toDegree({1, 1}), 45, 1e-3);
  struct Case {
    float in, out;
  };
  for (const Case& c : {Case{-30, 330}, Case{725, 5}, Case{-360, 0}, Case{360, 0}, Case{-750, 330}}) {
    SCOPED_TRACE(c.in);
    EXPECT_NEAR(BattleObjMgr::degNormalize(c.in), c.out, 1e-3);
  }
}

TEST_F(BattleSteeringTest, OutlinesAreDrawnPerNodeInTheSidesColours) {
  mgr.ShowTree(1);
  std::vector<engine::DebugLine> lines = E().GetDebugDraw().Lines();
  ASSERT_EQ(lines.size(), 5u * 4u);  // root and four leaves
  for (const engine::DebugLine& line : lines) {
    EXPECT_EQ(line.color, (engine::Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(line.from.y, 2.88f);
  }
  EXPECT_EQ(lines[0].from, (engine::Vector3{-10, 2.88f, -10}));
  EXPECT_EQ(lines[0].to, (engine::Vector3{90, 2.88f, -10}));
  E().GetDebugDraw().Clear();
  mgr.ShowTree();
  lines = E().GetDebugDraw().Lines();
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines.back().color, (engine::Color{1, 1, 0, 1}));
}

}  // namespace
