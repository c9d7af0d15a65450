#pragma once

// Feeds every engine log line, from the main thread and from other threads,
// to a list of sinks, each line exactly once. The core of the `QLog`
// component, usable without one.

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "logging/log_data.h"

namespace Tarnwell {

class LogCapture {
 public:
  using LogOutputList = std::vector<std::unique_ptr<ILogOutput>>;

  // Subscribes at once; the calling thread becomes the main thread.
  explicit LogCapture(LogOutputList outputs);
  ~LogCapture();  // unsubscribes both handlers (the sinks are closed by their destructors)

  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void CloseOutputs();

  LogLevel LevelOf(engine::LogType type) const;
  const LogOutputList& Outputs() const { return logOutputList; }
  std::thread::id MainThreadId() const { return mainThreadID; }

 private:
  void OnMainThreadLine(const engine::LogLine& line);
  void OnAnyThreadLine(const engine::LogLine& line);
  void Handle(const engine::LogLine& line);

  // Neither changes after construction, so the handlers read them from any
  // thread without a lock.
  const std::map<engine::LogType, LogLevel> logTypeLevelDict;
  const LogOutputList logOutputList;
  const std::thread::id mainThreadID;

  engine::LogListenerId m_mainThreadListener = 0;
  engine::LogListenerId m_anyThreadListener = 0;
};

}  // namespace Tarnwell
