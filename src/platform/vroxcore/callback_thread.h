// The library's own background thread. Every registered callback is called
// from here, never from the caller's thread, as the SDK on a phone does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vroxcore {

class CallbackThread {
 public:
  using Job = std::function<void()>;

  CallbackThread() = default;
  ~CallbackThread();
  CallbackThread(const CallbackThread&) = delete;
  CallbackThread& operator=(const CallbackThread&) = delete;

  // Runs `job` on the thread after `delayMs` (negative counts as 0). Jobs due
  // at the same time run in the order they were scheduled.
  void Schedule(int delayMs, Job job);

  // True once every job scheduled so far has run; false after `timeoutMs`.
  bool WaitIdle(int timeoutMs);

 private:
  using Clock = std::chrono::steady_clock;
  using Key = std::pair<Clock::time_point, std::uint64_t>;

  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::map<Key, Job> m_jobs;
  std::uint64_t m_nextSequence = 0;
  bool m_running = false;  // a job is executing outside the lock
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace vroxcore
