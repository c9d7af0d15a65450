#pragma once

// Lines and rays recorded for debugging, with a colour and a duration in game
// time; a picture shows them when asked. A line of duration 0 lasts for the
// frame it was drawn in.

#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine {

class Time;

struct DebugLine {
  Vector3 from;
  Vector3 to;
  Color color = Color::White();
};

class DebugDraw {
 public:
  static constexpr std::size_t kMaxLines = 100000;  // the oldest go first

  explicit DebugDraw(const Time& time) : time_(time) {}

  void DrawLine(Vector3 from, Vector3 to, Color color = Color::White(), float duration = 0);
  void DrawRay(Vector3 start, Vector3 direction, Color color = Color::White(), float duration = 0) {
    DrawLine(start, start + direction, color, duration);
  }
  // The lines to show now.
  std::vector<DebugLine> Lines() const;
  void Clear() { lines_.clear(); }

 private:
  struct Recorded {
    DebugLine line;
    std::int64_t frame;
    double until;  // game time
  };
  bool Visible(const Recorded& r) const;

  const Time& time_;
  std::vector<Recorded> lines_;
};

}  // namespace engine
