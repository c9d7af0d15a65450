#pragma once

// The network layer's levelled logger: each line starts with a local time
// stamp in milliseconds.

#include <atomic>
#include <source_location>
#include <string>
#include <string_view>

namespace Mina {

enum class DEBUGLEVEL { DEBUG = 0, INFO = 1, WARNING = 2, ERROR = 3, NOLOG = 4 };

class Dbg {
 public:
  // Read by every thread that logs, so atomic.
  static std::atomic<DEBUGLEVEL> debugLevel;

  static void DEBUG_MSG(std::string_view text, std::source_location where = std::source_location::current());
  static void INFO_MSG(std::string_view text);
  static void WARNING_MSG(std::string_view text, std::source_location where = std::source_location::current());
  static void ERROR_MSG(std::string_view text, std::source_location where = std::source_location::current());

  // "[yyyy-MM-dd HH:mm:ss fff] "
  static std::string getHead();

  static void profileStart(std::string_view name);
  static void profileEnd(std::string_view name);
};

}  // namespace Mina
