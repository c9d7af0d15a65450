/*
 * Checks the tween manager on plain values, with time passed in by hand instead of by an engine. A
 * test creates a tween through the manager, configures it through the returned handle, and calls
 * Step, which feeds the manager scaled and unscaled seconds. A Recorder keeps the values written,
 * so a test can tell a late or repeated write from a correct final value. Callbacks capture locals
 * and fixture members by reference, so these have to outlive the updates that run them.
 */
#include "tween/tween.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tween {
namespace {

// Addition, subtraction and scaling by a float are what this type offers, and they are enough for
// it to be tweened.
struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
};

// A float the tweens write into, and every value they wrote.
struct Recorder {
  float value = 0;
  std::vector<float> seen;
  // The returned function keeps a pointer to this recorder, so the recorder must stay where it is
  // for as long as a tween can still write.
  std::function<void(const float&)> Setter() {
    return [this](const float& v) {
      value = v;
      seen.push_back(v);
    };
  }
};

class TweenTest : public ::testing::Test {
 protected:
  // Steps `frames` frames of `dt` seconds, scaled and unscaled alike unless
  // a time scale is given.
  void Step(int frames, float dt, float timeScale = 1) {
    // The first argument is scaled time and the second is real time. A timeScale of 0 therefore
    // holds scaled tweens while unscaled ones go on.
    for (int i = 0; i < frames; ++i) manager.Update(dt * timeScale, dt);
  }
  Manager manager;
  Recorder rec;
};

TEST_F(TweenTest, LinearFromToWritesIncreasingValuesAndEndsExactly) {
  Tweener t = manager.FromTo(0.0f, 10.0f, 1.0f, rec.Setter()).SetEase(Ease::Linear);
  Step(4, 0.25f);
  ASSERT_EQ(rec.seen.size(), 4u);
  EXPECT_FLOAT_EQ(rec.seen[0], 2.5f);
  EXPECT_FLOAT_EQ(rec.seen[1], 5.0f);
  EXPECT_FLOAT_EQ(rec.seen[2], 7.5f);
  EXPECT_FLOAT_EQ(rec.seen[3], 10.0f);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(manager.ActiveCount(), 0u);
}

TEST_F(TweenTest, NewTweensUseTheDefaultEase) {
  manager.FromTo(0.0f, 1.0f, 1.0f, rec.Setter());
  Step(1, 0.5f);
  // Compared with the curve itself instead of a fixed number, so the test still holds if the
  // default ease is changed.
  EXPECT_FLOAT_EQ(rec.value, Evaluate(kDefaultEase, 0.5f));
}

TEST_F(TweenTest, TimeScaleZeroHoldsScaledTweensButNotUnscaledOnes) {
  Recorder real;
  manager.FromTo(0.0f, 1.0f, 1.0f, rec.Setter()).SetEase(Ease::Linear);
  manager.FromTo(0.0f, 1.0f, 1.0f, real.Setter()).SetEase(Ease::Linear).SetUpdate(UpdateType::Unscaled);
  // 30 frames of 1/60 s are 0.5 s of real time, the middle of the unscaled tween.
  Step(30, 1.0f / 60, /*timeScale=*/0);
  EXPECT_FLOAT_EQ(rec.value, 0.0f);
  EXPECT_NEAR(real.value, 0.5f, 1e-4);
  Step(30, 1.0f / 60, /*timeScale=*/0);
  EXPECT_FLOAT_EQ(real.value, 1.0f);
  EXPECT_EQ(manager.ActiveCount(), 1u);  // the scaled one still waits
}

TEST_F(TweenTest, DelayPassesBeforeTheTweenMovesAndItsRestCarriesOver) {
  manager.FromTo(0.0f, 1.0f, 1.0f, rec.Setter()).SetEase(Ease::Linear).SetDelay(0.5f);
  Step(1, 0.4f);
  EXPECT_TRUE(rec.seen.empty());
  Step(1, 0.2f);  // 0.1 s past the delay
  // One write after two steps: the step that ended inside the delay wrote nothing, and the second
  // passed on the 0.1 s that was left over.
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_NEAR(rec.value, 0.1f, 1e-5);
}

TEST_F(TweenTest, ToStartsFromTheValueAsItIsWhenTheDelayEnds) {
  float value = 1;
  manager.To<float>([&] { return value; }, [&](const float& v) { value = v; }, 3.0f, 1.0f)
      .SetEase(Ease::Linear)
      .SetDelay(0.5f);
  Step(1, 0.25f);
  value = 2;  // moved by something else during the delay
  // This step ends exactly at the 0.5 s delay, and the start is read as 2. Half of the way from 2
  // to 3 is 2.5; a start read at creation would have given 2.
  Step(1, 0.25f);
  Step(1, 0.5f);
  EXPECT_FLOAT_EQ(value, 2.5f);
}

struct LoopCase {
  int loops;
  LoopType type;
  // The value after the last repetition, which for Yoyo depends on whether the number of
  // repetitions is odd or even.
  float finalValue;
};

class TweenLoops : public TweenTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TweenLoops, EndOnTheRightSide) {
  const LoopCase& c = GetParam();
  int steps = 0;
  bool completed = false;
  manager.FromTo(0.0f, 1.0f, 1.0f, rec.Setter())
      .SetEase(Ease::Linear)
      .SetLoops(c.loops, c.type)
      .OnStepComplete([&] { ++steps; })
      .OnComplete([&] { completed = true; });
  // Stops one frame short of the end: for 3 loops that is 29 frames, or 2.9 s of 3 s. The two
  // frames that follow overshoot the end, so rounding in the sum of 0.1 s steps can't decide the
  // result.
  Step(c.loops * 10 - 1, 0.1f);
  EXPECT_FALSE(completed);
  Step(2, 0.1f);
  EXPECT_TRUE(completed);
  EXPECT_EQ(steps, c.loops);
  EXPECT_FLOAT_EQ(rec.value, c.finalValue);
}

// Yoyo ends at 1 after an odd number of repetitions and at 0 after an even one, while Restart ends
// at 1 either way.
INSTANTIATE_TEST_SUITE_P(, TweenLoops,
                         ::testing::Values(LoopCase{1, LoopType::Yoyo, 1}, LoopCase{2, LoopType::Yoyo, 0},
                                           LoopCase{3, LoopType::Yoyo, 1}, LoopCase{4, LoopType::Yoyo, 0},
                                           LoopCase{2, LoopType::Restart, 1}, LoopCase{3, LoopType::Restart, 1}));

TEST_F(TweenTest, YoyoRunsTheSecondRepetitionBackwards) {
  manager.FromTo(0.0f, 1.0f, 1.0f, rec.Setter()).SetEase(Ease::InQuad).SetLoops(2, LoopType::Yoyo);
  Step(1, 1.25f);  // a quarter into the way back
  // The way back replays the same curve in reverse: 0.25 into it is the curve at 0.75, about 0.56
  // for InQuad. Easing the way back afresh would give about 0.94.
  EXPECT_FLOAT_EQ(rec.value, Evaluate(Ease::InQuad, 0.75f));
}

TEST_F(TweenTest, OneLongFrameRunsEveryRepetitionItSpans) {
  int steps = 0;
  manager.FromTo(0.0f, 1.0f, 0.1f, rec.Setter()).SetLoops(5).OnStepComplete([&] { ++steps; });
  // 10 s would hold a hundred repetitions of 0.1 s, but the count stops at the five asked for.
  Step(1, 10.0f);
  EXPECT_EQ(steps, 5);
  EXPECT_FLOAT_EQ(rec.value, 1.0f);
}

TEST_F(TweenTest, InfiniteLoopsNeverComplete) {
  bool completed = false;
  manager.FromTo(0.0f, 1.0f, 0.5f, rec.Setter()).SetLoops(kInfiniteLoops).OnComplete([&] { completed = true; });
  Step(100, 0.1f);
  EXPECT_FALSE(completed);
  EXPECT_EQ(manager.ActiveCount(), 1u);
}

TEST_F(TweenTest, ZeroDurationJumpsToTheEndOnTheFirstUpdate) {
  bool completed = false;
  manager.FromTo(0.0f, 7.0f, 0.0f, rec.Setter()).OnComplete([&] { completed = true; });
  // A step of no time at all is enough, and it makes a single write.
  Step(1, 0.0f);
  EXPECT_EQ(rec.seen, std::vector<float>{7.0f});
  EXPECT_TRUE(completed);
}

TEST_F(TweenTest, ZeroDurationForeverRepeatsOncePerUpdate) {
  int steps = 0;
  // A repetition that takes no time never uses up the frame, so the manager has to stop after one
  // per update or the update would not return.
  manager.FromTo(0.0f, 1.0f, 0.0f, rec.Setter()).SetLoops(kInfiniteLoops).OnStepComplete([&] { ++steps; });
  Step(3, 0.1f);
  EXPECT_EQ(steps, 3);
}

// Two independent switches: complete moves the value to the end and runs the completion, while
// killedCountsAsComplete runs the completion but leaves the value where it was.
struct KillCase {
  bool complete;
  bool killedCountsAsComplete;
  float valueAfter;
  bool completionRan;
};

class TweenKill : public TweenTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(TweenKill, ByTarget) {
  const KillCase& c = GetParam();
  // Only the addresses of these two matter; they tell the targets apart.
  int target = 0, other = 0;
  Recorder untouched;
  bool completed = false, killed = false;
  Tweener t = manager.FromTo(0.0f, 10.0f, 1.0f, rec.Setter())
                  .SetEase(Ease::Linear)
                  .SetLoops(3, LoopType::Yoyo)
                  .SetTarget(TargetOf(&target))
                  .SetKilledCountsAsComplete(c.killedCountsAsComplete)
                  .OnComplete([&] { completed = true; })
                  .OnKill([&] { killed = true; });
  manager.FromTo(0.0f, 10.0f, 1.0f, untouched.Setter()).SetTarget(TargetOf(&other));
  // Half of the first repetition, so the value is 5 when the kill arrives.
  Step(1, 0.5f);
  EXPECT_TRUE(manager.IsTweening(TargetOf(&target)));

  EXPECT_EQ(manager.Kill(TargetOf(&target), c.complete), 1);

  EXPECT_FLOAT_EQ(rec.value, c.valueAfter);
  EXPECT_EQ(completed, c.completionRan);
  EXPECT_TRUE(killed);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FALSE(manager.IsTweening(TargetOf(&target)));
  EXPECT_TRUE(manager.IsTweening(TargetOf(&other)));
  Step(1, 0.5f);
  EXPECT_FLOAT_EQ(rec.value, c.valueAfter);  // a killed tween writes no more
}

// Completing jumps to the end of the last (third, forward) repetition.
INSTANTIATE_TEST_SUITE_P(, TweenKill,
                         ::testing::Values(KillCase{false, false, 5, false}, KillCase{true, false, 10, true},
                                           KillCase{false, true, 5, true}, KillCase{true, true, 10, true}));

TEST_F(TweenTest, KillByTargetZeroOrUnknownKillsNothing) {
  manager.FromTo(0.0f, 1.0f, 1.0f, rec.Setter());
  int unknown = 0;
  // The running tween was given no target, yet 0 does not select it.
  EXPECT_EQ(manager.Kill(0), 0);
  EXPECT_EQ(manager.Kill(TargetOf(&unknown)), 0);
  EXPECT_EQ(manager.ActiveCount(), 1u);
}

TEST_F(TweenTest, CompletingATweenStillInItsDelayBeginsItFirst) {
  float value = 4;
  Tweener t = manager.To<float>([&] { return value; }, [&](const float& v) { value = v; }, 8.0f, 1.0f).SetDelay(5);
  // The delay has not passed, so the tween has not begun. Completing it still writes the end
  // value.
  t.Kill(true);
  EXPECT_FLOAT_EQ(value, 8.0f);
}

TEST_F(TweenTest, KillAllWithCompletionCompletesEveryTween) {
  int completions = 0;
  for (int i = 0; i < 3; ++i) manager.FromTo(0.0f, 1.0f, 1.0f, rec.Setter()).OnComplete([&] { ++completions; });
  EXPECT_EQ(manager.KillAll(true), 3);
  EXPECT_EQ(completions, 3);
  EXPECT_EQ(manager.ActiveCount(), 0u);
}

TEST_F(TweenTest, ATweenMayKillItselfFromItsOwnSetter) {
  Tweener self;
  int writes = 0;
  // The handle is captured by reference because it is assigned only after the tween exists; the
  // setter first runs in Step. The kill writes the final value, which enters this setter a second
  // time, and the kill in there must do nothing or the calls would never end. Hence two writes.
  self = manager.FromTo(0.0f, 1.0f, 1.0f, [&](const float&) {
    ++writes;
    self.Kill(true);  // writes the final value once more, from inside the setter
  });
  Step(3, 0.1f);
  EXPECT_EQ(writes, 2);
  EXPECT_FALSE(self.IsActive());
}

TEST_F(TweenTest, ACompletionMayStartTheNextTweenWhichBeginsNextUpdate) {
  Recorder second;
  manager.FromTo(0.0f, 1.0f, 0.5f, rec.Setter()).OnComplete([&] {
    manager.FromTo(0.0f, 1.0f, 0.5f, second.Setter()).SetEase(Ease::Linear);
  });
  Step(1, 0.5f);
  EXPECT_TRUE(second.seen.empty());
  // The new tween got none of the update that created it, so 0.25 s of its 0.5 s puts it at 0.5.
  Step(1, 0.25f);
  EXPECT_FLOAT_EQ(second.value, 0.5f);
}

TEST_F(TweenTest, ACallbackMayKillOtherTweensByTargetDuringAnUpdate) {
  int target = 0;
  Recorder victim;
  // Created before its victim so that it is updated first. It takes 0.1 s, so the 0.2 s step
  // completes it and runs the kill.
  manager.FromTo(0.0f, 1.0f, 0.1f, rec.Setter()).OnComplete([&] { manager.Kill(TargetOf(&target)); });
  Tweener v = manager.FromTo(0.0f, 1.0f, 1.0f, victim.Setter()).SetTarget(TargetOf(&target));
  Step(1, 0.2f);
  EXPECT_FALSE(v.IsActive());
  EXPECT_TRUE(victim.seen.empty());  // killed before its turn in the same update
}

TEST_F(TweenTest, AFailedAliveCheckStopsTheTweenWithoutCompleting) {
  bool alive = true, completed = false, killed = false;
  manager.FromTo(0.0f, 1.0f, 1.0f, rec.Setter())
      .SetAliveCheck([&] { return alive; })
      .OnComplete([&] { completed = true; })
      .OnKill([&] { killed = true; });
  Step(1, 0.5f);
  const std::size_t writes = rec.seen.size();
  alive = false;
  // These two steps add a full second, enough to finish the tween if the failed check did not stop
  // it.
  Step(2, 0.5f);
  EXPECT_EQ(rec.seen.size(), writes);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(killed);
  EXPECT_EQ(manager.ActiveCount(), 0u);
}

TEST_F(TweenTest, AnEndedTweenReleasesEverythingItsCallbacksCaptured) {
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  Tweener t =
      manager.FromTo(0.0f, 1.0f, 0.5f, [captured](const float&) {}).OnUpdate([captured] {}).OnComplete([captured] {});
  captured.reset();
  Step(1, 0.25f);
  EXPECT_FALSE(watch.expired());
  Step(1, 0.25f);
  EXPECT_TRUE(watch.expired());
}

TEST_F(TweenTest, AKilledTweenReleasesItsCallbacksAtOnce) {
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  Tweener t = manager.FromTo(0.0f, 1.0f, 0.5f, [captured](const float&) {});
  captured.reset();
  t.Kill();
  EXPECT_TRUE(watch.expired());
}

TEST_F(TweenTest, HandlesOutliveTheirTweensAndTheManager) {
  Tweener t;
  {
    Manager local;
    // Assigned to the outer handle, which is then left without a manager when the block ends.
    t = local.FromTo(0.0f, 1.0f, 1.0f, rec.Setter());
    EXPECT_TRUE(t.IsActive());
  }
  EXPECT_FALSE(t.IsActive());
  t.SetDelay(1).SetLoops(3).Kill(true);  // all no-ops
  EXPECT_TRUE(rec.seen.empty());
}

TEST_F(TweenTest, PauseHoldsTheTweenUntilPlay) {
  Tweener t = manager.FromTo(0.0f, 1.0f, 1.0f, rec.Setter()).SetEase(Ease::Linear);
  Step(1, 0.25f);
  t.Pause();
  EXPECT_FALSE(t.IsPlaying());
  // A whole second passes while paused, more than the 0.75 s left, and none of it counts after
  // Play.
  Step(4, 0.25f);
  EXPECT_FLOAT_EQ(rec.value, 0.25f);
  t.Play();
  Step(1, 0.25f);
  EXPECT_FLOAT_EQ(rec.value, 0.5f);
}

TEST_F(TweenTest, ACustomCurveShapesTheValue) {
  manager.FromTo(0.0f, 10.0f, 1.0f, rec.Setter()).SetEase([](float t) { return t * t * t; });
  Step(1, 0.5f);
  // Half of the time gives 0.5 cubed, or 0.125, and 0.125 of 10 is 1.25.
  EXPECT_FLOAT_EQ(rec.value, 1.25f);
}

TEST_F(TweenTest, AnyTypeWithArithmeticTweens) {
  Vec2 got;
  manager.FromTo(Vec2{0, 10}, Vec2{10, 0}, 1.0f, [&](const Vec2& v) { got = v; }).SetEase(Ease::Linear);
  Step(1, 0.25f);
  EXPECT_FLOAT_EQ(got.x, 2.5f);
  EXPECT_FLOAT_EQ(got.y, 7.5f);
}

}  // namespace
}  // namespace tween
