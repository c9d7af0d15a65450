#include "scripthost/loom_manager.h"

#include <exception>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"

namespace {
// Main thread only: set while a manager is awake.
LoomManager* g_current = nullptr;
}  // namespace

LoomManager::LoomManager(int maxThreads) : m_maxThreads(maxThreads > 0 ? maxThreads : 1) {}

LoomManager::~LoomManager() {
  StopWorkers();
  if (g_current == this) g_current = nullptr;
}

LoomManager* LoomManager::Current() { return g_current; }

void LoomManager::OnAwake() {
  g_current = this;
  // A delay is measured from the game time at which it is queued: the clock
  // is read now, and again at the start of every frame, so an action queued
  // before this manager's first update (or earlier in a frame than its
  // update) is not stamped with a stale time.
  engine::Engine& engine = GetEngine();
  m_gameTimeNow.store(engine.GetTime().GetTimeExact());
  m_clockHook = engine.AddFrameHook(engine::FramePhase::EarlyUpdate,
                                    [this, &engine] { m_gameTimeNow.store(engine.GetTime().GetTimeExact()); });
}

void LoomManager::OnUpdate() { RunMainThreadActions(GetEngine().GetTime().GetTimeExact()); }

void LoomManager::OnDestroy() {
  StopWorkers();
  if (m_clockHook != 0) GetEngine().RemoveFrameHook(m_clockHook);
  m_clockHook = 0;
  if (g_current == this) g_current = nullptr;
}

void LoomManager::RunGuarded(const Action& action, const char* where) {
  try {
    if (action) action();
  } catch (const std::exception& error) {
    engine::Log::Error(std::string("LoomManager ") + where + " action failed: " + error.what());
  } catch (...) {
    engine::Log::Error(std::string("LoomManager ") + where + " action failed");
  }
}

void LoomManager::QueueOnMainThread(Action action) { QueueOnMainThread(std::move(action), 0.0f); }

void LoomManager::QueueOnMainThread(Action action, float delaySeconds) {
  if (delaySeconds != 0.0f) {
    std::lock_guard lock(m_delayedMutex);
    _delayed.push_back({m_gameTimeNow.load() + delaySeconds, std::move(action)});
    return;
  }
  _actions.Push(std::move(action));  // a full queue refuses with its error line
}

std::size_t LoomManager::PendingMainThreadActions() const {
  const std::size_t count = _actions.Size();
  std::lock_guard lock(m_delayedMutex);
  return count + _delayed.size();
}

void LoomManager::RunMainThreadActions(double gameTime) {
  m_gameTimeNow.store(gameTime);
  _actions.TakeAll(_currentActions);
  // Outside the lock: an action may queue more, which wait for the next frame.
  for (const Action& action : _currentActions) RunGuarded(action, "main-thread");
  _currentActions.clear();

  {
    std::lock_guard lock(m_delayedMutex);
    std::erase_if(_delayed, [&](DelayedQueueItem& item) {
      if (item.time > gameTime) return false;
      _currentDelayed.push_back(std::move(item));
      return true;
    });
  }
  for (const DelayedQueueItem& item : _currentDelayed) RunGuarded(item.action, "delayed");
  _currentDelayed.clear();
}

void LoomManager::AdmitLocked(Action action) {
  numThreads_.fetch_add(1);
  m_workQueue.push_back(std::move(action));
  if (m_idleWorkers == 0 && static_cast<int>(m_workers.size()) < m_maxThreads) {
    m_workers.emplace_back([this] { WorkerLoop(); });
  } else {
    m_workReady.notify_one();
  }
}

void LoomManager::RunAsync(Action action) {
  std::unique_lock lock(m_workMutex);
  m_slotFree.wait(lock, [&] { return m_stopping || numThreads_.load() < m_maxThreads; });
  if (m_stopping) return;
  AdmitLocked(std::move(action));
}

void LoomManager::PostAsync(Action action) {
  std::lock_guard lock(m_workMutex);
  if (m_stopping) return;
  if (numThreads_.load() < m_maxThreads) {
    AdmitLocked(std::move(action));
  } else {
    m_waiting.push_back(std::move(action));
  }
}

void LoomManager::WorkerLoop() {
  std::unique_lock lock(m_workMutex);
  for (;;) {
    ++m_idleWorkers;
    m_workReady.wait(lock, [&] { return m_stopping || !m_workQueue.empty(); });
    --m_idleWorkers;
    if (m_stopping) return;
    Action action = std::move(m_workQueue.front());
    m_workQueue.pop_front();
    lock.unlock();
    RunGuarded(action, "worker");
    action = nullptr;  // its captures are released on this thread, outside the lock
    lock.lock();
    numThreads_.fetch_sub(1);
    // A waiting posted action takes the freed slot at once; otherwise a
    // caller blocked in RunAsync may take it.
    if (!m_waiting.empty()) {
      Action next = std::move(m_waiting.front());
      m_waiting.pop_front();
      AdmitLocked(std::move(next));
    } else {
      m_slotFree.notify_one();
    }
  }
}

void LoomManager::StopWorkers() {
  std::vector<std::thread> workers;
  std::deque<Action> dropped;  // released outside the lock: their captures may call back in
  m_stopRequested.store(true);
  {
    std::lock_guard lock(m_workMutex);
    m_stopping = true;
    numThreads_.fetch_sub(static_cast<int>(m_workQueue.size()));
    dropped.swap(m_workQueue);
    for (Action& action : m_waiting) dropped.push_back(std::move(action));
    m_waiting.clear();
    workers.swap(m_workers);
  }
  m_workReady.notify_all();
  m_slotFree.notify_all();
  dropped.clear();  // before waiting: a running action may be waiting on what they hold
  for (std::thread& worker : workers) {
    if (worker.joinable()) worker.join();
  }
}
