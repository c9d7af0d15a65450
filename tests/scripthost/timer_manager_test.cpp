/*
 * Checks a manager that drives a list of timers from one shared schedule. In each round it calls
 * TimerUpdate on the listed timers and raises their tick, while marks on a TimerInfo keep it from
 * running or take it off the list. The fixture advances a virtual clock by 0.25 s a frame, so
 * rounds fall on known frames: with the one-second interval, on frames 1, 5, 9 and 13. Timers()
 * adds the manager on first use and Add() lists a counting timer, and scripts reach the same
 * manager through GetComponent.
 */
#include "scripthost/timer_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "script_host_support.h"

namespace {

using Tarnwell::TimerInfo;
using Tarnwell::TimerInfoPtr;
using Tarnwell::TimerManager;

// Counts its rounds and can run extra code inside one. The count goes up first, so that code
// already sees the current round included.
class Counter final : public Tarnwell::ITimerBehaviour {
 public:
  explicit Counter(std::function<void()> also = {}) : also_(std::move(also)) {}
  void TimerUpdate() override {
    ++updates;
    // Calling an empty std::function throws, so a counter made without extra code must skip it.
    if (also_) also_();
  }
  int updates = 0;

 private:
  std::function<void()> also_;
};

class TimerManagerTest : public scripthost_test::ScriptHostTest {
 protected:
  // A quarter second is exact in binary floating point, so four frames add up to 1.0 s with no
  // drift that could shift a round by a frame.
  TimerManagerTest() { E().GetVirtualClock()->SetFrameSeconds(0.25); }
  TimerManager& Timers() {
    if (timers_ == nullptr) timers_ = &AddManager<TimerManager>(Tarnwell::ManagerName::Timer);
    return *timers_;
  }
  // The returned TimerInfo is the handle that Stop, Remove and Resume take; keep it if the timer
  // is to be changed later.
  TimerInfoPtr Add(std::shared_ptr<Counter> counter) {
    auto info = std::make_shared<TimerInfo>("Counter", std::move(counter));
    Timers().AddTimerEvent(info);
    return info;
  }
  TimerManager* timers_ = nullptr;
};

TEST_F(TimerManagerTest, StartsWithAOneSecondIntervalAndARoundAtOnce) {
  auto counter = std::make_shared<Counter>();
  TimerInfoPtr info = Add(counter);
  StepFrames(1);  // starts: the first round at once
  EXPECT_FLOAT_EQ(Timers().Interval(), 1.0f);
  EXPECT_EQ(counter->updates, 1);
  StepFrames(3);  // 1.0 s of game time
  EXPECT_EQ(counter->updates, 1);
  StepFrames(1);
  EXPECT_EQ(counter->updates, 2);
  // Eight frames are 2.0 s, hence two more rounds after frame 5, on frames 9 and 13.
  StepFrames(8);
  EXPECT_EQ(counter->updates, 4);
  EXPECT_EQ(info->tick, 4);
}

TEST_F(TimerManagerTest, StopRemoveAndResumeActOnListedTimersOnly) {
  auto stopped = std::make_shared<Counter>();
  auto removed = std::make_shared<Counter>();
  auto resumed = std::make_shared<Counter>();
  TimerInfoPtr stopInfo = Add(stopped), removeInfo = Add(removed), resumeInfo = Add(resumed);
  TimerInfoPtr stranger = std::make_shared<TimerInfo>("Stranger", std::make_shared<Counter>());
  Timers().StopTimerEvent(stopInfo);
  Timers().RemoveTimerEvent(removeInfo);
  Timers().RemoveTimerEvent(resumeInfo);
  Timers().ResumeTimerEvent(resumeInfo);  // clears the removal mark
  Timers().StopTimerEvent(stranger);      // not listed: nothing
  Timers().ResumeTimerEvent(stopInfo);    // does not clear stop
  EXPECT_FALSE(stranger->stop);
  StepFrames(1);
  EXPECT_EQ(stopped->updates, 0);
  EXPECT_EQ(removed->updates, 0);
  EXPECT_EQ(resumed->updates, 1);
  // A stopped timer stays listed without running, whereas a removed one leaves the list. The
  // remaining two keep the order in which they were added.
  EXPECT_EQ(Timers().Objects(), (std::vector<TimerInfoPtr>{stopInfo, resumeInfo}));
  Timers().AddTimerEvent(resumeInfo);  // already listed
  EXPECT_EQ(Timers().Objects().size(), 2u);
}

TEST_F(TimerManagerTest, ATimerMayChangeTheListWhileTheRoundRuns) {
  TimerInfoPtr late;
  TimerInfoPtr self;
  // The lambda captures self by reference because self gets its value only after the counter is
  // made. The check on late keeps a second run from adding another timer.
  auto adder = std::make_shared<Counter>([&] {
    if (!late) late = Add(std::make_shared<Counter>());
    Timers().RemoveTimerEvent(self);
  });
  self = Add(adder);
  StepFrames(1);
  EXPECT_EQ(adder->updates, 1);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->tick, 0);  // added during the round: runs from the next one
  EXPECT_EQ(Timers().Objects(), (std::vector<TimerInfoPtr>{late}));
  // Four frames lead to the next round on frame 5, where the late timer runs for the first time.
  StepFrames(4);
  EXPECT_EQ(late->tick, 1);
}

TEST_F(TimerManagerTest, StartTimerReplacesTheScheduleAndRefusesTinyIntervals) {
  auto counter = std::make_shared<Counter>();
  Add(counter);
  StepFrames(1);
  ASSERT_EQ(counter->updates, 1);
  EXPECT_TRUE(Timers().StartTimer(0.5f));  // a round at once, then every 0.5 s
  // The count has gone up with no frame stepped, so StartTimer runs its first round inside the
  // call. Two frames of 0.25 s then bring the next.
  EXPECT_EQ(counter->updates, 2);
  StepFrames(2);
  EXPECT_EQ(counter->updates, 3);
  // Zero, a value close to it and a negative one are each refused with one error, leaving the
  // interval at 0.5.
  for (float tiny : {0.0f, 0.00001f, -1.0f}) {
    EXPECT_FALSE(Timers().StartTimer(tiny));
    EXPECT_FLOAT_EQ(Timers().Interval(), 0.5f);
  }
  EXPECT_EQ(log_.Errors().size(), 3u);
  StepFrames(2);
  // Two frames make one round at 0.5 s. A count above 4 would mean that a refused call had started
  // a second schedule beside the first.
  EXPECT_EQ(counter->updates, 4);  // the old schedule still runs, once
  Timers().StopTimer();
  StepFrames(8);
  EXPECT_EQ(counter->updates, 4);
  EXPECT_FALSE(Timers().IsRunning());
}

TEST_F(TimerManagerTest, ScriptsAddTimersWithAFunction) {
  WriteScript("Main.lua.txt", R"lua(
ticks = 0
function Main()
  local timers = Object.Find('GameManager'):GetComponent('TimerManager')
  info = TimerInfo.New('ScriptTimer', function() ticks = ticks + 1 end)
  timers:AddTimerEvent(info)
end
)lua");
  // Adds the manager before Main runs, since Main fetches it by component name.
  Timers();
  Lua().InitStart(false);
  StepFrames(5);
  // Five frames contain the rounds on frames 1 and 5. The script's info object shows the same tick
  // count as the manager's list.
  EXPECT_EQ(Global<int>("ticks"), 2);
  EXPECT_EQ(Lua().State()->DoString<double>("return info.tick"), 2);
  Lua().DoString("Object.Find('GameManager'):GetComponent('TimerManager'):StopTimerEvent(info)");
  StepFrames(8);
  EXPECT_EQ(Global<int>("ticks"), 2);
  EXPECT_EQ(Lua().State()->DoString<bool>("return info.stop"), true);
}

TEST_F(TimerManagerTest, AScriptTimerOfAClosedStateIsSkippedSilently) {
  WriteScript("Main.lua.txt", R"lua(
function Main()
  local timers = Object.Find('GameManager'):GetComponent('TimerManager')
  timers:AddTimerEvent(TimerInfo.New('ScriptTimer', function() end))
end
)lua");
  Timers();
  Lua().InitStart(false);
  StepFrames(1);
  ASSERT_EQ(Timers().Objects().size(), 1u);
  Lua().ReStart();  // the new state does not run Main: the old timer stays listed
  StepFrames(8);
  // One round ran before ReStart and two more fall within the eight frames. The tick goes on
  // counting, 1 + 2 = 3, although the function belongs to a state that is gone.
  EXPECT_EQ(Timers().Objects()[0]->tick, 3);
  EXPECT_TRUE(log_.Errors().empty());
}

}  // namespace
