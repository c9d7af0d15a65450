/*
 * Exercises engine tasks, which are coroutines owned by a component and resumed by the frame loop.
 * The tests start a coroutine on a Host, advance whole frames with Step or StepFrames, and then
 * read a counter, stage number or list that the coroutine wrote through a pointer. Those pointers
 * lead to locals of the test, so the locals have to live as long as the task can still be resumed.
 * Nothing advances between steps, which makes exact frame numbers and orders comparable.
 */
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

class Host : public engine::Component {};

// An operation the test completes by hand. It sends no notification, so whoever waits on it learns
// of completion only by calling IsDone.
class Flag final : public engine::AsyncOperation {
 public:
  bool done = false;
  bool IsDone() const override { return done; }
};

class TaskTest : public enginetest::EngineTest {
 protected:
  Host* NewHost(const char* name = "Host") { return E().CreateObject(name)->AddComponent<Host>(); }
  // Frame count at which `task` finished, or -1 if it had not after `frames`.
  std::int64_t FrameWhenDone(engine::TaskHandle task, int frames) {
    // Stepping stops with the frame in which the task ends, so the count returned is that frame
    // and not the limit.
    for (int i = 0; i < frames && task.Running(); ++i) E().Step();
    return task.Running() ? -1 : E().GetTime().FrameCount();
  }
};

// The stage tells where the coroutine stands: 1 while it waits, 2 once the wait is over. It is
// written through a pointer because the coroutine outlives the call that creates it.
engine::Task Waits(engine::TaskAwaiter wait, int* stage) {
  *stage = 1;
  co_await std::move(wait);
  *stage = 2;
}

TEST_F(TaskTest, RunsAtOnceUpToItsFirstWait) {
  int stage = 0;
  engine::TaskHandle task = NewHost()->StartTask(Waits(engine::NextFrame(), &stage));
  // No frame has been stepped yet, so StartTask itself must have run the body up to the co_await.
  EXPECT_EQ(stage, 1);
  EXPECT_TRUE(task.Running());
  E().Step();
  EXPECT_EQ(stage, 2);
  EXPECT_FALSE(task.Running());
}

TEST_F(TaskTest, ScaledAndRealSecondsUnderTimeScale) {
  // 60 frames per second of clock time; a 1 s wait in each kind of time.
  struct Case {
    float timeScale;
    bool real;
    std::int64_t doneAtFrame;  // -1: still waiting after 200 frames
  } cases[] = {{1, false, 60}, {1, true, 60}, {2, false, 30}, {2, true, 60}, {0, false, -1}, {0, true, 60}};
  // At scale 2, one scaled second passes in half a second of clock time, 30 frames, while a real
  // second still takes 60. At scale 0 scaled time stands still, so only the real wait ends.
  for (const Case& c : cases) {
    // The expected values are absolute frame counts, so each case has to begin with a fresh engine
    // at frame 0.
    Restart();
    E().GetTime().SetTimeScale(c.timeScale);
    int stage = 0;
    auto wait = c.real ? engine::WaitRealSeconds(1.0) : engine::WaitSeconds(1.0);
    engine::TaskHandle task = NewHost()->StartTask(Waits(std::move(wait), &stage));
    EXPECT_EQ(FrameWhenDone(task, 200), c.doneAtFrame) << "scale " << c.timeScale << (c.real ? " real" : " scaled");
  }
}

TEST_F(TaskTest, EndOfFrameResumesAfterLateUpdateOfTheSameFrame) {
  std::vector<std::string> order;
  Host* host = NewHost();
  E().AddFrameHook(engine::FramePhase::LateUpdate, [&] { order.push_back("late"); });
  // The hook runs in every frame; the guard on the count limits it to one start. The count already
  // reads 1 during the first Step.
  E().AddFrameHook(engine::FramePhase::EarlyUpdate, [&] {
    if (E().GetTime().FrameCount() != 1) return;
    // The list is passed as an argument because coroutine parameters are kept in the coroutine's
    // own frame. A capture would live in the lambda object, a temporary that is gone before the
    // task resumes.
    host->StartTask([](std::vector<std::string>* out) -> engine::Task {
      out->push_back("started");
      co_await engine::EndOfFrame();
      out->push_back("end of frame");
    }(&order));
  });
  E().Step();
  EXPECT_EQ(order, (std::vector<std::string>{"started", "late", "end of frame"}));
}

TEST_F(TaskTest, ConditionsAndOperations) {
  bool ready = false;
  int stage = 0;
  engine::TaskHandle untilTask = NewHost()->StartTask(Waits(engine::WaitUntil([&] { return ready; }), &stage));
  auto flag = std::make_shared<Flag>();
  int opStage = 0;
  engine::TaskHandle opTask = NewHost("B")->StartTask(Waits(engine::WaitFor(flag), &opStage));
  StepFrames(3);
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(opStage, 1);
  // Both conditions turn true between frames, and one Step is enough for each task to notice.
  ready = true;
  flag->done = true;
  E().Step();
  EXPECT_EQ(stage, 2);
  EXPECT_EQ(opStage, 2);
  // Already satisfied: no wait at all.
  int now = 0;
  // The flag is already done, so the coroutine does not suspend and reaches stage 2 inside
  // StartTask, with no Step in between.
  NewHost("C")->StartTask(Waits(engine::WaitFor(flag), &now));
  EXPECT_EQ(now, 2);
}

engine::Task Inner(std::vector<std::string>* out) {
  out->push_back("inner start");
  co_await engine::NextFrame();
  out->push_back("inner end");
}

engine::Task Outer(std::vector<std::string>* out) {
  // Awaiting a task starts it in the same call, so "inner start" is recorded before any frame is
  // stepped.
  co_await Inner(out);
  out->push_back("outer after inner");
}

TEST_F(TaskTest, NestedTaskRunsToItsEndBeforeTheParentGoesOn) {
  std::vector<std::string> order;
  engine::TaskHandle task = NewHost()->StartTask(Outer(&order));
  EXPECT_EQ(order, std::vector<std::string>{"inner start"});
  E().Step();
  // The parent goes on in the same Step in which the inner task ends, not one frame later.
  EXPECT_EQ(order, (std::vector<std::string>{"inner start", "inner end", "outer after inner"}));
  EXPECT_FALSE(task.Running());
}

// Has no end of its own, so it stops running only when something stops it. The increment follows
// the wait, so the count equals the number of frames that resumed it.
engine::Task Forever(int* resumes) {
  for (;;) {
    co_await engine::NextFrame();
    ++*resumes;
  }
}

TEST_F(TaskTest, StoppedWithTheirOwner) {
  struct Case {
    const char* how;
  } cases[] = {{"stop"}, {"destroy component"}, {"destroy object"}, {"deactivate"}};
  for (const Case& c : cases) {
    Restart();
    int resumes = 0;
    Host* host = NewHost();
    engine::TaskHandle task = host->StartTask(Forever(&resumes));
    E().Step();
    ASSERT_EQ(resumes, 1);
    const std::string how = c.how;
    if (how == "stop") task.Stop();
    if (how == "destroy component") host->Destroy();
    if (how == "destroy object") host->GetObject().Destroy();
    if (how == "deactivate") host->GetObject().SetActive(false);
    // After these steps only the handle and the counter are read, since in two of the cases the
    // component behind host has been destroyed.
    StepFrames(3);
    EXPECT_FALSE(task.Running()) << how;
    EXPECT_LE(resumes, 2) << how;  // at most the frame of a deferred destroy
  }
}

TEST_F(TaskTest, RefusedOnAnInactiveObject) {
  Host* host = NewHost();
  host->GetObject().SetActive(false);
  int stage = 0;
  EXPECT_FALSE(host->StartTask(Waits(engine::NextFrame(), &stage)).Running());
  // The body was not entered at all; even its first line would have set the stage to 1.
  EXPECT_EQ(stage, 0);
}

TEST_F(TaskTest, ATaskMayStopItself) {
  Host* host = NewHost();
  int after = 0;
  host->StartTask([](Host* h, int* out) -> engine::Task {
    co_await engine::NextFrame();
    // The running coroutine is among the tasks being stopped. Its frame has to survive until the
    // next suspension, because the following write still uses a parameter stored there.
    h->StopAllTasks();
    *out = 1;  // runs on to the next wait, then ends
    co_await engine::NextFrame();
    *out = 2;
  }(host, &after));
  StepFrames(3);
  // A value of 0 would mean the task was cut off at once, and 2 that the stop was lost.
  EXPECT_EQ(after, 1);
}

// Throws only after a wait, so the exception comes out while a frame is being stepped and not from
// StartTask.
engine::Task Fails() {
  co_await engine::NextFrame();
  throw std::runtime_error("task broke");
}

TEST_F(TaskTest, AnExceptionEndsOnlyThatTask) {
  std::vector<std::string> errors;
  const auto id = engine::Log::AddMainThreadListener([&](const engine::LogLine& line) {
    if (line.type == engine::LogType::Error) errors.push_back(line.message);
  });
  Host* host = NewHost();
  int resumes = 0;
  engine::TaskHandle failing = host->StartTask(Fails());
  engine::TaskHandle healthy = host->StartTask(Forever(&resumes));
  StepFrames(2);
  // Removed before the assertions because the listener refers to the local list, and a failing
  // ASSERT would leave the test early.
  engine::Log::RemoveListener(id);
  EXPECT_FALSE(failing.Running());
  EXPECT_TRUE(healthy.Running());
  // The healthy task is resumed in both frames, including the one in which the task started before
  // it threw.
  EXPECT_EQ(resumes, 2);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("task broke"), std::string::npos);
}

TEST_F(TaskTest, TimeValuesFollowTheScale) {
  E().GetTime().SetTimeScale(0.5f);
  StepFrames(60);
  const engine::Time& t = E().GetTime();
  EXPECT_EQ(t.FrameCount(), 60);
  // 60 frames of 1/60 s make 1 s of clock time, and half of that in scaled time.
  EXPECT_NEAR(t.GetTime(), 0.5, 1e-4);
  EXPECT_NEAR(t.UnscaledTime(), 1.0, 1e-4);
  EXPECT_NEAR(t.RealtimeSinceStartup(), 1.0, 1e-4);
  EXPECT_NEAR(t.DeltaTime(), 0.5 / 60, 1e-6);
  EXPECT_NEAR(t.UnscaledDeltaTime(), 1.0 / 60, 1e-6);
  // The duration is counted in clock time: 0.5 s at 60 frames per second is 30 frames. Scaled time
  // would have needed 60.
  EXPECT_EQ(E().RunSeconds(0.5), 30);
}

}  // namespace
