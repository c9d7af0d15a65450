#include "engine/time.h"

#include <algorithm>
#include <thread>

namespace engine {
namespace {
// Frame times are sums of many small steps; this keeps "due at exactly t"
// from slipping a frame through rounding.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

void VirtualClock::WaitUntil(double seconds) { now_ = std::max(now_, seconds); }

double RealClock::Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

void RealClock::WaitUntil(double seconds) {
  const double wait = seconds - Now();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

float Time::RealtimeSinceStartup() const { return static_cast<float>(RealtimeSinceStartupExact()); }

double Time::RealtimeSinceStartupExact() const { return clock_ ? clock_->Now() - startClock_ : 0; }

void Time::SetFixedDeltaTime(float seconds) {
  // A step of zero would make fixed updates loop forever.
  if (seconds >= 0.0001f) fixedDeltaTime_ = seconds;
}

void Time::BeginFrame(double clockNow) {
  const double unscaled = std::max(0.0, clockNow - lastClock_);
  lastClock_ = clockNow;
  unscaledDeltaTime_ = static_cast<float>(unscaled);
  unscaledTime_ += unscaled;
  const double scaled = std::min(unscaled, static_cast<double>(maximumDeltaTime_)) * timeScale_;
  deltaTime_ = static_cast<float>(scaled);
  time_ += scaled;
  ++frameCount_;
}

bool Time::NextFixedStep() {
  if (fixedTime_ + fixedDeltaTime_ > time_ + kTimeEpsilon) return false;
  fixedTime_ += fixedDeltaTime_;
  return true;
}

}  // namespace engine
