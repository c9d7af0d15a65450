#pragma once

// The running engine's device facts, for the static helpers of the bridge.

#include <utility>

#include "engine/device.h"

namespace Vrox {

// The current engine's device, or null when no engine runs.
const engine::Device* EngineDevice();

// read(device) on the current engine's device; the empty value without one.
template <class Read>
auto ReadEngineDevice(Read read) -> decltype(read(std::declval<const engine::Device&>())) {
  using Result = decltype(read(std::declval<const engine::Device&>()));
  const engine::Device* device = EngineDevice();
  return device ? read(*device) : Result{};
}

}  // namespace Vrox
