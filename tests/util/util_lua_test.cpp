/*
 * Checks the tween, ease and alarm functions that RegisterUtilLua gives to Lua scripts. A typical
 * test runs a Lua chunk that starts tweens, steps the shared tween manager by hand, then reads Lua
 * globals back to see what the callbacks did. Because time moves only through those steps, call
 * counts and end values are exact. Many tests also count the script functions still referenced
 * from native code, so a callback kept after completion, kill or removal shows up as a failure.
 */
#include "util/util_lua.h"

#include <gtest/gtest.h>

#include "platform/engine/engine_fixture.h"
#include "platform/lua/lua_fixture.h"
#include "tween/transform_tweens.h"
#include "ui/object.h"
#include "util/alarm_clock.h"
#include "util/tween_utils.h"

namespace Tarnwell {
namespace {

// A Lua state with the utilities registered, on an engine, with the
// process-wide tween manager emptied around every test.
class UtilLuaTest : public lua::testing::LuaTest {
 protected:
  UtilLuaTest() : engine_({.root = root_.Path()}) {
    engine::Log::SetConsoleOutput(false);
    TweenUtils::Tweens().KillAll();
    RegisterUtilLua(state);
    // Taken after registration, so any function references that registering leaves behind are not
    // counted and HeldRefs() reports only what the test itself added.
    baselineRefs = state.LiveFunctionRefCount();
  }
  // This body runs before the members and the base class are destroyed, so tweens holding script
  // functions are dropped while the inherited Lua state still exists.
  ~UtilLuaTest() override { TweenUtils::Tweens().KillAll(); }

  // With the default step of 0.1, a tween of length 1 gets ten updates. Tests that need completion
  // run a frame or more beyond that.
  static void Frames(int count, float dt = 0.1f) {
    for (int i = 0; i < count; ++i) TweenUtils::Tweens().Update(dt, dt);
  }
  std::int64_t HeldRefs() const { return state.LiveFunctionRefCount() - baselineRefs; }

  // Must stay declared before engine_: members are initialized in declaration order, and engine_
  // is built from root_.Path().
  enginetest::TempRoot root_;
  engine::Engine engine_;
  std::int64_t baselineRefs = 0;
};

TEST_F(UtilLuaTest, TweenFloatCallsTheScriptWithIncreasingValuesEndingAtTenAndReleasesIt) {
  Run(R"(
    seen = {}
    local function f(v) seen[#seen + 1] = v end
    tweener = TweenUtils.TweenFloat(0, 10, 1, f, nil)
  )");
  // Only f is held, since the completion argument is nil.
  EXPECT_EQ(HeldRefs(), 1);
  Frames(12);
  EXPECT_TRUE(Eval<bool>(R"((function()
    for i = 2, #seen do if seen[i] <= seen[i - 1] then return false end end
    return #seen == 10 and seen[#seen] == 10 end)())"));
  EXPECT_EQ(HeldRefs(), 0);
  EXPECT_FALSE(Eval<bool>("tweener:IsActive()"));
}

TEST_F(UtilLuaTest, AnUpdateErrorIsReportedAndTheTweenGoesOnForEveryKind) {
  // Each string leaves its call open; the duration, both callbacks and the closing bracket are
  // appended below, so the three kinds run the same script.
  for (const char* start : {"TweenUtils.TweenFloat(0, 1", "TweenUtils.TweenVector2(Vector2(0, 0), Vector2(1, 1)",
                            "TweenUtils.TweenVector3(Vector3.Zero(), Vector3.One()"}) {
    TweenUtils::Tweens().KillAll();
    Run(std::string("calls = 0; done = false; ") + start +
        ", 1, function(v) calls = calls + 1; error('bad step') end, function() done = true end)");
    Frames(11);
    EXPECT_EQ(Eval<int>("calls"), 10) << start;
    EXPECT_TRUE(Eval<bool>("done")) << start;
  }
}

TEST_F(UtilLuaTest, UpdateErrorsReachTheErrorReport) {
  Run("TweenUtils.TweenVector3(Vector3.Zero(), Vector3.One(), 1, function(v) error('vector step') end)");
  // Drops earlier reports so that the count below covers this single step.
  errors.clear();
  Frames(1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("vector step"), std::string::npos);
}

TEST_F(UtilLuaTest, VectorTweensHandTheScriptVectors) {
  Run(R"(
    last = nil
    TweenUtils.TweenVector2(Vector2(0, 0), Vector2(4, 8), 1, function(v) last = v end)
  )");
  Frames(11);
  EXPECT_FLOAT_EQ(Eval<float>("last.x"), 4);
  EXPECT_FLOAT_EQ(Eval<float>("last.y"), 8);
}

// StopTween takes the update function, not the tweener, so the script must pass the very same
// function value. The global stop closes over f to keep it reachable after the chunk's locals are
// gone.
TEST_F(UtilLuaTest, StopTweenReleasesTheFunctionWhileTheTweenCompletes) {
  Run(R"(
    calls = 0; done = false
    local function f(v) calls = calls + 1 end
    TweenUtils.TweenFloat(0, 1, 1, f, function() done = true end)
    stop = function() TweenUtils.StopTween(f) end
  )");
  Frames(3);
  Run("stop()");
  EXPECT_EQ(HeldRefs(), 1);  // the completion only
  Frames(10);
  // Still the three calls from before the stop, although the tween ran on to its completion.
  EXPECT_EQ(Eval<int>("calls"), 3);
  EXPECT_TRUE(Eval<bool>("done"));
  EXPECT_EQ(HeldRefs(), 0);
}

TEST_F(UtilLuaTest, KillTweenWithoutCompletionCallsNeitherButReleasesBoth) {
  Run(R"(
    calls = 0; done = false
    t = TweenUtils.TweenFloat(0, 1, 1, function() calls = calls + 1 end, function() done = true end)
  )");
  Frames(2);
  Run("TweenUtils.KillTween(t, false)");
  Frames(5);
  EXPECT_EQ(Eval<int>("calls"), 2);
  EXPECT_FALSE(Eval<bool>("done"));
  EXPECT_EQ(HeldRefs(), 0);
  Run("TweenUtils.KillTween(t, true)");  // a dead tween: nothing happens
}

// The watch table has weak values, so it does not keep owner alive. Once the chunk ends, its local
// is gone too, and only the pending completion can hold the table.
TEST_F(UtilLuaTest, OnCompleteWithSelfCallsItAndReleasesFunctionAndTable) {
  Run(R"(
    got = nil
    watch = setmetatable({}, {__mode = 'v'})
    local owner = {name = 'owner'}
    watch.owner = owner
    t = TweenUtils.TweenFloat(0, 1, 0.2, nil, nil)
    TweenUtils.OnComplete(t, function(self) got = self.name end, owner)
  )");
  // One reference for the function; the self table does not add to this count.
  EXPECT_EQ(HeldRefs(), 1);
  Frames(3);
  EXPECT_EQ(Eval<std::string>("got"), "owner");
  EXPECT_EQ(HeldRefs(), 0);
  // The weak entry is cleared only by a collection, so one is forced before looking. The global
  // got holds just the name string, not the table.
  Run("collectgarbage(); collectgarbage()");
  EXPECT_TRUE(Eval<bool>("watch.owner == nil"));
}

TEST_F(UtilLuaTest, OnCompleteErrorsAreReportedAndTheFunctionReleased) {
  Run(R"(
    t = TweenUtils.TweenFloat(0, 1, 0.1, nil, nil)
    TweenUtils.OnComplete(t, function() error('completion failed') end)
  )");
  errors.clear();
  Frames(2);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("completion failed"), std::string::npos);
  EXPECT_EQ(HeldRefs(), 0);
  EXPECT_NE(RunFailing("TweenUtils.OnComplete(1, function() end)").find("Tweener expected"), std::string::npos);
}

TEST_F(UtilLuaTest, SettingsFromTheScripts) {
  Run(R"(
    last = nil; done = 0
    t = TweenUtils.TweenFloat(0, 1, 1, function(v) last = v end, function() done = done + 1 end)
    TweenUtils.SetEase(t, Ease.InQuad)
    TweenUtils.SetDelay(t, 0.5)
    TweenUtils.SetLoops(t, 2, true)
  )");
  Frames(1, 1.0f);
  // A step of 1.0 less the 0.5 delay leaves the tween halfway, and InQuad gives 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(Eval<float>("last"), 0.25f);
  Frames(1, 1.5f);
  // The total is now 2.5: the delay of 0.5 plus two loops of 1. The second loop runs backwards, so
  // the last value is 0, and completion fires once rather than once per loop.
  EXPECT_FLOAT_EQ(Eval<float>("last"), 0);
  EXPECT_EQ(Eval<int>("done"), 1);
  Run(R"(
    k = TweenUtils.TweenFloat(0, 1, 1, nil, function() done = done + 1 end)
    TweenUtils.SetKilledIsComplate(k, true)
    TweenUtils.KillTween(k, false)
  )");
  // With the setting on, even a kill passing false runs the completion, taking done from 1 to 2.
  EXPECT_EQ(Eval<int>("done"), 2);
}

TEST_F(UtilLuaTest, ATransformTargetIsKilledByNativeCode) {
  engine::Object* object = engine_.CreateObject("Card");
  state.SetGlobal("tr", engine::Handle<engine::Transform>(&object->GetTransform()));
  Run(R"(
    t = TweenUtils.TweenFloat(0, 1, 1, nil, nil)
    TweenUtils.SetTarget(t, tr)
    u = TweenUtils.TweenFloat(0, 1, 1, nil, nil)
    TweenUtils.SetTarget(u, {})
    TweenUtils.SetTarget(u, nil)
  )");
  // Only t counts. A plain table or nil is accepted as a target without an error, but does not tie
  // u to the transform.
  EXPECT_EQ(TweenUtils::Tweens().Kill(tween::TargetOf(object->GetTransform())), 1);
  EXPECT_FALSE(Eval<bool>("t:IsActive()"));
  EXPECT_TRUE(Eval<bool>("u:IsActive()"));
}

TEST_F(UtilLuaTest, TurnCardTakesUiObjectsFromTheScripts) {
  ui::Object part, back, front;
  front.SetVisible(false);
  state.SetGlobal("part", engine::Handle<ui::Object>(&part));
  state.SetGlobal("back", engine::Handle<ui::Object>(&back));
  state.SetGlobal("front", engine::Handle<ui::Object>(&front));
  Run("TweenUtils.TurnCard(part, back, front)");
  Frames(2, 1.0f / 60);
  // A second turn starts while the first is two frames in; the count below shows that they do not
  // run side by side.
  Run("TweenUtils.TurnCard(part, back, front)");
  EXPECT_EQ(TweenUtils::Tweens().ActiveCount(), 1u);
  Frames(40, 1.0f / 60);
  EXPECT_TRUE(Eval<bool>("front.Visible and not back.Visible"));
  EXPECT_FLOAT_EQ(Eval<float>("back.RotationY"), 180);
}

TEST_F(UtilLuaTest, AlarmsFromTheScriptsRingAndAreReleasedWhenRemoved) {
  auto* clock = engine_.CreateObject("GameManager")->AddComponent<AlarmClockManager>();
  state.SetGlobal("clock", engine::Handle<AlarmClockManager>(clock));
  Run(R"(
    rang = {}
    clock:SetStartTime(100)
    local a = AlarmClockItem(100.5, function() rang[#rang + 1] = 'a' end)
    local b = AlarmClockItem.New(101, function() rang[#rang + 1] = 'b'; clock:RemoveACItem('b') end)
    clock:AddACTime('a', a)
    clock:AddACTime('b', b)
    clock:AddACTime('quiet', AlarmClockItem(100.7))
    a.m_time = 100.6          -- the clock holds the same item the script has
  )");
  // The quiet alarm has no function, so three alarms hold two references.
  EXPECT_EQ(HeldRefs(), 2);
  Run("clock:UpdateByElapse(1)");
  // The clock goes from 100 to 101, so an alarm set for exactly the new time also rings.
  EXPECT_EQ(Eval<std::string>("table.concat(rang, ',')"), "a,b");
  // A rung alarm stays in the clock until it is removed: a and quiet are left, while b took itself
  // out from its own callback.
  EXPECT_EQ(clock->AlarmCount(), 2u);
  EXPECT_EQ(HeldRefs(), 1);  // b removed itself: released after the tick
  EXPECT_EQ(Eval<int>("clock:GetTime()"), 101);
  EXPECT_DOUBLE_EQ(Eval<double>("clock:GetAccurateTime()"), 101);
  Run("clock:RemoveACItem('a')");
  EXPECT_EQ(HeldRefs(), 0);
}

TEST_F(UtilLuaTest, EaseNumbersByName) {
  EXPECT_EQ(Eval<int>("Ease.Linear"), 0);
  EXPECT_EQ(Eval<int>("Ease.OutQuad"), static_cast<int>(tween::Ease::OutQuad));
  // Ties the last ease name to the native count, so the numbers scripts see must stay in step with
  // the enum.
  EXPECT_EQ(Eval<int>("Ease.InOutBounce"), tween::kEaseCount - 1);
}

TEST_F(UtilLuaTest, RegisteringAgainChangesNothing) {
  // The fixture's constructor has already registered once on this state.
  RegisterUtilLua(state);
  Run("t = TweenUtils.TweenFloat(0, 1, 1, nil, nil); t:Kill()");
  EXPECT_FALSE(Eval<bool>("t:IsActive()"));
}

}  // namespace
}  // namespace Tarnwell
