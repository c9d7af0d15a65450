#pragma once

// The record every log sink receives, and the sink interface.

#include <string>

namespace Tarnwell {

enum class LogLevel { LOG = 0, WARNING = 1, ASSERT = 2, ERROR = 3, MAX = 4 };

struct LogData {
  std::string Log;    // the message
  std::string Track;  // the stack trace the engine supplied
  LogLevel Level = LogLevel::LOG;
};

// A place log records go. `Log` may be called from any thread.
class ILogOutput {
 public:
  virtual ~ILogOutput() = default;
  virtual void Log(const LogData& data) = 0;
  virtual void Close() = 0;
};

}  // namespace Tarnwell
