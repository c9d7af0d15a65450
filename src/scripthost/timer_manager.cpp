#include "scripthost/timer_manager.h"

#include "framework/app_const.h"
#include "framework/base.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "engine/engine.h"
#include "engine/log.h"

namespace Tarnwell {

void TimerManager::OnStart() { StartTimer(DEFAULT_INTERVAL); }

bool TimerManager::StartTimer(float value) {
  if (!(value > MIN_INTERVAL)) {
    engine::Log::Error(
        fmt::format("TimerManager.StartTimer: the repeat interval {} must be greater than {}", value, MIN_INTERVAL));
    return false;
  }
  StopTimer();
  interval = value;
  m_schedule = StartTask(RunEvery(value));
  return true;
}

void TimerManager::StopTimer() {
  if (m_schedule.Running()) StopTask(m_schedule);
  m_schedule = {};
}

// Rounds stay on the grid start + k * seconds, however the frames fall; at
// most one round runs per frame.
engine::Task TimerManager::RunEvery(float seconds) {
  const engine::Time& time = GetEngine().GetTime();
  double due = time.GetTimeExact();
  for (;;) {
    Run();
    due += seconds;
    if (due < time.GetTimeExact()) due = time.GetTimeExact();
    co_await engine::WaitSeconds(due - time.GetTimeExact());
  }
}

TimerInfo* TimerManager::Listed(const TimerInfoPtr& info) const {
  if (!info) return nullptr;
  return std::find(objects.begin(), objects.end(), info) != objects.end() ? info.get() : nullptr;
}

void TimerManager::AddTimerEvent(const TimerInfoPtr& info) {
  if (info && !Listed(info)) objects.push_back(info);
}

void TimerManager::RemoveTimerEvent(const TimerInfoPtr& info) {
  if (TimerInfo* listed = Listed(info)) listed->pendingDelete = true;
}

void TimerManager::StopTimerEvent(const TimerInfoPtr& info) {
  if (TimerInfo* listed = Listed(info)) listed->stop = true;
}

void TimerManager::ResumeTimerEvent(const TimerInfoPtr& info) {
  if (TimerInfo* listed = Listed(info)) listed->pendingDelete = false;
}

void TimerManager::Run() {
  // A timer may add or remove timers while the round runs: the round walks
  // the list as it was when it began.
  const std::vector<TimerInfoPtr> round = objects;
  for (const TimerInfoPtr& info : round) {
    if (info->pendingDelete || info->stop || !info->target) continue;
    try {
      info->target->TimerUpdate();
    } catch (const std::exception& e) {
      engine::Log::Error("TimerManager: timer '" + info->className + "' failed: " + e.what());
    }
    ++info->tick;
  }
  for (auto it = objects.rbegin(); it != objects.rend();) {
    if ((*it)->pendingDelete) {
      it = std::make_reverse_iterator(objects.erase(std::next(it).base()));
    } else {
      ++it;
    }
  }
}

}  // namespace Tarnwell

namespace Tarnwell {

// The framework's Base cannot see this class, so its getter lives here.
TimerManager* Base::GetTimerManager() { return Cached(m_TimerMgr, ManagerName::Timer); }

}  // namespace Tarnwell
