/*
 * Runs delayed jobs one at a time on a single worker thread. Schedule puts a job into a map sorted
 * by due time and starts the worker on first use; Run takes the earliest entry, waits until it is
 * due and calls it with the mutex released. WaitIdle and the destructor work with Run through the
 * same mutex, flags and condition variables.
 */
#include "vroxcore/callback_thread.h"

#include <algorithm>

namespace vroxcore {

CallbackThread::~CallbackThread() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_jobs.clear();  // callbacks must not reach a host that is shutting down
  }
  m_wake.notify_all();
  // Join after the lock is released, because Run needs the mutex to see m_stop and leave.
  if (m_thread.joinable()) m_thread.join();
}

void CallbackThread::Schedule(int delayMs, Job job) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stop) return;
    // The sequence number breaks ties: of two jobs due at the same instant, number 4 sorts before
    // number 5, and neither replaces the other in the map.
    Key key{Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0)), m_nextSequence++};
    m_jobs.emplace(key, std::move(job));
    // Started under the lock, so two concurrent callers cannot both create the thread.
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  }
  m_wake.notify_all();
}

bool CallbackThread::WaitIdle(int timeoutMs) {
  std::unique_lock lock(m_mutex);
  // An empty map is not enough, since Run removes a job before calling it; m_running covers that
  // gap. A job that calls this waits for itself and gets false at the timeout.
  return m_idle.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                         [this] { return m_jobs.empty() && !m_running; });
}

void CallbackThread::Run() {
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    if (m_jobs.empty()) {
      m_idle.notify_all();
      m_wake.wait(lock);
      continue;
    }
    auto first = m_jobs.begin();
    if (first->first.first > Clock::now()) {
      // A new job may be due sooner, so after any wake-up the loop looks at the front of the map
      // again.
      m_wake.wait_until(lock, first->first.first);
      continue;
    }
    Job job = std::move(first->second);
    m_jobs.erase(first);
    m_running = true;
    // Released so that the job can call Schedule or take other locks without a deadlock.
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job is library code calling a host callback; nothing may escape the thread.
    }
    lock.lock();
    m_running = false;
  }
  m_idle.notify_all();
}

}  // namespace vroxcore
