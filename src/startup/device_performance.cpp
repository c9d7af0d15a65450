/*
 * Looks the memory levels up in a table: the device type picks the row, the RAM size the column,
 * and the pair found is stored in the engine's settings.
 */
#include "startup/device_performance.h"

#include <array>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "sdk/device.h"

namespace Tarnwell {
namespace {

// Inclusive upper bounds of the RAM columns in megabytes; a tenth column
// takes everything larger.
constexpr std::array<int, 9> kRamEdges = {1000, 1500, 2000, 2500, 4000, 6000, 6144, 8192, 16384};

using LevelRow = std::array<MemoryLevels, kRamEdges.size() + 1>;

// Each pair is {memoryLv, loadResLv}, with one pair for each RAM column.
constexpr LevelRow kApple = {{{1, 1}, {2, 2}, {3, 5}, {4, 5}, {4, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}};
constexpr LevelRow kAndroid = {{{1, 1}, {2, 2}, {2, 2}, {3, 3}, {3, 3}, {4, 4}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}};
constexpr LevelRow kOther = {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}};

const LevelRow& RowOf(int deviceType) {
  switch (static_cast<Vrox::DeviceType>(deviceType)) {
    case Vrox::DeviceType::iPhone:
    case Vrox::DeviceType::iPad: return kApple;
    case Vrox::DeviceType::Android: return kAndroid;
    default: return kOther;
  }
}

// Counts the edges below the RAM size, so a size equal to an edge stays in the lower column: 2000
// gives column 2, 2001 gives 3 and 20000 gives 9. Zero or a negative size gives 0.
std::size_t ColumnOf(int ramMb) {
  std::size_t column = 0;
  while (column < kRamEdges.size() && ramMb > kRamEdges[column]) ++column;
  return column;
}

}  // namespace

MemoryLevels DevicePerformance::Classify(int deviceType, int ramMb) { return RowOf(deviceType)[ColumnOf(ramMb)]; }

void DevicePerformance::CheckMemoryPerformance() {
  const Vrox::Device device;
  const MemoryLevels levels = Classify(static_cast<int>(device.GetDeviceType()), device.GetDeviceRam());
  engine::Log::Info("memoryLv = " + std::to_string(levels.memoryLv));
  engine::Engine* engine = engine::Engine::Current();
  // Without a current engine the level is logged but nothing is stored.
  if (engine == nullptr) return;
  engine::Settings& settings = engine->GetSettings();
  settings.SetInt(MEMORY_LEVEL_KEY, levels.memoryLv);
  settings.SetInt(LOAD_RES_LEVEL_KEY, levels.loadResLv);
}

}  // namespace Tarnwell
