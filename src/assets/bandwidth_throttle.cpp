/*
 * Paces a worker by the bytes counted in one-second samples: NextPause works out a single sleep,
 * and Wait repeats it until none is due or keepGoing turns false.
 */
#include "assets/bandwidth_throttle.h"

#include <algorithm>
#include <thread>

namespace Strata {

using std::chrono::milliseconds;

namespace {
constexpr milliseconds kSample{1000};
constexpr milliseconds kShortestPause{1};
constexpr milliseconds kLongestPause{33};
}  // namespace

milliseconds BandwidthThrottle::NextPause(std::uint64_t bytesPerSecond, Clock::time_point now) {
  const auto elapsed = std::chrono::duration_cast<milliseconds>(now - sampleStart_);
  if (elapsed >= kSample) {
    sampleStart_ = now;
    bytes_ = 0;
    return milliseconds{0};
  }
  if (bytesPerSecond == 0 || bytes_ < bytesPerSecond) return milliseconds{0};
  // With 990 ms elapsed the remaining 10 ms are slept; with 200 ms elapsed the remaining 800 are
  // cut to 33.
  return std::clamp(kSample - elapsed, kShortestPause, kLongestPause);
}

void BandwidthThrottle::Wait(const std::function<std::uint64_t()>& bytesPerSecond,
                             const std::function<bool()>& keepGoing) {
  while (keepGoing()) {
    const milliseconds pause = NextPause(bytesPerSecond(), Clock::now());
    if (pause.count() == 0) return;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace Strata
