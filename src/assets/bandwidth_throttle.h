#pragma once

// The per-second byte allowance shared by downloads and the pack unpacker:
// bytes are counted in one-second samples, and once a sample's count reaches
// the allowance the worker sleeps for the rest of that second, between 1 and
// 33 ms at a time so that a stop request is noticed promptly.

#include <chrono>
#include <cstdint>
#include <functional>

namespace Strata {

class BandwidthThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BandwidthThrottle(Clock::time_point start = Clock::now()) : sampleStart_(start) {}

  void Add(std::uint64_t bytes) { bytes_ += bytes; }
  std::uint64_t BytesInSample() const { return bytes_; }

  // How long to sleep before the next read at time `now`, with an allowance
  // of `bytesPerSecond` (0 = unlimited). A sample older than a second is
  // restarted first.
  std::chrono::milliseconds NextPause(std::uint64_t bytesPerSecond, Clock::time_point now);

  // Sleeps while NextPause asks for it and `keepGoing` holds; the allowance
  // is asked again before every pause.
  void Wait(const std::function<std::uint64_t()>& bytesPerSecond, const std::function<bool()>& keepGoing);

 private:
  Clock::time_point sampleStart_;
  std::uint64_t bytes_ = 0;
};

}  // namespace Strata
