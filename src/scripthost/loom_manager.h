#pragma once

// The main-thread action queue and the runner of worker actions.
//
// Worker threads hand results to the main thread by queueing actions here;
// the frame loop runs them once per frame on the main thread, in the order
// they were queued, and runs delayed actions once scaled game time has reached
// their due time. Worker actions run on at most `maxThreads` (8) threads at a
// time.
//
// Thread crossings, all of them named:
//   _actions          actions for the next frame (a MainThreadQueue)
//   _delayed          actions due at a game time (own lock)
//   m_workQueue       worker actions admitted to run, waiting for a thread
//   m_waiting         posted worker actions waiting for a free slot
//   numThreads        worker actions admitted and not yet finished (atomic)
//   m_gameTimeNow     the frame's scaled game time, so a worker can stamp a
//                     delayed action without touching the engine (atomic);
//                     set on awakening and at the start of every frame
// An exception thrown by an action is caught and logged where it runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/component.h"
#include "engine/main_thread_queue.h"

class LoomManager : public engine::Component {
 public:
  using Action = std::function<void()>;
  static constexpr int DEFAULT_MAX_THREADS = 8;

  struct DelayedQueueItem {
    double time = 0;  // scaled game time at or after which the action runs
    Action action;
  };

  explicit LoomManager(int maxThreads = DEFAULT_MAX_THREADS);
  ~LoomManager() override;

  // The manager that is awake now (the one the framework registered as
  // "Loom"), or null. Main thread.
  static LoomManager* Current();

  // Any thread. Runs the action on the main thread in the next frame, or,
  // with a delay other than 0, in the first frame whose game time is at or
  // past the current game time plus the delay.
  void QueueOnMainThread(Action action);
  void QueueOnMainThread(Action action, float delaySeconds);

  // Any thread. Runs the action on a worker thread. While `maxThreads`
  // actions are running the caller waits (without spinning) for one to end.
  void RunAsync(Action action);
  // Any thread, never waits: when every slot is taken, the action waits in
  // line (m_waiting) and starts as soon as one frees, still within the limit.
  // Used from the main thread, where waiting would stall the frame.
  void PostAsync(Action action);

  int maxThreads() const { return m_maxThreads; }
  int numThreads() const { return numThreads_.load(); }
  // Main-thread actions waiting for the next frame (delayed ones included).
  std::size_t PendingMainThreadActions() const;

  // Runs what is due on the main thread; the frame loop calls it every frame
  // with the frame's scaled game time. Public for tools that drive it.
  void RunMainThreadActions(double gameTime);

  // Ends the worker threads after their current actions; actions not yet
  // started are dropped. Called on destruction; idempotent.
  void StopWorkers();
  // Set once StopWorkers began: long-running worker actions (web transfers)
  // watch it to end early rather than hold up the shutdown.
  const std::atomic<bool>& StopRequested() const { return m_stopRequested; }

 protected:
  void OnAwake() override;
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  void AdmitLocked(Action action);  // m_workMutex held
  void WorkerLoop();
  static void RunGuarded(const Action& action, const char* where);

  const int m_maxThreads;

  engine::MainThreadQueue<Action> _actions{"LoomManager actions"};
  std::vector<Action> _currentActions;  // main thread only

  mutable std::mutex m_delayedMutex;
  std::vector<DelayedQueueItem> _delayed;
  std::vector<DelayedQueueItem> _currentDelayed;  // main thread only

  std::atomic<double> m_gameTimeNow{0};
  std::uint64_t m_clockHook = 0;  // the engine's frame hook that refreshes m_gameTimeNow
  std::atomic<int> numThreads_{0};
  std::atomic<bool> m_stopRequested{false};

  std::mutex m_workMutex;
  std::condition_variable m_workReady;  // a worker action was admitted, or stopping
  std::condition_variable m_slotFree;   // numThreads dropped below the limit, or stopping
  std::deque<Action> m_workQueue;
  std::deque<Action> m_waiting;
  std::vector<std::thread> m_workers;
  int m_idleWorkers = 0;
  bool m_stopping = false;
};
