#pragma once

// The engine log: every diagnostic line of the engine and of the code above it
// goes through here. One process-wide log, as on the phone.
//
// - A global switch ("log enabled") drops lines before any listener or the
//   console sees them.
// - Main-thread listeners are called on the main thread only: lines logged on
//   the main thread reach them at once, lines logged on other threads wait in
//   the "queued main-thread lines" queue until the frame loop calls
//   `Log::DrainMainThreadLines()`.
// - Any-thread listeners are called on the thread that logged the line, for
//   every line.
// - When switched on, each line is also written to stderr (can be muted for
//   tools and tests with `SetConsoleOutput(false)`).
//
// All functions are safe to call from any thread.

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>

namespace engine {

enum class LogType { Log, Warning, Error, Assert, Exception };

// What a listener receives for one line.
struct LogLine {
  std::string message;
  std::string stackTrace;  // the caller's location, or the trace a script or exception supplied
  LogType type = LogType::Log;
  bool fromMainThread = true;  // where the line was logged, not where it is delivered
  std::thread::id thread;      // the thread that logged it
};

using LogListener = std::function<void(const LogLine&)>;
using LogListenerId = std::uint64_t;

class Log {
 public:
  // Writing. Without an explicit trace the stack-trace text names the caller.
  static void Info(std::string_view message, std::source_location where = std::source_location::current());
  static void Warning(std::string_view message, std::source_location where = std::source_location::current());
  static void Error(std::string_view message, std::source_location where = std::source_location::current());
  static void Assert(std::string_view message, std::source_location where = std::source_location::current());
  static void Exception(std::string_view message, std::string_view stackTrace);
  static void Write(LogType type, std::string_view message, std::string_view stackTrace);

  // The global switch; on at start.
  static void SetEnabled(bool enabled);
  static bool Enabled();

  // Echo of enabled lines to stderr; on at start.
  static void SetConsoleOutput(bool on);

  // Listeners. Removing waits for calls of that listener running on other
  // threads, so its owner may be destroyed right after; a listener may remove
  // itself. A listener's own log lines go to the console only (no recursion).
  static LogListenerId AddMainThreadListener(LogListener listener);
  static LogListenerId AddAnyThreadListener(LogListener listener);
  static void RemoveListener(LogListenerId id);

  // The main thread is the thread that first used the log until the engine
  // binds its own thread here.
  static void SetMainThread(std::thread::id id = std::this_thread::get_id());
  static bool IsMainThread();

  // Called by the frame loop once per frame on the main thread: delivers the
  // lines other threads logged since the last call to the main-thread
  // listeners. Returns the number of lines delivered; does nothing (returns 0)
  // on another thread.
  static std::size_t DrainMainThreadLines();

  static std::string TraceOf(const std::source_location& where);
};

const char* LogTypeName(LogType type);

}  // namespace engine
