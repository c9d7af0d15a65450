/*
 * Tests the alarm clock component by setting a start time, registering alarms and moving the clock
 * by explicit amounts or by engine frames. The handlers made by the fixture's helper record the
 * alarm's name and the clock value they saw, so a test can check both which alarms rang and when.
 * A tick from one time to another rings the alarms after the first time and up to the second.
 * Several tests change the alarms or the clock from inside a handler, where additions and removals
 * wait until the tick is over.
 */
#include "util/alarm_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/engine/engine_fixture.h"

namespace Tarnwell {
namespace {

// A clock component on an engine, driven by explicit real times unless a
// test steps frames. Rings are recorded as (alarm name, clock when it rang).
class AlarmClockTest : public enginetest::EngineTest {
 protected:
  // The fixture's base is constructed before its members, so the engine already exists when this
  // reference is bound.
  AlarmClockTest() : clock(*E().CreateObject("GameManager")->AddComponent<AlarmClockManager>()) {}

  AlarmClockManager::Item Alarm(const std::string& name, double time) {
    // The name is captured by value because the handler outlives this call. The clock is read when
    // the alarm rings, not when it is registered.
    auto item = std::make_shared<AlarmClockItem>(time, [this, name] { rings.emplace_back(name, clock.GetTime()); });
    clock.AddACTime(name, item);
    return item;
  }
  std::vector<std::string> Rung() const {
    std::vector<std::string> names;
    for (const auto& [name, at] : rings) names.push_back(name);
    return names;
  }

  AlarmClockManager& clock;
  std::vector<std::pair<std::string, std::int64_t>> rings;
};

TEST_F(AlarmClockTest, ATickRingsTheAlarmsAfterItsStartUpToItsEnd) {
  clock.SetStartTime(100, 0);
  Alarm("at100", 100);
  Alarm("at100.5", 100.5);
  Alarm("at101", 101);
  Alarm("at101.5", 101.5);
  // This tick covers 100 to 101 without 100 itself: the alarm at 100 is already past, 101 just
  // fits and 101.5 is still to come.
  clock.UpdateByElapse(1);
  EXPECT_EQ(Rung(), (std::vector<std::string>{"at100.5", "at101"}));
  EXPECT_EQ(clock.GetTime(), 101);
  EXPECT_EQ(clock.AlarmCount(), 4u);  // alarms stay after ringing
}

struct SetCase {
  const char* label;
  double startTime;
  std::int64_t clockAfter;
  double accurateAfter;
  int ringsExpected;  // alarms at 101, 102, ... 140, each in its own tick
};

class AlarmClockSetStart : public AlarmClockTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(AlarmClockSetStart, CatchesUpWithinThirtySecondsAndJumpsOtherwise) {
  const SetCase& c = GetParam();
  clock.SetStartTime(100, 0);
  for (int t = 101; t <= 140; ++t) Alarm("a" + std::to_string(t), t);
  // The second setting is the one under test. A step from 100 to 110 passes the alarms 101 to 110,
  // so ten ring; a jump passes the same alarms silently.
  clock.SetStartTime(c.startTime, 0);
  EXPECT_EQ(clock.GetTime(), c.clockAfter) << c.label;
  EXPECT_DOUBLE_EQ(clock.GetAccurateTime(), c.accurateAfter) << c.label;
  ASSERT_EQ(static_cast<int>(rings.size()), c.ringsExpected) << c.label;
  for (int i = 0; i < c.ringsExpected; ++i) {
    EXPECT_EQ(rings[i].first, "a" + std::to_string(101 + i));
    EXPECT_EQ(rings[i].second, 100 + i);  // rang in the tick from its second before
  }
}

// The rows at 29.5 and 30 s pin the limit: 29.5 s still catches up and rings 101 to 129, while
// exactly 30 s is a jump. The fractional rows show that GetTime drops the fraction (95.25 reads
// 95) and GetAccurateTime keeps it.
INSTANTIATE_TEST_SUITE_P(
    , AlarmClockSetStart,
    ::testing::Values(SetCase{"10 s ahead", 110, 110, 110, 10}, SetCase{"10.5 s ahead", 110.5, 110, 110.5, 10},
                      SetCase{"same time", 100, 100, 100, 0}, SetCase{"29.5 s ahead", 129.5, 129, 129.5, 29},
                      SetCase{"30 s ahead", 130, 130, 130, 0}, SetCase{"40 s ahead", 140, 140, 140, 0},
                      SetCase{"behind", 95.25, 95, 95.25, 0}));

TEST_F(AlarmClockTest, TheFirstSettingNeverRings) {
  Alarm("a", 5);
  // The clock had no start before, so going to 10 is no catching up and the alarm at 5 stays
  // silent.
  clock.SetStartTime(10, 0);
  EXPECT_TRUE(rings.empty());
  EXPECT_TRUE(clock.IsRunning());
}

TEST_F(AlarmClockTest, SettingTheClockBackLetsARungAlarmRingAgain) {
  clock.SetStartTime(100, 0);
  Alarm("a", 102);
  // The clock goes from 100 to 103 and passes 102. After the jump back the same stretch is covered
  // again, so the same alarm rings twice.
  clock.UpdateByElapse(3);
  clock.SetStartTime(100, 0);  // behind: a jump
  clock.UpdateByElapse(3);
  EXPECT_EQ(Rung(), (std::vector<std::string>{"a", "a"}));
}

TEST_F(AlarmClockTest, AnAlarmThatRemovesItsOwnKeyIsRemovedAfterTheTick) {
  clock.SetStartTime(100, 0);
  bool stillThereDuringTick = false;
  std::weak_ptr<int> handlerState;
  auto state = std::make_shared<int>(0);
  handlerState = state;
  clock.AddACTime("self", std::make_shared<AlarmClockItem>(100.5, [this, state, &stillThereDuringTick] {
                    clock.RemoveACItem("self");
                    // The count is taken right after the removal but still inside the tick, so the
                    // alarm must still be there.
                    stillThereDuringTick = clock.AlarmCount() == 1;
                  }));
  // With the test's own reference gone, only the handler's capture keeps the state alive. The weak
  // pointer then expires exactly when the handler is destroyed.
  state.reset();
  clock.UpdateByElapse(1);
  EXPECT_TRUE(stillThereDuringTick);
  EXPECT_EQ(clock.AlarmCount(), 0u);
  EXPECT_TRUE(handlerState.expired());  // disposed: the handler was released
}

TEST_F(AlarmClockTest, RegistrationsDuringATickTakeEffectAfterIt) {
  clock.SetStartTime(100, 0);
  auto late = std::make_shared<AlarmClockItem>(100.9, [this] { rings.emplace_back("late", clock.GetTime()); });
  // The late alarm is due at 100.9, inside the very tick that adds it at 100.5. As it joins only
  // after the tick, its time has passed and it does not ring.
  clock.AddACTime("first", std::make_shared<AlarmClockItem>(100.5, [this, late] { clock.AddACTime("late", late); }));
  clock.UpdateByElapse(1);
  EXPECT_TRUE(rings.empty());  // not registered yet when its second passed
  EXPECT_EQ(clock.AlarmCount(), 2u);
}

TEST_F(AlarmClockTest, AnAlarmRegisteredAgainUnderItsKeyKeepsItsHandler) {
  clock.SetStartTime(100, 0);
  AlarmClockManager::Item item;
  item = Alarm("repeat", 101);
  // The item is captured by reference; a copy of the shared pointer inside its own handler would
  // make the item keep itself alive.
  item->m_luaHandler = [this, &item] {
    rings.emplace_back("repeat", clock.GetTime());
    item->m_time += 2;
    clock.AddACTime("repeat", item);  // during its tick
  };
  // Going from 100 to 106 rings three times and leaves the item set to 107.
  clock.UpdateByElapse(6);
  EXPECT_EQ(rings.size(), 3u);      // 101, 103, 105
  clock.AddACTime("repeat", item);  // outside a tick, the same item again
  // The clock goes from 106 to 108 and passes 107. This ring proves that registering the same item
  // again did not clear its handler, as replacing it by another item would.
  clock.UpdateByElapse(2);
  EXPECT_EQ(rings.size(), 4u);
}

TEST_F(AlarmClockTest, ReplacingOrRemovingAnAlarmDisposesIt) {
  clock.SetStartTime(100, 0);
  auto old = Alarm("k", 101);
  Alarm("k", 102);
  // The test still holds the old item, so an empty handler shows that it was cleared, not merely
  // dropped from the clock.
  EXPECT_FALSE(old->m_luaHandler);
  auto gone = Alarm("gone", 101);
  clock.RemoveACItem("gone");
  clock.RemoveACItem("never there");
  EXPECT_FALSE(gone->m_luaHandler);
  clock.UpdateByElapse(3);
  EXPECT_EQ(Rung(), std::vector<std::string>{"k"});
  EXPECT_EQ(clock.AlarmCount(), 1u);
}

TEST_F(AlarmClockTest, AHandlerMaySetTheClockWithoutUpsettingTheTick) {
  clock.SetStartTime(100, 0);
  Alarm("a", 100.5);
  // This handler runs between the other two alarms. The one at 100.7 must still ring, and the one
  // at 100.5 must not ring twice although the clock is set back before it.
  clock.AddACTime("reset", std::make_shared<AlarmClockItem>(100.6, [this] { clock.SetStartTime(100.2, 0); }));
  Alarm("b", 100.7);
  clock.UpdateByElapse(1);
  EXPECT_EQ(Rung(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AlarmClockTest, ANonNumberStartTimeIsIgnored) {
  clock.SetStartTime(std::nan(""), 0);
  EXPECT_FALSE(clock.IsRunning());
}

TEST_F(AlarmClockTest, FramesAdvanceTheClockByRealTimeWhateverTheTimeScale) {
  E().GetVirtualClock()->SetFrameSeconds(0.25);
  StepFrames(1);
  clock.SetStartTime(100);
  Alarm("a", 102);
  // With game time standing still, only real time can bring the clock to 102: eight frames of 0.25
  // s.
  E().GetTime().SetTimeScale(0);
  StepFrames(8);  // 2 s of real time
  EXPECT_EQ(clock.GetTime(), 102);
  EXPECT_EQ(Rung(), std::vector<std::string>{"a"});
}

TEST_F(AlarmClockTest, AStoppedClockDoesNotAdvance) {
  // Without a start this advance is dropped, so the clock reads 5 after the next line and not 55.
  clock.Advance(50);
  clock.UpdateByElapse(5);
  EXPECT_EQ(clock.GetTime(), 5);  // UpdateByElapse is explicit; frames wait for a start
  StepFrames(100);
  EXPECT_EQ(clock.GetTime(), 5);
}

TEST(AlarmClockItemTest, RingsOnlyWithinItsWindowAndFailuresStayInside) {
  engine::Log::SetConsoleOutput(false);
  int calls = 0;
  AlarmClockItem item(10, [&] { ++calls; });
  const struct {
    double from, to;
    bool rings;
  } cases[] = {{9, 10, true}, {10, 11, false}, {9.5, 9.9, false}, {9.99, 10.01, true}};
  // The window leaves out its start and includes its end: 10 lies in 9 to 10 but not in 10 to 11.
  // Two of the four cases ring, hence two calls.
  for (const auto& c : cases) EXPECT_EQ(item.CheckIsDone(c.from, c.to), c.rings) << c.from << ".." << c.to;
  EXPECT_EQ(calls, 2);
  // A handler that throws still counts as rung, and the exception must not leave CheckIsDone. An
  // item without a handler is done in the same way.
  AlarmClockItem failing(1, [] { throw std::runtime_error("boom"); });
  EXPECT_TRUE(failing.CheckIsDone(0, 1));
  AlarmClockItem silent(1);
  EXPECT_TRUE(silent.CheckIsDone(0, 1));
}

}  // namespace
}  // namespace Tarnwell
