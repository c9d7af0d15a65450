/*
 * Exercises a queue that threads fill with observers and the main thread drains once a frame,
 * calling Operate on each. The observers here append a value and their thread to one global list,
 * which the tests compare after stepping frames. The loop is created through Instance() before
 * anything is posted, because posts made while it is destroyed are dropped.
 */
#include "scripthost/runloop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "platform/engine/engine_fixture.h"

namespace {

struct Seen {
  int value;
  std::thread::id thread;
};

// Needs no lock, since Operate runs on the main thread; the first test checks exactly that.
std::vector<Seen> g_seen;

class Note : public RunloopObserver {
 public:
  // The default value lets Runloop::Create build a Note without arguments.
  explicit Note(int value = 0) : value_(value) {}
  void Operate() override { g_seen.push_back({value_, std::this_thread::get_id()}); }

 private:
  int value_;
};

// Counts its resets; used only by the recycling test, so its recycle list is its own.
class Reusable : public RunloopObserver {
 public:
  void Reset() override { ++resets; }
  int resets = 0;
};

class Reposting : public RunloopObserver {
 public:
  void Operate() override {
    g_seen.push_back({100, std::this_thread::get_id()});
    Runloop::Add(std::make_unique<Note>(101));
  }
};

class Throwing : public RunloopObserver {
 public:
  void Operate() override { throw std::runtime_error("broken observer"); }
};

class RunloopTest : public enginetest::EngineTest {
 protected:
  void SetUp() override { g_seen.clear(); }
  std::vector<int> Values() const {
    std::vector<int> values;
    for (const Seen& s : g_seen) values.push_back(s.value);
    return values;
  }
};

TEST_F(RunloopTest, PostsFromOtherThreadsRunOnTheMainThreadInOrder) {
  E().CreateObject("GameManager");
  Runloop* loop = Runloop::Instance();
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(Runloop::Instance(), loop);
  EXPECT_EQ(loop->GetObject().Name(), "Runloop");
  // The loop hangs its object under GameManager, which is why that object is created first.
  EXPECT_EQ(loop->GetTransform().Parent(), &E().Find("GameManager")->GetTransform());

  std::thread producer([] {
    for (int i = 0; i < 1000; ++i) Runloop::Add(std::make_unique<Note>(i));
  });
  // Joining first puts all 1000 posts in the queue before the frame, so a single drain must handle
  // them.
  producer.join();
  Runloop::Add(nullptr);  // ignored
  EXPECT_TRUE(g_seen.empty());
  StepFrames(1);
  ASSERT_EQ(g_seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(g_seen[i].value, i);
    EXPECT_EQ(g_seen[i].thread, std::this_thread::get_id());
  }
}

TEST_F(RunloopTest, WorkPostedWhileDrainingRunsNextFrame) {
  E();
  Runloop::Instance();
  Runloop::Add(std::make_unique<Reposting>());
  Runloop::Add(std::make_unique<Throwing>());  // logged; the loop goes on
  Runloop::Add(std::make_unique<Note>(1));
  StepFrames(1);
  // The order is 100, the exception, then 1. The 101 was posted during the drain and waits, so an
  // observer that reposts itself cannot hold up a frame forever.
  EXPECT_EQ(Values(), (std::vector<int>{100, 1}));
  StepFrames(1);
  EXPECT_EQ(Values(), (std::vector<int>{100, 1, 101}));
}

TEST_F(RunloopTest, RecyclingKeepsAtMostMaxRecyclePerClass) {
  std::vector<Reusable*> kept;
  for (int i = 0; i < Runloop::MaxRecycle + 1; ++i) {
    auto observer = std::make_unique<Reusable>();
    kept.push_back(observer.get());
    Runloop::RecycleObserver(std::move(observer));
  }
  // The first 64 were reset and kept; the 65th was released without a reset.
  for (int i = 0; i < Runloop::MaxRecycle; ++i) {
    std::unique_ptr<Reusable> reused = Runloop::Create<Reusable>();
    // Observers come back in the order they were recycled, oldest first.
    EXPECT_EQ(reused.get(), kept[i]);
    EXPECT_EQ(reused->resets, 1);
  }
  // With the list for this class used up, this lookup gives null, while Create falls back to a new
  // object.
  EXPECT_EQ(Runloop::CreateObserverFromRecycle(typeid(Reusable)), nullptr);
  EXPECT_EQ(Runloop::Create<Reusable>()->resets, 0);  // a new one
}

TEST_F(RunloopTest, RecycledObserversComeBackAfterOperate) {
  E();
  Runloop::Instance();
  auto observer = Runloop::Create<Note>();
  observer->recycle = true;
  RunloopObserver* address = observer.get();
  Runloop::Add(std::move(observer));
  StepFrames(1);
  // The same address shows that the loop put the observer on the recycle list after running it,
  // instead of deleting it.
  EXPECT_EQ(Runloop::CreateObserverFromRecycle(typeid(Note)).get(), address);
}

TEST_F(RunloopTest, AfterTheLoopIsDestroyedPostsAreDropped) {
  E();
  Runloop* loop = Runloop::Instance();
  Runloop::Add(std::make_unique<Note>(1));
  StepFrames(1);
  Runloop::Add(std::make_unique<Note>(2));  // pending when the loop goes: dropped with it
  loop->GetObject().Destroy();
  StepFrames(1);
  EXPECT_EQ(Values(), std::vector<int>{1});
  EXPECT_TRUE(Runloop::IsDestroyed());
  std::thread late([] { Runloop::Add(std::make_unique<Note>(3)); });
  late.join();
  // Neither the pending 2 nor the late 3 may turn up in this loop.
  Runloop::Instance();  // a new loop starts empty
  StepFrames(1);
  EXPECT_EQ(Values(), std::vector<int>{1});
  EXPECT_FALSE(Runloop::IsDestroyed());
}

TEST(RunloopWithoutEngine, InstanceIsNull) {
  ASSERT_EQ(engine::Engine::Current(), nullptr);
  EXPECT_EQ(Runloop::Instance(), nullptr);
}

}  // namespace
