/*
 * Keeps recorded lines in drawing order and decides by frame count and game time which ones still
 * show; expired ones are dropped at the next draw, while reading only filters.
 */
#include "engine/debug_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/time.h"

namespace engine {

bool DebugDraw::Visible(const Recorded& r) const {
  return r.frame == time_.FrameCount() || time_.GetTimeExact() < r.until;
}

void DebugDraw::DrawLine(Vector3 from, Vector3 to, Color color, float duration) {
  std::erase_if(lines_, [this](const Recorded& r) { return !Visible(r); });
  // With 100000 lines still visible, one goes from the front to make room.
  if (lines_.size() >= kMaxLines) lines_.erase(lines_.begin(), lines_.begin() + (lines_.size() - kMaxLines + 1));
  const double seconds = std::isfinite(duration) && duration > 0 ? duration : 0;
  lines_.push_back({{from, to, color}, time_.FrameCount(), time_.GetTimeExact() + seconds});
}

std::vector<DebugLine> DebugDraw::Lines() const {
  std::vector<DebugLine> visible;
  for (const Recorded& r : lines_) {
    if (Visible(r)) visible.push_back(r.line);
  }
  return visible;
}

}  // namespace engine
