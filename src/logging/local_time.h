#pragma once

// Local wall-clock texts for log files and line heads.

#include <chrono>
#include <string>

namespace Tarnwell {

using WallClock = std::chrono::system_clock;

// strftime pattern applied to the local time of `when`.
std::string FormatLocalTime(WallClock::time_point when, const char* pattern);

// "yyyy-MM-dd HH:mm:ss": the date-time column of the file log.
std::string LocalDateTimeText(WallClock::time_point when);

// "yyyy-MM-dd HH:mm:ss fff": with milliseconds.
std::string LocalDateTimeMillisText(WallClock::time_point when);

}  // namespace Tarnwell
