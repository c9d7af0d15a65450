#pragma once

// Frame time as components and scripts read it, and the clocks that drive it.
// A virtual clock advances a fixed amount per frame (tests, tools); a real
// clock reads the steady clock (the executable).

#include <chrono>
#include <cstdint>
#include <memory>

namespace engine {

// Where the seconds between frames come from.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since some fixed start; never decreases.
  virtual double Now() = 0;
  // Waits until `Now()` reaches `seconds` (a real clock sleeps; a virtual
  // clock jumps there).
  virtual void WaitUntil(double seconds) = 0;
};

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(double frameSeconds = 1.0 / 60) : frameSeconds_(frameSeconds) {}
  double Now() override { return now_; }
  void WaitUntil(double seconds) override;
  // Moves the clock forward; the engine calls this once per virtual frame.
  void Advance(double seconds) { now_ += seconds; }
  double FrameSeconds() const { return frameSeconds_; }
  void SetFrameSeconds(double seconds) { frameSeconds_ = seconds; }

 private:
  double now_ = 0;
  double frameSeconds_;
};

class RealClock final : public Clock {
 public:
  RealClock() : start_(std::chrono::steady_clock::now()) {}
  double Now() override;
  void WaitUntil(double seconds) override;

 private:
  std::chrono::steady_clock::time_point start_;
};

// The time values of the current frame. Read-only for everyone but the frame
// loop, except the time scale and the fixed step.
class Time {
 public:
  // Scaled game time: seconds since start, and of this frame.
  float GetTime() const { return static_cast<float>(time_); }
  double GetTimeExact() const { return time_; }
  float DeltaTime() const { return deltaTime_; }
  // Unscaled: as the clock measured them, regardless of the time scale.
  float UnscaledTime() const { return static_cast<float>(unscaledTime_); }
  float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  // Seconds since the engine started, from the clock (not frame-quantised on
  // a real clock).
  float RealtimeSinceStartup() const;
  double RealtimeSinceStartupExact() const;

  // 1 is normal speed, 0 pauses scaled time; negative values are taken as 0.
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }

  // Frames begun since start; the first frame is 1.
  std::int64_t FrameCount() const { return frameCount_; }

  // The fixed step of fixed updates (0.033 s by default), and the scaled time
  // of the last fixed step.
  float FixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float seconds);
  float FixedTime() const { return static_cast<float>(fixedTime_); }

  // A frame's scaled delta never exceeds this, so a stall does not run a
  // flood of fixed steps.
  float MaximumDeltaTime() const { return maximumDeltaTime_; }
  void SetMaximumDeltaTime(float seconds) { maximumDeltaTime_ = seconds > 0 ? seconds : maximumDeltaTime_; }

 private:
  friend class Engine;
  void BeginFrame(double clockNow);
  bool NextFixedStep();  // advances fixed time by one step when it is due

  Clock* clock_ = nullptr;
  double startClock_ = 0;
  double lastClock_ = 0;
  double time_ = 0;
  double unscaledTime_ = 0;
  double fixedTime_ = 0;
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  float timeScale_ = 1;
  float fixedDeltaTime_ = 0.033f;
  float maximumDeltaTime_ = 1.0f / 3;
  std::int64_t frameCount_ = 0;
};

}  // namespace engine
