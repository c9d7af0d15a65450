/*
 * Exercises the engine log through listeners that record what they receive and on which thread. A
 * line written on the main thread reaches main-thread and any-thread listeners at once. A worker's
 * line reaches an any-thread listener on the worker itself, but waits in a queue for a main-thread
 * listener until DrainMainThreadLines runs on the main thread. The log's switches, main thread and
 * listeners are shared by the whole process, so the fixture sets them before a test and takes its
 * listeners out afterwards.
 */
#include "engine/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using engine::Log;
using engine::LogLine;
using engine::LogType;

// Collects what a listener receives, with the thread it was called on.
struct Received {
  // Guards both vectors, since an any-thread listener may append on a worker. Tests that index the
  // vectors directly do so without it, after any worker has been joined.
  std::mutex mutex;
  std::vector<LogLine> lines;
  std::vector<std::thread::id> threads;

  // The closure holds a plain pointer to this object, so no line may be delivered to it once the
  // Received is gone.
  engine::LogListener Listener() {
    return [this](const LogLine& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
      threads.push_back(std::this_thread::get_id());
    };
  }
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return lines.size();
  }
};

class EngineLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the thread that runs the test body the main one, which the fromMainThread and drain
    // checks depend on.
    Log::SetMainThread();
    Log::SetConsoleOutput(false);
    Log::SetEnabled(true);
  }
  void TearDown() override {
    // The Received objects are locals of the test body and no longer exist here, so their
    // listeners must come out before the drain, which would otherwise call them with any line
    // still queued.
    for (auto id : m_ids) Log::RemoveListener(id);
    Log::DrainMainThreadLines();
    Log::SetEnabled(true);
    Log::SetConsoleOutput(true);
  }
  void ListenMain(Received& r) { m_ids.push_back(Log::AddMainThreadListener(r.Listener())); }
  void ListenAny(Received& r) { m_ids.push_back(Log::AddAnyThreadListener(r.Listener())); }

  std::vector<engine::LogListenerId> m_ids;
};

void LogOnWorker(const char* text) {
  std::thread worker([text] { Log::Warning(text); });
  worker.join();
}

TEST_F(EngineLog, EachWriterGivesItsTypeAndATrace) {
  Received main;
  ListenMain(main);
  Log::Info("a");
  Log::Warning("b");
  Log::Error("c");
  Log::Assert("d");
  Log::Exception("e", "Frame:Update()\n");
  const std::vector<LogType> expected = {LogType::Log, LogType::Warning, LogType::Error, LogType::Assert,
                                         LogType::Exception};
  ASSERT_EQ(main.lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(main.lines[i].type, expected[i]);
    EXPECT_FALSE(main.lines[i].stackTrace.empty()) << i;
    EXPECT_TRUE(main.lines[i].fromMainThread);
  }
  // Info was given no trace, yet the recorded one names this source file. A trace passed in by the
  // caller, as for Exception, is kept unchanged.
  EXPECT_NE(main.lines[0].stackTrace.find("log_test.cpp"), std::string::npos);
  EXPECT_EQ(main.lines[4].stackTrace, "Frame:Update()\n");
}

TEST_F(EngineLog, SwitchedOffDropsLinesBeforeAnyListener) {
  Received main, any;
  ListenMain(main);
  ListenAny(any);
  Log::SetEnabled(false);
  EXPECT_FALSE(Log::Enabled());
  for (auto type : {LogType::Log, LogType::Warning, LogType::Error, LogType::Assert, LogType::Exception}) {
    Log::Write(type, "dropped", "");
  }
  LogOnWorker("dropped on a worker");
  // Zero here shows that the worker's line was not even queued, so switching the log on again
  // cannot bring it back.
  EXPECT_EQ(Log::DrainMainThreadLines(), 0u);
  EXPECT_EQ(main.Count(), 0u);
  EXPECT_EQ(any.Count(), 0u);

  Log::SetEnabled(true);
  Log::Info("kept");
  EXPECT_EQ(main.Count(), 1u);
  EXPECT_EQ(any.Count(), 1u);
}

TEST_F(EngineLog, WorkerLinesReachMainListenersOnlyWhenDrained) {
  Received main, any;
  ListenMain(main);
  ListenAny(any);
  std::thread::id workerId;
  std::thread worker([&workerId] {
    workerId = std::this_thread::get_id();
    Log::Warning("from worker");
  });
  worker.join();

  ASSERT_EQ(any.Count(), 1u);
  EXPECT_EQ(any.threads[0], workerId);
  EXPECT_FALSE(any.lines[0].fromMainThread);
  EXPECT_EQ(main.Count(), 0u);

  EXPECT_EQ(Log::DrainMainThreadLines(), 1u);
  ASSERT_EQ(main.Count(), 1u);
  EXPECT_EQ(main.threads[0], std::this_thread::get_id());
  EXPECT_EQ(main.lines[0].message, "from worker");
  EXPECT_FALSE(main.lines[0].fromMainThread);
  EXPECT_EQ(Log::DrainMainThreadLines(), 0u);
}

TEST_F(EngineLog, MainThreadLinesReachBothKindsAtOnce) {
  Received main, any;
  ListenMain(main);
  ListenAny(any);
  Log::Error("now");
  EXPECT_EQ(main.Count(), 1u);
  EXPECT_EQ(any.Count(), 1u);
  EXPECT_EQ(Log::DrainMainThreadLines(), 0u);
}

TEST_F(EngineLog, DrainOnAnotherThreadDeliversNothing) {
  Received main;
  ListenMain(main);
  LogOnWorker("queued");
  // Starts at 1 so that the 0 checked below can only come from the call on the other thread.
  std::size_t drainedElsewhere = 1;
  std::thread other([&drainedElsewhere] { drainedElsewhere = Log::DrainMainThreadLines(); });
  other.join();
  EXPECT_EQ(drainedElsewhere, 0u);
  EXPECT_EQ(main.Count(), 0u);
  // The refused drain must leave the line queued, so the main thread still finds it.
  EXPECT_EQ(Log::DrainMainThreadLines(), 1u);
}

TEST_F(EngineLog, RemovedListenerHearsNothingMore) {
  Received any;
  const auto id = Log::AddAnyThreadListener(any.Listener());
  Log::Info("one");
  Log::RemoveListener(id);
  Log::RemoveListener(id);  // twice is harmless
  Log::Info("two");
  EXPECT_EQ(any.Count(), 1u);
}

TEST_F(EngineLog, ListenerMayRemoveItselfLogAndThrowSafely) {
  int calls = 0;
  engine::LogListenerId self = 0;
  // The id is captured by reference because it is known only after the call returns.
  self = Log::AddAnyThreadListener([&](const LogLine&) {
    ++calls;
    Log::Info("logged from inside a listener");  // console only, no recursion
    Log::RemoveListener(self);
    throw std::runtime_error("listener fault");
  });
  Received other;
  ListenAny(other);
  EXPECT_NO_THROW(Log::Info("first"));
  Log::Info("second");
  EXPECT_EQ(calls, 1);
  // The two are "first" and "second". Delivery of the nested line would make it 3, and an
  // exception that stopped the other listeners would make it 1.
  EXPECT_EQ(other.Count(), 2u);
}

}  // namespace
