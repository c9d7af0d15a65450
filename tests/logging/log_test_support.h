#pragma once

// Small helpers shared by the logging tests.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/log.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace logging_test {

using TempFolder = testsupport::TempFolder;

using testsupport::ReadFile;

// Counts without overlap, so "aa" occurs once in "aaa". The part must not be empty, or the search
// would never advance.
inline std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

inline std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Engine log set up as a running game has it, without console noise.
struct QuietEngineLog {
  QuietEngineLog() {
    engine::Log::SetMainThread();
    engine::Log::SetConsoleOutput(false);
    engine::Log::SetEnabled(true);
  }
  ~QuietEngineLog() {
    // Drained before the console comes back, so leftover lines neither print nor reach the next
    // test.
    engine::Log::DrainMainThreadLines();
    engine::Log::SetEnabled(true);
    engine::Log::SetConsoleOutput(true);
  }
};

}  // namespace logging_test
