#pragma once

// The asset package's switchable logger. Formats are "{0}"-style composite
// texts with positional placeholders; a format that does not fit its
// arguments is logged as written, with a note, never thrown.

#include <atomic>
#include <concepts>
#include <source_location>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/log.h"

namespace Strata {

// A format text together with the place that logs it, so the line's trace
// names the caller rather than the logger.
struct LogFormat {
  template <typename Text>
  requires std::convertible_to<const Text&, std::string_view> LogFormat(
      const Text& text, std::source_location where = std::source_location::current())
      : text(text), where(where) {}

  std::string_view text;
  std::source_location where;
};

class Logger {
 public:
  static std::atomic<bool> Loggable;

  template <typename... Args>
  static void I(LogFormat format, const Args&... args) {
    Write(engine::LogType::Log, format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  static void W(LogFormat format, const Args&... args) {
    Write(engine::LogType::Warning, format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  static void E(LogFormat format, const Args&... args) {
    Write(engine::LogType::Error, format, fmt::make_format_args(args...));
  }

  // The text a format and its arguments give; never throws.
  static std::string Format(std::string_view format, fmt::format_args args);

 private:
  static void Write(engine::LogType type, const LogFormat& format, fmt::format_args args);
};

}  // namespace Strata
