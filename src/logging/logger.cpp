#include "logging/logger.h"

#include <exception>

namespace Strata {

std::atomic<bool> Logger::Loggable{true};

std::string Logger::Format(std::string_view format, fmt::format_args args) {
  try {
    return fmt::vformat(format, args);
  } catch (const std::exception& e) {
    return std::string(format) + " [format error: " + e.what() + "]";
  }
}

// Formatting is skipped while either switch is off: a shipped run pays
// nothing for its log calls.
void Logger::Write(engine::LogType type, const LogFormat& format, fmt::format_args args) {
  if (!Loggable.load() || !engine::Log::Enabled()) return;
  engine::Log::Write(type, Format(format.text, args), engine::Log::TraceOf(format.where));
}

}  // namespace Strata
