#pragma once

// Classifies the device's memory into the two stored levels the scripts and
// loaders scale their work by: "memoryLv" and "loadResLv", each from 1
// (weakest) to 5.

#include <string_view>

namespace Tarnwell {

struct MemoryLevels {
  int memoryLv = 1;
  int loadResLv = 1;
  friend bool operator==(const MemoryLevels&, const MemoryLevels&) = default;
};

class DevicePerformance {
 public:
  static constexpr std::string_view MEMORY_LEVEL_KEY = "memoryLv";
  static constexpr std::string_view LOAD_RES_LEVEL_KEY = "loadResLv";

  // The levels for a device type (the SDK bridge's numbering: 1 iPhone,
  // 2 iPad, 5 Android, anything else) and its RAM in megabytes.
  static MemoryLevels Classify(int deviceType, int ramMb);

  // Asks the SDK bridge for the RAM and the type, logs "memoryLv = <level>"
  // and stores both levels in the current engine's settings.
  static void CheckMemoryPerformance();
};

}  // namespace Tarnwell
