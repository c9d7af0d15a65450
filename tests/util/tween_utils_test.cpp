/*
 * Tests the tween helpers by feeding the process-wide manager its frame times by hand, so each
 * value and completion falls on a known frame. Besides the values, many tests check ownership: a
 * probe hands out callbacks that share a token and later asks whether any of them is still held
 * after an end, a kill or a stop. The last part flips a card made of three UI objects and reads
 * the angles and visibility of its sides between frames.
 */
#include "util/tween_utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/log.h"
#include "ui/object.h"

namespace Tarnwell {
namespace {

// Runs on the process-wide manager; every test starts and ends with it empty.
class TweenUtilsTest : public ::testing::Test {
 protected:
  TweenUtilsTest() {
    engine::Log::SetConsoleOutput(false);
    TweenUtils::Tweens().KillAll();
  }
  // The tests' callbacks point at their local variables, so a tween left over would call into dead
  // objects during the next test's frames.
  ~TweenUtilsTest() override { TweenUtils::Tweens().KillAll(); }

  static void Frames(int count, float dt = 0.1f) {
    for (int i = 0; i < count; ++i) TweenUtils::Tweens().Update(dt, dt);
  }

  // A callback that records what it gets and whether it is still held.
  struct Probe {
    std::vector<float> values;
    int completions = 0;
    // Every callback handed out captures a copy of the token, so its use count tells how many
    // holders are left. The weak pointer must be declared after it, being initialised from it.
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    std::function<void(float)> Update() {
      // The callback also captures the probe's address, so the probe must stay in place for as
      // long as the tween may call it.
      return [this, t = token](float v) { values.push_back(v); };
    }
    TweenUtils::Complete Completion() {
      return [this, t = token] { ++completions; };
    }
    // Gives up the probe's own token first, so the answer is true only when no callback is left.
    // Ask this last: callbacks made afterwards would carry an empty token.
    bool Released() {
      token.reset();
      return watch.expired();
    }
  };
};

TEST_F(TweenUtilsTest, TweenFloatCallsWithIncreasingValuesEndingAtTheEndAndReleases) {
  Probe f;
  TweenUtils::TweenFloat(0, 10, 1, f.Update(), nullptr);
  // Four steps of 0.25 s give 2.5, 5, 7.5 and 10. The fifth comes after the end and must add no
  // value.
  Frames(5, 0.25f);
  ASSERT_EQ(f.values.size(), 4u);
  EXPECT_TRUE(std::is_sorted(f.values.begin(), f.values.end()));
  EXPECT_FLOAT_EQ(f.values[0], 2.5f);  // linear
  EXPECT_FLOAT_EQ(f.values.back(), 10);
  EXPECT_TRUE(f.Released());
}

TEST_F(TweenUtilsTest, TheEndCallsTheCompletionOnceThenReleasesBoth) {
  Probe f;
  TweenUtils::TweenFloat(0, 1, 0.5f, f.Update(), f.Completion());
  // One second of frames is twice the tween's length, which would show a second completion.
  Frames(10);
  EXPECT_EQ(f.completions, 1);
  EXPECT_TRUE(f.Released());
}

struct KillCase {
  bool complete;
  // Set on the tween beforehand, whereas the field above is the argument of the kill itself.
  bool killedIsComplete;
  int completions;
  float lastValue;
};

class TweenUtilsKill : public TweenUtilsTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(TweenUtilsKill, KillTweenCompletesOnlyWhenAskedOrSet) {
  const KillCase& c = GetParam();
  Probe f;
  auto t = TweenUtils::TweenFloat(0, 10, 1, f.Update(), f.Completion());
  TweenUtils::SetKilledIsComplate(t, c.killedIsComplete);
  // Half of the second has passed, so the last value is 5 when the kill comes.
  Frames(5);
  TweenUtils::KillTween(t, c.complete);
  EXPECT_EQ(f.completions, c.completions);
  EXPECT_FLOAT_EQ(f.values.back(), c.lastValue);
  EXPECT_TRUE(f.Released());  // a killed tween lets go of its callbacks too
  EXPECT_FALSE(t.IsActive());
}

// Asking for completion at the kill moves the value to its end, 10, and calls the completion. The
// setting alone calls the completion but leaves the value at 5.
INSTANTIATE_TEST_SUITE_P(, TweenUtilsKill,
                         ::testing::Values(KillCase{false, false, 0, 5}, KillCase{true, false, 1, 10},
                                           KillCase{false, true, 1, 5}));

TEST_F(TweenUtilsTest, StopTweenReleasesTheUpdateFunctionButTheTweenRunsOn) {
  Probe f;
  int key = 0;
  auto t = TweenUtils::TweenFloat(0, 1, 1, f.Update(), f.Completion(), &key);
  Frames(2);
  // The key given at creation finds the update function. Only that function is dropped; the
  // completion must still come when the second is over.
  TweenUtils::StopTween(&key);
  EXPECT_TRUE(f.watch.use_count() == 2);  // only the probe and the completion hold it now
  const std::size_t calls = f.values.size();
  Frames(20);
  EXPECT_EQ(f.values.size(), calls);
  EXPECT_EQ(f.completions, 1);
  EXPECT_TRUE(f.Released());
}

TEST_F(TweenUtilsTest, AnUpdateFunctionMayStopItselfWhileRunning) {
  int key = 0, calls = 0;
  TweenUtils::TweenFloat(
      0, 1, 1,
      [&](float) {
        ++calls;
        // The function is released in the middle of its own call, and the tween has to cope with
        // that. One call in five frames shows that it took effect at once.
        TweenUtils::StopTween(&key);
      },
      nullptr, &key);
  Frames(5);
  EXPECT_EQ(calls, 1);
}

TEST_F(TweenUtilsTest, StopTweenLeavesOtherFunctionsAlone) {
  int mine = 0, other = 0;
  std::vector<float> seen;
  TweenUtils::TweenFloat(
      0, 1, 1, [&](float v) { seen.push_back(v); }, nullptr, &other);
  TweenUtils::StopTween(&mine);
  // A null key must match nothing, just like the unknown key before it.
  TweenUtils::StopTween(nullptr);
  Frames(2);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(TweenUtilsTest, VectorsUseTheDefaultEase) {
  tween::Vector2 v2;
  engine::Vector3 v3;
  TweenUtils::TweenVector2(
      {0, 0}, {10, 20}, 1, [&](const tween::Vector2& v) { v2 = v; }, nullptr);
  TweenUtils::TweenVector3(
      {0, 0, 0}, {10, 20, 30}, 1, [&](const engine::Vector3& v) { v3 = v; }, nullptr);
  Frames(1, 0.5f);
  // The expected fraction comes from the default curve itself, so the test holds whichever curve
  // that is. Unlike the float tween, the vectors do not run linearly unless that curve does.
  const float k = tween::Evaluate(tween::kDefaultEase, 0.5f);
  EXPECT_FLOAT_EQ(v2.x, 10 * k);
  EXPECT_FLOAT_EQ(v2.y, 20 * k);
  EXPECT_TRUE(engine::Near(v3, engine::Vector3{10 * k, 20 * k, 30 * k}));
}

TEST_F(TweenUtilsTest, SettingsChangeHowTheTweenRuns) {
  Probe f;
  auto t = TweenUtils::TweenFloat(0, 1, 1, f.Update(), nullptr);
  TweenUtils::SetEase(t, static_cast<int>(tween::Ease::InQuad));
  // An unknown number keeps the ease set before, which the 0.25 below confirms.
  TweenUtils::SetEase(t, 999);  // ignored
  TweenUtils::SetDelay(t, 0.5f);
  TweenUtils::SetLoops(t, 2, true);
  // Half a second of the run at InQuad gives 0.5 * 0.5 = 0.25.
  Frames(1, 1.0f);  // 0.5 s of delay, then half the first run
  EXPECT_FLOAT_EQ(f.values.back(), 0.25f);
  // The 1.5 s cover the remaining half of the first run and the whole second run, which goes back
  // from 1 to 0.
  Frames(1, 1.5f);  // through the way back
  EXPECT_FLOAT_EQ(f.values.back(), 0);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenUtilsTest, OnCompleteReplacesTheCompletionAndReleasesItAfterItsCall) {
  Probe first, second;
  auto t = TweenUtils::TweenFloat(0, 1, 0.2f, nullptr, first.Completion());
  TweenUtils::OnComplete(t, second.Completion());
  // Checked before any frame: the replaced completion is let go at once, not when the tween ends.
  EXPECT_TRUE(first.Released());
  Frames(3);
  EXPECT_EQ(first.completions, 0);
  EXPECT_EQ(second.completions, 1);
  EXPECT_TRUE(second.Released());
}

TEST_F(TweenUtilsTest, SetTargetLetsTheManagerKillByTarget) {
  Probe f;
  int target = 0;
  auto t = TweenUtils::TweenFloat(0, 1, 1, f.Update(), f.Completion());
  TweenUtils::SetTarget(t, tween::TargetOf(&target));
  // Kill returns how many tweens it ended. Killing by target calls no completion.
  EXPECT_EQ(TweenUtils::Tweens().Kill(tween::TargetOf(&target)), 1);
  EXPECT_EQ(f.completions, 0);
}

// ---- card flip ----

class TurnCardTest : public TweenUtilsTest {
 protected:
  // The card starts with its back up; the flip's direction depends on this state.
  TurnCardTest() { front.SetVisible(false); }
  ui::Object part, back, front;
};

TEST_F(TurnCardTest, OpeningShowsTheFrontOnlyPastHalfWay) {
  TweenUtils::TurnCard(&part, &back, &front);
  bool sawHidden = false;
  // Forty frames of 1/60 s are about 0.67 s, enough for the flip to end.
  for (int i = 0; i < 40; ++i) {
    Frames(1, 1.0f / 60);
    const float x = back.RotationY();  // opening: back turns by the tween's value
    // The front stays half a turn behind the back, so it ends at 0 when the back reaches 180. At
    // exactly 90 the back is still the visible side.
    EXPECT_FLOAT_EQ(front.RotationY(), x - 180);
    EXPECT_EQ(front.Visible(), x > 90) << "at " << x;
    EXPECT_EQ(back.Visible(), x <= 90) << "at " << x;
    sawHidden = sawHidden || !front.Visible();
  }
  EXPECT_TRUE(sawHidden);
  EXPECT_FLOAT_EQ(back.RotationY(), 180);
  EXPECT_FLOAT_EQ(front.RotationY(), 0);
  EXPECT_TRUE(front.Visible());
}

TEST_F(TurnCardTest, ASecondFlipDuringTheFirstIsIgnored) {
  TweenUtils::TurnCard(&part, &back, &front);
  Frames(10, 1.0f / 60);
  TweenUtils::TurnCard(&part, &back, &front);
  TweenUtils::TurnCard(&part, &front, &back);  // any of the three busy: ignored
  // A flip is a single tween, so a count of one shows that neither later call added another.
  EXPECT_EQ(TweenUtils::Tweens().ActiveCount(), 1u);
  Frames(40, 1.0f / 60);
  EXPECT_TRUE(front.Visible());
  EXPECT_FALSE(back.Visible());
}

TEST_F(TurnCardTest, ClosingTurnsBackTheOtherWay) {
  TweenUtils::TurnCard(&part, &back, &front);
  Frames(40, 1.0f / 60);
  // The arguments are the same as for opening; what changed is the state the first flip left.
  TweenUtils::TurnCard(&part, &back, &front);  // the first has ended: closes
  Frames(5, 1.0f / 60);
  // When closing, the two sides swap roles: the front turns by the tween's value and the back
  // follows half a turn behind.
  const float x = front.RotationY();
  EXPECT_FLOAT_EQ(back.RotationY(), x - 180);
  EXPECT_TRUE(front.Visible());
  Frames(40, 1.0f / 60);
  EXPECT_FALSE(front.Visible());
  EXPECT_TRUE(back.Visible());
}

TEST_F(TurnCardTest, AFlipIsIgnoredWhileAnotherTweenHasOneOfTheSidesAsTarget) {
  // This tween has no functions; it only makes the front busy, so the flip must not start.
  auto t = TweenUtils::TweenFloat(0, 1, 1, nullptr, nullptr);
  TweenUtils::SetTarget(t, tween::TargetOf(static_cast<const void*>(&front)));
  TweenUtils::TurnCard(&part, &back, &front);
  EXPECT_EQ(TweenUtils::Tweens().ActiveCount(), 1u);
}

TEST_F(TurnCardTest, ASideDestroyedDuringTheFlipStopsIt) {
  auto doomed = std::make_unique<ui::Object>();
  doomed->SetVisible(false);
  TweenUtils::TurnCard(&part, &back, doomed.get());
  Frames(5, 1.0f / 60);
  // The flip is under way with a side that no longer exists, and the coming frames must not touch
  // it.
  doomed.reset();
  Frames(40, 1.0f / 60);
  EXPECT_EQ(TweenUtils::Tweens().ActiveCount(), 0u);
  TweenUtils::TurnCard(nullptr, &back, &front);  // missing objects: nothing
  EXPECT_EQ(TweenUtils::Tweens().ActiveCount(), 0u);
}

}  // namespace
}  // namespace Tarnwell
