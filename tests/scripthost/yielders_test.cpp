/*
 * Checks that Yielders hands out shared wait objects while Enabled is true and new ones while it
 * is false, and that C++ tasks and Lua scripts can use them. Enabled and the cache are static
 * state, so the fixture resets both before and after each test. The rounding of seconds to fixed
 * updates is checked separately.
 */
#include "scripthost/yielders.h"

#include <gtest/gtest.h>

#include <vector>

#include "script_host_support.h"

namespace {

class YieldersTest : public scripthost_test::ScriptHostTest {
 protected:
  YieldersTest() {
    Yielders::Enabled = true;
    Yielders::ClearWaitForSeconds();
  }
  ~YieldersTest() override {
    Yielders::Enabled = true;
    Yielders::ClearWaitForSeconds();
  }
};

TEST_F(YieldersTest, WaitObjectsAreSharedWhileEnabled) {
  // The counter is static and may already have counted in earlier tests, so only the difference is
  // compared.
  const int before = Yielders::_internalCounter;
  const auto half = Yielders::GetWaitForSeconds(0.5f);
  EXPECT_EQ(Yielders::GetWaitForSeconds(0.5f), half);
  EXPECT_NE(Yielders::GetWaitForSeconds(0.25f), half);
  EXPECT_FLOAT_EQ(half->Seconds(), 0.5f);
  EXPECT_EQ(Yielders::EndOfFrame(), Yielders::EndOfFrame());
  EXPECT_EQ(Yielders::FixedUpdate(), Yielders::FixedUpdate());
  Yielders::ClearWaitForSeconds();
  EXPECT_NE(Yielders::GetWaitForSeconds(0.5f), half);
  // Requests answered from the cache count too: three for seconds, two each for EndOfFrame and
  // FixedUpdate, and one after the clearing make 8.
  EXPECT_EQ(Yielders::_internalCounter - before, 8);
}

TEST_F(YieldersTest, DisabledEveryRequestMakesANewObjectAndSecondsWarn) {
  Yielders::Enabled = false;
  EXPECT_NE(Yielders::GetWaitForSeconds(0.5f), Yielders::GetWaitForSeconds(0.5f));
  EXPECT_NE(Yielders::EndOfFrame(), Yielders::EndOfFrame());
  EXPECT_NE(Yielders::FixedUpdate(), Yielders::FixedUpdate());
  // Both warnings come from the two GetWaitForSeconds calls; the other two kinds make new objects
  // silently.
  EXPECT_EQ(log_.Messages(engine::LogType::Warning),
            (std::vector<std::string>(2, "WaitForSeconds GetWaitForSeconds  new")));
}

TEST_F(YieldersTest, FixedUpdateCountRoundsUpARemainder) {
  E().GetTime().SetFixedDeltaTime(0.033f);
  // With a step of 0.033, 0.1 s is 3.03 steps and gives 4, and 1 s is 30.3 steps and gives 31. The
  // exact multiple 0.066 must stay 2, and negative time gives 0.
  const std::vector<std::pair<float, int>> cases = {{0.0f, 0},    {0.033f, 1}, {0.066f, 2}, {0.1f, 4},
                                                    {0.0331f, 2}, {1.0f, 31},  {-1.0f, 0}};
  for (const auto& [seconds, count] : cases) EXPECT_EQ(Yielders::GetFixedUpdateCount(seconds), count) << seconds;
}

class Waiter : public engine::Component {
 public:
  engine::Task Run() {
    co_await *Yielders::GetWaitForSeconds(0.5f);
    waitedUntil = GetEngine().GetTime().GetTime();
    co_await *Yielders::EndOfFrame();
    co_await *Yielders::FixedUpdate();
    done = true;
  }
  // Negative until the first wait is over, which tells "still waiting" from any game time.
  float waitedUntil = -1;
  bool done = false;
};

TEST_F(YieldersTest, TasksAwaitTheCachedObjects) {
  Waiter* waiter = Host().AddComponent<Waiter>();
  waiter->StartTask(waiter->Run());
  // Four frames fall short of half a second and the fifth reaches it. By the end of the sixth, the
  // end-of-frame and fixed-update waits must be over as well.
  StepFrames(4);
  EXPECT_LT(waiter->waitedUntil, 0);
  StepFrames(1);  // game time 0.5
  EXPECT_NEAR(waiter->waitedUntil, 0.5f, 1e-4);
  StepFrames(1);
  EXPECT_TRUE(waiter->done);
}

TEST_F(YieldersTest, TheScriptsSeeTheSameCache) {
  WriteScript("Main.lua.txt", "");
  Lua().InitStart(false);
  // 0.5 has an exact binary form, so it survives the way from Lua's double to a float and back and
  // can be compared with ==.
  EXPECT_EQ(Lua().State()->DoString<bool>(
                "return Yielders.GetWaitForSeconds(0.5) == Yielders.GetWaitForSeconds(0.5) and "
                "Yielders.GetWaitForSeconds(0.5).Seconds == 0.5 and Yielders.EndOfFrame == Yielders.EndOfFrame"),
            true);
  EXPECT_EQ(Lua().State()->DoString<int>("return Yielders.GetFixedUpdateCount(0.1)"), 4);
}

}  // namespace
