#pragma once

// The asset package's per-frame driver. One persistent object "Updater"
// holds it; every frame it advances, within a fixed real-time budget, the
// downloads, then the loadables, then the operations, then any extra
// callbacks.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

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

// Walks `list` in order within the frame budget, dropping every item
// `finished` says it is done with, in one pass that keeps the order of the
// rest (so a long list costs linear time, not a shift per item). Items
// appended while it runs are walked too. Returns false when the budget
// stopped it; the next frame starts again at the head.
template <class T, class Finished>
bool WalkWithinBudget(std::vector<T>& list, Finished finished) {
  std::size_t kept = 0;
  std::size_t at = 0;
  bool complete = true;
  for (; at < list.size(); ++at) {
    if (Updater::busy()) {
      complete = false;
      break;
    }
    const T item = list[at];  // `finished` may append to the list
    const bool drop = finished(item);
    if (at >= list.size()) break;  // emptied meanwhile
    if (drop) continue;
    if (kept != at) list[kept] = std::move(list[at]);
    ++kept;
  }
  const std::size_t end = std::min(at, list.size());
  if (kept < end) list.erase(list.begin() + static_cast<long>(kept), list.begin() + static_cast<long>(end));
  return complete;
}

}  // namespace Strata
