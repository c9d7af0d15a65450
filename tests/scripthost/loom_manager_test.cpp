#include "scripthost/loom_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine_fixture.h"
#include "support/frames.h"

namespace {

using namespace std::chrono_literals;

// Real thread work is awaited with a bound, never with a fixed sleep.
bool WaitFor(const std::function<bool()>& done) { return testsupport::WaitUntil(done, 10s); }

// Holds worker actions until opened.
class Gate {
 public:
  // A gate never closes again, so workers that arrive after Open go straight through.
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    // The predicate covers both a spurious wakeup and a gate opened before the wait began.
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class LoomManagerTest : public enginetest::EngineTest {
 protected:
  // Made before any test thread starts: engine objects belong to the main thread.
  void SetUp() override { loom_ = E().CreateObject("GameManager")->AddComponent<LoomManager>(); }
  LoomManager& Loom() { return *loom_; }
  LoomManager* loom_ = nullptr;
};

TEST_F(LoomManagerTest, ActionsFromWorkersRunOnTheMainThreadInQueueOrder) {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  const auto record = [&](int n) {
    // n is captured by value because each action outlives the call that made it. The vectors need
    // no lock, since the actions run on the main thread after the producer has been joined.
    return [&, n] {
      order.push_back(n);
      threads.push_back(std::this_thread::get_id());
    };
  };
  std::thread producer([&] {
    for (int n = 0; n < 50; ++n) Loom().QueueOnMainThread(record(n));
  });
  // With the producer finished, all fifty actions are queued and a single step must run them.
  producer.join();
  EXPECT_TRUE(order.empty()) << "nothing runs before the frame";
  E().Step();
  ASSERT_EQ(order.size(), 50u);
  for (int n = 0; n < 50; ++n) EXPECT_EQ(order[n], n);
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(LoomManagerTest, AnActionQueuedWhileRunningWaitsForTheNextFrame) {
  int runs = 0;
  // An action that queues another does not extend the running frame, so one that keeps queueing
  // itself cannot hold a frame forever.
  Loom().QueueOnMainThread([&] {
    ++runs;
    Loom().QueueOnMainThread([&] { ++runs; });
  });
  E().Step();
  EXPECT_EQ(runs, 1);
  E().Step();
  EXPECT_EQ(runs, 2);
}

TEST_F(LoomManagerTest, DelayedActionsRunInTheFirstFrameAtOrPastTheirTime) {
  E().GetVirtualClock()->SetFrameSeconds(0.1);
  struct Case {
    float delay;
    int frameExpected;  // frames stepped after queueing at game time 0
  };
  // Frames end at game times 0.1, 0.2, ...: 0.5 s is reached in frame 5.
  const std::vector<Case> cases = {{0.0f, 1}, {0.5f, 5}, {0.25f, 3}};
  std::vector<int> ranIn(cases.size(), 0);
  int frame = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // i is copied because the loop moves on, while frame is shared so that the action reads the
    // frame in which it runs. The 0.25 s delay is first passed at 0.3 s, in frame 3.
    Loom().QueueOnMainThread([&, i] { ranIn[i] = frame; }, cases[i].delay);
  }
  for (frame = 1; frame <= 8; ++frame) E().Step();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ranIn[i], cases[i].frameExpected) << "delay " << cases[i].delay;
  }
}

// A manager made late in the game (and one whose frame has not come yet in
// the current frame) stamps a delay with the time it is queued at.
TEST_F(LoomManagerTest, ADelayCountsFromTheQueueingTimeOnAManagerMadeLate) {
  E().GetVirtualClock()->SetFrameSeconds(0.1);
  for (int i = 0; i < 20; ++i) E().Step();  // game time 2
  LoomManager* late = E().CreateObject("Late")->AddComponent<LoomManager>();
  double ranAt = -1;
  late->QueueOnMainThread([&] { ranAt = E().GetTime().GetTimeExact(); }, 0.5f);
  for (int i = 0; i < 10 && ranAt < 0; ++i) E().Step();
  // Queued at 2 with a delay of 0.5, the action is due at 2.5. Counted from 0 it would have been
  // overdue and run in the very next frame.
  EXPECT_NEAR(ranAt, 2.5, 1e-6);
}

TEST_F(LoomManagerTest, DelayedActionsStopWhileTheGameIsPaused) {
  E().GetVirtualClock()->SetFrameSeconds(0.1);
  bool ran = false;
  Loom().QueueOnMainThread([&] { ran = true; }, 0.2f);
  // Frames go on at scale 0 but game time stands still, so the 0.2 s are not used up.
  E().GetTime().SetTimeScale(0);
  StepFrames(10);
  EXPECT_FALSE(ran) << "the delay is game time";
  E().GetTime().SetTimeScale(1);
  // Two frames of 0.1 s cover the delay, and the third leaves room for rounding.
  StepFrames(3);
  EXPECT_TRUE(ran);
}

TEST_F(LoomManagerTest, ANinthRunAsyncWaitsUntilOneOfEightEnds) {
  Gate gate;
  std::atomic<int> started{0};
  for (int i = 0; i < LoomManager::DEFAULT_MAX_THREADS; ++i) {
    Loom().RunAsync([&] {
      started.fetch_add(1);
      gate.Pass();
    });
  }
  // All eight must be inside the gate before the ninth call, or it might find a free place.
  ASSERT_TRUE(WaitFor([&] { return started.load() == 8; }));
  std::atomic<bool> ninthQueued{false};
  std::atomic<bool> ninthRan{false};
  // RunAsync blocks its caller at the limit, so the ninth call needs its own thread. On the test's
  // thread it would wait for a gate that only this thread opens.
  std::thread caller([&] {
    Loom().RunAsync([&] { ninthRan = true; });
    ninthQueued = true;
  });
  // The caller stays blocked while eight run: the counter says so, and the
  // ninth has not started.
  EXPECT_EQ(Loom().numThreads(), 8);
  EXPECT_FALSE(ninthQueued.load());
  gate.Open();
  caller.join();
  EXPECT_TRUE(WaitFor([&] { return ninthRan.load(); }));
  // An action's last statement runs before its worker has counted itself out, so the counter is
  // polled.
  EXPECT_TRUE(WaitFor([&] { return Loom().numThreads() == 0; }));
}

TEST_F(LoomManagerTest, PostedActionsNeverBlockAndStayWithinTheLimit) {
  Gate gate;
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> finished{0};
  constexpr int kActions = 20;
  // The gate is closed during this loop, so it could not finish if PostAsync blocked. Eight
  // actions start and twelve wait.
  for (int i = 0; i < kActions; ++i) {
    Loom().PostAsync([&] {
      const int now = running.fetch_add(1) + 1;
      int seen = peak.load();
      // Raises peak to the highest value seen. A failed exchange reloads seen, so a worker holding
      // 7 gives up once another has stored 8.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      gate.Pass();
      running.fetch_sub(1);
      finished.fetch_add(1);
    });
  }
  EXPECT_LE(Loom().numThreads(), LoomManager::DEFAULT_MAX_THREADS);
  ASSERT_TRUE(WaitFor([&] { return running.load() == 8; }));
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return finished.load() == kActions; }));
  // Exactly 8 shows that the limit was reached and never exceeded.
  EXPECT_EQ(peak.load(), 8);
  EXPECT_TRUE(WaitFor([&] { return Loom().numThreads() == 0; }));
}

TEST_F(LoomManagerTest, AThrowingActionIsLoggedAndTheOthersStillRun) {
  std::vector<std::string> errors;
  // The listener is called on the main thread, so errors needs no lock.
  const auto listener = engine::Log::AddMainThreadListener([&](const engine::LogLine& line) {
    if (line.type == engine::LogType::Error) errors.push_back(line.message);
  });
  bool secondRan = false;
  Loom().QueueOnMainThread([] { throw std::runtime_error("boom"); });
  Loom().QueueOnMainThread([&] { secondRan = true; });
  std::atomic<bool> workerSurvived{false};
  Loom().RunAsync([] { throw std::runtime_error("worker boom"); });
  // Started after the throwing worker action, this shows that the workers remain usable.
  Loom().RunAsync([&] { workerSurvived = true; });
  E().Step();
  EXPECT_TRUE(secondRan);
  EXPECT_TRUE(WaitFor([&] { return workerSurvived.load(); }));
  E().Step();  // the worker's log line reaches main-thread listeners here
  engine::Log::RemoveListener(listener);
  ASSERT_GE(errors.size(), 1u);
  // Both exception texts contain "boom", so the check holds whichever line was logged first.
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

TEST_F(LoomManagerTest, DestroyingTheManagerEndsItsWorkersAndDropsWaitingActions) {
  Gate gate;
  std::atomic<int> started{0};
  std::atomic<int> waitingRan{0};
  for (int i = 0; i < 8; ++i) {
    Loom().PostAsync([&] {
      started.fetch_add(1);
      gate.Pass();
    });
  }
  // The waiting action opens the gate when it is dropped, which lets the
  // eight running ones end so the manager's destruction can finish.
  struct OpenWhenDropped {
    Gate& gate;
    ~OpenWhenDropped() { gate.Open(); }
  };
  // A shared pointer keeps the lambda copyable, as std::function requires, and the gate opens only
  // when the last copy is gone.
  auto opener = std::make_shared<OpenWhenDropped>(gate);
  // Moving the pointer in leaves the action as its only owner. Had the test kept a copy, dropping
  // the action would not open the gate.
  Loom().PostAsync([&, opener = std::move(opener)] { waitingRan.fetch_add(1); });
  ASSERT_TRUE(WaitFor([&] { return started.load() == 8; }));
  EXPECT_EQ(LoomManager::Current(), loom_);
  Loom().GetObject().Destroy();
  E().Step();
  EXPECT_EQ(waitingRan.load(), 0);
  EXPECT_EQ(LoomManager::Current(), nullptr);
}

}  // namespace
