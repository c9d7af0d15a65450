/*
 * Sends each line to stderr and then to listeners, through one hub shared by the whole process.
 * Any-thread listeners run on the logging thread; main-thread listeners run at once for
 * main-thread lines, and from DrainMainThreadLines for queued ones. Listeners are called from
 * snapshots with no hub lock held, so each subscription counts its running calls and
 * RemoveListener waits on that count. A per-thread list of running listeners stops a listener's
 * own lines from coming back to it.
 */
#include "engine/log.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
namespace {

// One registered listener. Calls are counted so removal can wait until no
// other thread is still inside it.
struct Subscription {
  LogListenerId id = 0;
  bool mainThreadOnly = false;
  LogListener listener;
  std::mutex mutex;
  std::condition_variable idle;
  // Guarded by `mutex`, as is `removed`; counts calls on all threads, nested ones included.
  int activeCalls = 0;
  bool removed = false;
};
using SubscriptionPtr = std::shared_ptr<Subscription>;

// Listeners being called on this thread, innermost last: a line logged from
// inside a listener is not fed back to listeners, and a listener removing
// itself does not wait for its own call.
thread_local std::vector<const Subscription*> t_callsInProgress;

class LogHub {
 public:
  LogHub() : m_mainThread(std::this_thread::get_id()) {}

  std::atomic<bool> m_enabled{true};
  std::atomic<bool> m_console{true};
  std::atomic<std::thread::id> m_mainThread;
  std::atomic<LogListenerId> m_nextId{1};

  std::mutex m_listenersMutex;
  std::vector<SubscriptionPtr> m_listeners;

  // "queued main-thread lines": lines from other threads waiting for the
  // main thread's drain.
  std::mutex m_queueMutex;
  std::vector<LogLine> m_queuedMainThreadLines;

  std::mutex m_consoleMutex;

  // Copies the pointers so that listeners run without m_listenersMutex and may add or remove
  // listeners themselves. The copies also keep a subscription alive when it is removed during
  // delivery.
  std::vector<SubscriptionPtr> Snapshot(bool mainThreadOnly) {
    std::lock_guard lock(m_listenersMutex);
    std::vector<SubscriptionPtr> result;
    for (const auto& sub : m_listeners) {
      if (sub->mainThreadOnly == mainThreadOnly) result.push_back(sub);
    }
    return result;
  }

  bool HasMainThreadListener() {
    std::lock_guard lock(m_listenersMutex);
    return std::any_of(m_listeners.begin(), m_listeners.end(),
                       [](const SubscriptionPtr& sub) { return sub->mainThreadOnly; });
  }
};

// Never destroyed: code running in static destructors may still log.
LogHub& Hub() {
  static LogHub* hub = new LogHub;
  return *hub;
}

void WriteConsole(LogHub& hub, const LogLine& line) {
  if (!hub.m_console.load()) return;
  // The whole text is built first and written with one call under the lock, so lines from
  // different threads do not mix.
  std::string text;
  if (line.type != LogType::Log) {
    text += LogTypeName(line.type);
    text += ": ";
  }
  text += line.message;
  text += '\n';
  if (line.type == LogType::Exception && !line.stackTrace.empty()) {
    text += line.stackTrace;
    if (text.back() != '\n') text += '\n';
  }
  std::lock_guard lock(hub.m_consoleMutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Goes straight to the console, so a failing listener's report reaches no listener.
void ReportListenerFailure(LogHub& hub, const char* what) {
  LogLine line;
  line.message = std::string("log listener failed: ") + what;
  line.type = LogType::Error;
  WriteConsole(hub, line);
}

// Calls one listener unless it has been removed; no exception leaves here.
void Call(LogHub& hub, Subscription& sub, const LogLine& line) {
  {
    // The check and the increment share one lock: either RemoveListener sees this call counted and
    // waits for it, or this call sees `removed` and returns.
    std::lock_guard lock(sub.mutex);
    if (sub.removed) return;
    ++sub.activeCalls;
  }
  // While this entry stands, Write on this thread stops after the console, and RemoveListener
  // knows which calls are its own.
  t_callsInProgress.push_back(&sub);
  try {
    sub.listener(line);
  } catch (const std::exception& e) {
    ReportListenerFailure(hub, e.what());
  } catch (...) {
    ReportListenerFailure(hub, "unknown exception");
  }
  t_callsInProgress.pop_back();
  {
    std::lock_guard lock(sub.mutex);
    --sub.activeCalls;
  }
  sub.idle.notify_all();
}

void Deliver(LogHub& hub, const std::vector<SubscriptionPtr>& subs, const LogLine& line) {
  for (const auto& sub : subs) Call(hub, *sub, line);
}

LogListenerId Add(LogListener listener, bool mainThreadOnly) {
  LogHub& hub = Hub();
  auto sub = std::make_shared<Subscription>();
  // Ids count up from 1 and are not handed out again, so removing the same id twice finds nothing
  // the second time.
  sub->id = hub.m_nextId.fetch_add(1);
  sub->mainThreadOnly = mainThreadOnly;
  sub->listener = std::move(listener);
  std::lock_guard lock(hub.m_listenersMutex);
  hub.m_listeners.push_back(sub);
  return sub->id;
}

}  // namespace

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Log: return "Log";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Exception: return "Exception";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "Log";
}

std::string Log::TraceOf(const std::source_location& where) {
  return std::string(where.function_name()) + " (at " + where.file_name() + ":" + std::to_string(where.line()) + ")\n";
}

void Log::Info(std::string_view message, std::source_location where) { Write(LogType::Log, message, TraceOf(where)); }

void Log::Warning(std::string_view message, std::source_location where) {
  Write(LogType::Warning, message, TraceOf(where));
}

void Log::Error(std::string_view message, std::source_location where) {
  Write(LogType::Error, message, TraceOf(where));
}

void Log::Assert(std::string_view message, std::source_location where) {
  Write(LogType::Assert, message, TraceOf(where));
}

void Log::Exception(std::string_view message, std::string_view stackTrace) {
  Write(LogType::Exception, message, stackTrace);
}

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  LogHub& hub = Hub();
  if (!hub.m_enabled.load()) return;
  // The views are copied into strings because a queued line outlives the caller's text.
  LogLine line{std::string(message), std::string(stackTrace), type, IsMainThread(), std::this_thread::get_id()};
  WriteConsole(hub, line);
  if (!t_callsInProgress.empty()) return;

  Deliver(hub, hub.Snapshot(false), line);
  if (line.fromMainThread) {
    Deliver(hub, hub.Snapshot(true), line);
  } else if (hub.HasMainThreadListener()) {
    std::lock_guard lock(hub.m_queueMutex);
    hub.m_queuedMainThreadLines.push_back(std::move(line));
  }
}

void Log::SetEnabled(bool enabled) { Hub().m_enabled.store(enabled); }

bool Log::Enabled() { return Hub().m_enabled.load(); }

void Log::SetConsoleOutput(bool on) { Hub().m_console.store(on); }

LogListenerId Log::AddMainThreadListener(LogListener listener) { return Add(std::move(listener), true); }

LogListenerId Log::AddAnyThreadListener(LogListener listener) { return Add(std::move(listener), false); }

void Log::RemoveListener(LogListenerId id) {
  LogHub& hub = Hub();
  SubscriptionPtr sub;
  {
    std::lock_guard lock(hub.m_listenersMutex);
    auto it = std::find_if(hub.m_listeners.begin(), hub.m_listeners.end(),
                           [id](const SubscriptionPtr& s) { return s->id == id; });
    if (it == hub.m_listeners.end()) return;
    sub = *it;
    // Erasing keeps the subscription out of new snapshots; snapshots taken earlier are stopped by
    // `removed`.
    hub.m_listeners.erase(it);
  }
  // This is a count because a listener can be on this thread's stack twice, by calling
  // DrainMainThreadLines from inside itself. The wait below then ends at two active calls; waiting
  // for zero would never end.
  const auto ownCalls = std::count(t_callsInProgress.begin(), t_callsInProgress.end(), sub.get());
  std::unique_lock lock(sub->mutex);
  sub->removed = true;
  // The caller must not hold a lock that a running call of this listener needs, or neither side
  // can go on.
  sub->idle.wait(lock, [&] { return sub->activeCalls == ownCalls; });
}

void Log::SetMainThread(std::thread::id id) { Hub().m_mainThread.store(id); }

bool Log::IsMainThread() { return Hub().m_mainThread.load() == std::this_thread::get_id(); }

std::size_t Log::DrainMainThreadLines() {
  if (!IsMainThread()) return 0;
  LogHub& hub = Hub();
  std::vector<LogLine> lines;
  {
    std::lock_guard lock(hub.m_queueMutex);
    // Swapping frees the queue lock before listeners run. Lines queued by other threads meanwhile
    // wait for the next drain.
    lines.swap(hub.m_queuedMainThreadLines);
  }
  if (lines.empty()) return 0;
  // One snapshot serves the whole batch: a listener added during the drain gets none of these
  // lines, while one removed during it gets no more.
  const auto listeners = hub.Snapshot(true);
  for (const auto& line : lines) Deliver(hub, listeners, line);
  return lines.size();
}

}  // namespace engine
