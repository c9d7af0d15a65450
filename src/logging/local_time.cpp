/*
 * Turns a wall-clock instant into local-time text with strftime, and appends the milliseconds
 * separately because strftime has no field for them.
 */
#include "logging/local_time.h"

#include <cstdio>
#include <ctime>

namespace Tarnwell {

std::string FormatLocalTime(WallClock::time_point when, const char* pattern) {
  const std::time_t seconds = WallClock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);  // localtime() shares one buffer between threads
  char text[64];
  // strftime returns 0 when the text and its terminator do not fit, so an overlong pattern gives
  // an empty string.
  const std::size_t length = std::strftime(text, sizeof text, pattern, &local);
  return std::string(text, length);
}

std::string LocalDateTimeText(WallClock::time_point when) { return FormatLocalTime(when, "%Y-%m-%d %H:%M:%S"); }

std::string LocalDateTimeMillisText(WallClock::time_point when) {
  const auto sinceEpoch = when.time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
  // Before the epoch the remainder is negative: -250 becomes 750, while 250 stays 250.
  const auto positiveMillis = (millis + 1000) % 1000;
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, " %03d", static_cast<int>(positiveMillis));
  return LocalDateTimeText(when) + fraction;
}

}  // namespace Tarnwell
