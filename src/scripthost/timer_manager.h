#pragma once

// Script timers (registered as "TimeManager"): once every `interval` seconds
// of scaled game time, each listed timer that is neither stopped nor marked
// for removal gets TimerUpdate() and counts a tick; timers marked for
// removal leave the list after the round.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "framework/base.h"
#include "engine/task.h"

namespace Tarnwell {

class ITimerBehaviour {
 public:
  virtual ~ITimerBehaviour() = default;
  virtual void TimerUpdate() = 0;
};

class TimerInfo {
 public:
  TimerInfo(std::string className, std::shared_ptr<ITimerBehaviour> target)
      : target(std::move(target)), className(std::move(className)) {}

  long tick = 0;               // rounds fired
  bool stop = false;           // skipped from now on; nothing clears it
  bool pendingDelete = false;  // removed after the current round
  std::shared_ptr<ITimerBehaviour> target;
  std::string className;
};

using TimerInfoPtr = std::shared_ptr<TimerInfo>;

class TimerManager : public Manager {
 public:
  // Repeat intervals at or below this are refused, as the engine refuses them.
  static constexpr float MIN_INTERVAL = 0.00001f;
  static constexpr float DEFAULT_INTERVAL = 1.0f;

  float Interval() const { return interval; }
  void SetInterval(float value) { interval = value; }

  // Runs the timers every `value` seconds, the first round at once,
  // replacing any running schedule. A value at or below MIN_INTERVAL is
  // refused with an error line; the running schedule stays.
  bool StartTimer(float value);
  void StopTimer();
  bool IsRunning() const { return m_schedule.Running(); }

  // Adds a timer that is not yet listed.
  void AddTimerEvent(const TimerInfoPtr& info);
  // Each acts only on a listed timer: mark for removal, stop, clear the
  // removal mark.
  void RemoveTimerEvent(const TimerInfoPtr& info);
  void StopTimerEvent(const TimerInfoPtr& info);
  void ResumeTimerEvent(const TimerInfoPtr& info);

  // One round; the schedule calls it.
  void Run();
  const std::vector<TimerInfoPtr>& Objects() const { return objects; }

 protected:
  void OnStart() override;

 private:
  TimerInfo* Listed(const TimerInfoPtr& info) const;
  engine::Task RunEvery(float seconds);

  float interval = 0;
  std::vector<TimerInfoPtr> objects;
  engine::TaskHandle m_schedule;
};

}  // namespace Tarnwell
