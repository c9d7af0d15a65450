#pragma once

// The asset package's per-frame driver. One persistent object "Updater"
// holds it; every frame it advances, within a fixed real-time budget, the
// downloads, then the loadables, then the operations, then any extra
// callbacks.

#include <cstdint>
#include <functional>

#include "engine/component.h"

namespace engine {
class Engine;
}

namespace Strata {

class Updater final : public engine::Component {
 public:
  using CallbackId = std::uint64_t;

  // Real seconds of work per frame before `busy` turns true.
  static constexpr double maxUpdateTimeSlice = 0.01;

  // Real time since start at the beginning of the current frame's update.
  static double time();
  // Whether this frame's budget is spent.
  static bool busy();

  // Extra per-frame callbacks, run after the operations.
  static CallbackId AddUpdateCallback(std::function<void()> callback);
  static void RemoveUpdateCallback(CallbackId id);

  // The driver of `engine`: the existing one, or a new object "Updater"
  // that survives scene loads. Called once early at start-up; the starters
  // of downloads, loads and operations call it too, so work never waits for
  // a driver that nobody created.
  static Updater* EnsureCreated(engine::Engine& engine);
  static Updater* EnsureCreated();  // for the current engine, if any

  // One frame of the driver; the component calls it from its update.
  void Drive();

 protected:
  void OnAwake() override;
  void OnUpdate() override { Drive(); }
  void OnDestroy() override;
};

}  // namespace Strata
