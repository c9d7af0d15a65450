// The boss entrance: steps on their own timers from a template's slots and
// curves, the end report, restarts and attaching units.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animator.h"
#include "setpieces/boss_entrance.h"
#include "setpieces/setpieces_fixture.h"
#include "support/log_recorder.h"

namespace {

using engine::Vector3;

// Slot 1 waits 0.5 s, then over 1 s glides to Front while rising by 2 (a
// straight-line curve) and plays "Run" at speed 1.5; its step at 3 s lies
// beyond the 2 s entrance. Slot 2 has no point.
constexpr const char* kBossIn = R"({"name": "BossIn",
  "components": [{"class": "BattleBossInCtrl", "fields": {
    "_bossInDuration": 2,
    "_cameraRoot": {"ref": "BossIn/CameraRoot"},
    "_playAnimator": [{"ref": "BossIn/Crowd"}],
    "_moveInfos": [
      {"_pointGO": {"ref": "BossIn/Slot1"}, "_isOnRenderPos": false, "_moveTo": [
        {"_delayTime": 0.5, "_duration": 1, "_target": {"ref": "BossIn/Front"}, "_offsetY": 2,
         "_cure": {"keys": [[0, 0, 1, 1], [1, 1, 1, 1]]}, "_aniName": "Run", "_aniSpeed": 1.5},
        {"_delayTime": 3, "_duration": 1, "_offsetX": 5}]},
      {"_isOnRenderPos": true, "_moveTo": [{"_delayTime": 0, "_duration": 1, "_offsetX": 1}]}]}}],
  "children": [
    {"name": "CameraRoot"},
    {"name": "Crowd", "components": [{"class": "Animator", "fields": {"layers": [{"name": "Base",
      "default": "Idle", "states": [{"name": "Idle", "length": 1}, {"name": "Run", "length": 1, "loop": true}]}]}}]},
    {"name": "Slot1", "position": [0, 0, 0], "components": [{"class": "Animator", "fields": {"layers": [{"name": "Base",
      "default": "Idle", "states": [{"name": "Idle", "length": 1}, {"name": "Run", "length": 1, "loop": true}]}]}}]},
    {"name": "Front", "position": [10, 0, 4]}]})";

// Load builds the set piece from kBossIn and points root_ at it, and Slot1 looks the slot up
// through root_ on each call. After a second Load, Slot1 therefore means the newer set piece, so a
// test that needs the older one must keep its root first.
class BossEntranceTest : public setpiecestest::SetpiecesTest {
 protected:
  BattleBossInCtrl* Load() {
    auto parsed = engine::Template::Parse(kBossIn);
    EXPECT_TRUE(parsed);
    root_ = E().Instantiate(*parsed);
    return root_->GetComponent<BattleBossInCtrl>();
  }
  engine::Transform& Slot1() { return root_->GetTransform().Find("Slot1")->GetObject().GetTransform(); }
  engine::Object* root_ = nullptr;
};

TEST_F(BossEntranceTest, AStepGlidesAndRisesTogetherFromItsDelayAndTheEndReportsOnce) {
  BattleBossInCtrl* boss = Load();
  ASSERT_NE(boss, nullptr);
  ASSERT_EQ(boss->_moveInfos.size(), 2u);
  EXPECT_EQ(boss->GetCameraRoot()->Name(), "CameraRoot");
  // The unit starts away from the slot on purpose: ending at zero proves that attaching drops its
  // own offset and takes the slot's place.
  engine::Object* unit = E().CreateObject("Boss");
  unit->GetTransform().SetPosition({-3, 0, 0});
  // Slots are numbered from 1, so this is _moveInfos[0].
  boss->SetCharacterData(1, unit);
  EXPECT_EQ(unit->GetTransform().Parent(), &Slot1());
  EXPECT_EQ(unit->GetTransform().Position(), Vector3::Zero());  // slot 1 keeps its point where it is

  std::vector<double> reports;
  // A report that is not ok is stored as -1, which the time check at the end would reject.
  boss->ExecuteBehavior([&](bool ok) { reports.push_back(ok ? Now() : -1); });
  auto* crowd = root_->GetTransform().Find("Crowd")->GetObject().GetComponent<engine::Animator>();
  // The crowd's animator changes state within ExecuteBehavior itself, before any frame has run,
  // while the slot's animation waits for its step's delay.
  EXPECT_EQ(crowd->CurrentState().name, "Run");
  auto* slotAnimator = Slot1().GetObject().GetComponent<engine::Animator>();

  // Just short of the 0.5 s delay: neither the movement nor the animation may have begun.
  StepUntil(0.45);
  EXPECT_EQ(Slot1().Position(), Vector3::Zero());
  EXPECT_EQ(slotAnimator->CurrentState().name, "Idle");
  StepUntil(0.52);
  EXPECT_EQ(slotAnimator->CurrentState().name, "Run");
  EXPECT_FLOAT_EQ(slotAnimator->Speed(), 1.5f);
  // The glide runs from 0.5 s to 1.5 s, so at 1.0 s it is half done: half of (10, 0, 4) is x 5 and
  // z 2, and half of the rise of 2 is y 1. The tolerances leave room for the frame on which the
  // step began.
  StepUntil(1.0);
  const Vector3 half = Slot1().Position();
  EXPECT_NEAR(half.x, 5, 0.2f);
  EXPECT_NEAR(half.y, 1, 0.05f);  // the rise keeps pace with the glide
  EXPECT_NEAR(half.z, 2, 0.1f);
  StepUntil(1.55);
  EXPECT_TRUE(engine::Near(Slot1().Position(), {10, 2, 4}, 1e-3f));
  // The unit is a child of the slot and was placed at its origin, so it must have been carried
  // along to the same point.
  EXPECT_TRUE(engine::Near(unit->GetTransform().Position(), {10, 2, 4}, 1e-3f));
  // Runs past 3 s to give the late step its chance. Had it started, half a second of its 1 s move
  // by 5 in x would show below.
  StepUntil(3.5);
  ASSERT_EQ(reports.size(), 1u);
  // The end can be noticed only on a frame, so it may come up to one frame of 1/60 s late.
  EXPECT_NEAR(reports[0], 2.0, 1.0 / 60 + 1e-6);
  EXPECT_TRUE(engine::Near(Slot1().Position(), {10, 2, 4}, 1e-3f));  // the 3 s step never ran
}

// A restart withdraws the pending steps of the run before it but not that run's end report. The
// first run starts at 0 s and the second at 0.25 s, so their reports are due at 2.0 s and 2.25 s,
// while only the second run's glide takes place, from 0.75 s to 1.75 s.
TEST_F(BossEntranceTest, ARestartTakesBackTheEarlierRunsStepsAndBothRunsReport) {
  BattleBossInCtrl* boss = Load();
  std::vector<std::string> reports;
  boss->ExecuteBehavior([&](bool) { reports.push_back("first"); });
  StepUntil(0.25);
  boss->ExecuteBehavior([&](bool) { reports.push_back("second"); });
  // The second glide is 0.05 s old here, which puts x near 10 * 0.05 = 0.5. A surviving first
  // glide, begun at 0.5 s, would have reached about 3, well outside the tolerance.
  StepUntil(0.8);
  // Only the second run's glide started (at 0.75 s): a quarter of a second of a 1 s glide.
  EXPECT_NEAR(Slot1().Position().x, 0.5f, 0.3f);
  // Lies between the two due times, 2.0 s and 2.25 s, so exactly one report may have come.
  StepUntil(2.1);
  EXPECT_EQ(reports, (std::vector<std::string>{"first"}));
  StepUntil(2.3);
  EXPECT_EQ(reports, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(engine::Near(Slot1().Position(), {10, 2, 4}, 1e-3f));  // the second run's glide ran out
}

// Two copies of the same template run side by side. The first is cut to 0.1 s and ends long before
// its step at 0.5 s, so its slot stays put. If ending it cleared timers that are not its own, the
// second copy would neither glide nor report.
TEST_F(BossEntranceTest, AnotherSequenceOnTheSameStageKeepsItsTimers) {
  BattleBossInCtrl* first = Load();
  // Kept because the next Load redirects root_.
  engine::Object* firstRoot = root_;
  BattleBossInCtrl* second = Load();
  bool secondDone = false;
  second->ExecuteBehavior([&](bool) { secondDone = true; });
  // Set before ExecuteBehavior, so that the run is started with the short duration.
  first->_bossInDuration = 0.1f;
  first->ExecuteBehavior(nullptr);
  StepUntil(1.6);
  EXPECT_TRUE(engine::Near(Slot1().Position(), {10, 2, 4}, 1e-3f));  // root_ is the second set piece
  EXPECT_EQ(firstRoot->GetTransform().Find("Slot1")->Position(), Vector3::Zero());
  StepUntil(2.1);
  EXPECT_TRUE(secondDone);
}

// Nested records read like top-level fields: a value of the wrong shape is
// one warning naming the component and the field, and keeps the default.
TEST_F(BossEntranceTest, BadValuesInsideTheSlotsWarnAndKeepTheirDefaults) {
  auto parsed = engine::Template::Parse(R"({"name": "BossIn",
    "components": [{"class": "BattleBossInCtrl", "fields": {
      "_bossInDuration": "long",
      "_bossStartPoint": {"ref": "BossIn/Nowhere"},
      "_playAnimator": [null, {"ref": "BossIn/Crowd"}, {"ref": "BossIn/Empty"}],
      "_moveInfos": [{"_pointGO": {"ref": "/BossIn/Empty"}, "_isOnRenderPos": 1, "_moveTo": [
        {"_duration": [1], "_aniState": 1.5, "_cure": {"keys": 3}, "_aniName": 7, "_offsetX": 2}]}]}}],
    "children": [{"name": "Empty"}, {"name": "Crowd", "components": [{"class": "Animator"}]}]})");
  ASSERT_TRUE(parsed);
  // Created after the parse and before Instantiate, because the fields are read, and the warnings
  // given, while the object is built.
  testsupport::LogRecorder log;
  root_ = E().Instantiate(*parsed);
  auto* boss = root_->GetComponent<BattleBossInCtrl>();
  ASSERT_NE(boss, nullptr);
  const MoveToData stepDefaults;
  EXPECT_EQ(boss->_bossInDuration, 0);
  EXPECT_EQ(boss->_bossStartPoint.Get(), nullptr);
  // Items that resolve to nothing keep their place as empty handles, so the list still has three
  // entries and the crowd stays at index 1.
  ASSERT_EQ(boss->_playAnimator.size(), 3u);
  EXPECT_EQ(boss->_playAnimator[0].Get(), nullptr);
  EXPECT_EQ(boss->_playAnimator[1].Get(), root_->GetTransform().Find("Crowd")->GetObject().GetComponent<engine::Animator>());
  EXPECT_EQ(boss->_playAnimator[2].Get(), nullptr);  // an object without an animator
  ASSERT_EQ(boss->_moveInfos.size(), 1u);
  const MoveData& slot = boss->_moveInfos[0];
  EXPECT_EQ(slot._pointGO.Get(), &root_->GetTransform().Find("Empty")->GetObject());  // a leading slash is the same path
  EXPECT_EQ(slot._isOnRenderPos, MoveData{}._isOnRenderPos);
  ASSERT_EQ(slot._moveTo.size(), 1u);
  const MoveToData& step = slot._moveTo[0];
  EXPECT_EQ(step._duration, stepDefaults._duration);
  EXPECT_EQ(step._aniState, stepDefaults._aniState);
  EXPECT_EQ(step._aniName, stepDefaults._aniName);
  EXPECT_EQ(step._cure.Keys().size(), stepDefaults._cure.Keys().size());
  EXPECT_EQ(step._offsetX, 2);  // the good values beside them are read

  const std::vector<std::string> warnings = log.Messages(engine::LogType::Warning);
  // Fields nested in a slot or a step are reported under the component and its object, without the
  // slot's index. The null and the animator-less item of _playAnimator are missing from this list
  // because they give no warning; the total of 7 below confirms it.
  for (const char* field : {"_bossInDuration", "_bossStartPoint", "_isOnRenderPos", "_duration", "_aniState", "_cure",
                            "_aniName"}) {
    const std::string named = std::string("BattleBossInCtrl on 'BossIn': field \"") + field + "\" ";
    EXPECT_EQ(log.Count(named), 1u) << field;
  }
  EXPECT_EQ(warnings.size(), 7u) << ::testing::PrintToString(warnings);
}

TEST_F(BossEntranceTest, AttachingOutsideTheSlotsOrWithoutAUnitOnlyLogs) {
  BattleBossInCtrl* boss = Load();
  testsupport::LogRecorder log;
  engine::Object* unit = E().CreateObject("Boss");
  // The template has two slots, so 0 and 3 lie just outside the valid numbers 1 and 2. Together
  // with the pointless slot and the null unit, these calls account for the 4 warnings.
  boss->SetCharacterData(0, unit);
  boss->SetCharacterData(3, unit);
  boss->SetCharacterData(2, unit);  // the slot without a point
  boss->SetCharacterData(1, nullptr);
  EXPECT_EQ(unit->GetTransform().Parent(), nullptr);
  EXPECT_EQ(log.Of(engine::LogType::Warning).size(), 4u);
  EXPECT_TRUE(log.Contains("\"Boss\""));
  EXPECT_TRUE(log.Errors().empty());

  auto* onPoint = E().CreateObject("OnPoint");
  onPoint->GetTransform().SetPosition({7, 0, 1});
  // With this flag the roles are reversed: the point moves to the unit's position, (7, 0, 1), and
  // the unit is then attached at local zero, so it does not jump on screen.
  boss->_moveInfos[0]._isOnRenderPos = true;
  boss->SetCharacterData(1, onPoint);
  EXPECT_EQ(Slot1().Position(), (Vector3{7, 0, 1}));
  EXPECT_EQ(onPoint->GetTransform().LocalPosition(), Vector3::Zero());
}

}  // namespace
