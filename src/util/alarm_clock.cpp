/*
 * Keeps a clock of whole seconds plus a fraction and rings the alarms it passes. Real time, a
 * caller's elapsed time and short forward settings gather in m_elapse, and RunTicks turns each
 * whole second there into one Tick. While a tick runs, m_bCalc diverts additions and removals to
 * waiting containers, applied after the handlers with removals first. Frame updates do nothing
 * until SetStartTime has supplied the first real-time reference.
 */
#include "util/alarm_clock.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/engine.h"
#include "engine/log.h"

namespace Tarnwell {

// ---- AlarmClockItem ----

bool AlarmClockItem::CheckIsDone(double oldTime, double newTime) {
  // Open below and closed above, so adjoining ticks never share an alarm: one at 5 rings on the
  // tick from 4 to 5, not on 5 to 6.
  if (!(oldTime < m_time && m_time <= newTime)) return false;
  DoRinging();
  return true;
}

void AlarmClockItem::DoRinging() {
  if (!m_luaHandler) return;
  auto handler = m_luaHandler;  // a copy: the handler may dispose this alarm
  try {
    handler();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("AlarmClockItem: the alarm handler failed: ") + e.what());
  } catch (...) {
    engine::Log::Error("AlarmClockItem: the alarm handler failed");
  }
}

void AlarmClockItem::Dispose() { m_luaHandler = nullptr; }

// ---- AlarmClockManager ----

double AlarmClockManager::RealNow() const { return GetEngine().GetTime().RealtimeSinceStartupExact(); }

void AlarmClockManager::SetStartTime(double startTime) { SetStartTime(startTime, RealNow()); }

void AlarmClockManager::SetStartTime(double startTime, double realNow) {
  if (!std::isfinite(startTime)) {
    engine::Log::Warning("AlarmClockManager.SetStartTime: ignored a time that is not a number");
    return;
  }
  const double ahead = startTime - static_cast<double>(m_time);
  if (m_bStart && ahead >= 0 && ahead < kCatchUpSeconds) {
    // Replaces the old fraction, since ahead is measured from the whole second. With the clock at
    // 100.4, setting 103.5 gives 3.5: three ticks, then 103 and 0.5.
    m_elapse = ahead;
    RunTicks();
  } else {
    // Rounding down keeps the fraction non-negative for negative times too: -0.25 becomes -1 and
    // 0.75.
    const double whole = std::floor(startTime);
    m_time = static_cast<std::int64_t>(whole);
    m_elapse = startTime - whole;
  }
  m_bStart = true;
  m_lastCalcTime = realNow;
}

void AlarmClockManager::OnUpdate() {
  if (m_bStart) Advance(RealNow());
}

void AlarmClockManager::Advance(double realNow) {
  if (!m_bStart) return;
  // A real time earlier than the last one adds nothing, so the clock does not run backwards.
  m_elapse += std::max(realNow - m_lastCalcTime, 0.0);
  m_lastCalcTime = realNow;
  RunTicks();
}

void AlarmClockManager::UpdateByElapse(double elapse) {
  // An infinite value would keep RunTicks looping forever.
  if (!std::isfinite(elapse) || elapse <= 0) return;
  m_elapse += elapse;
  RunTicks();
}

void AlarmClockManager::RunTicks() {
  while (m_elapse >= 1) {
    m_elapse -= 1;
    Tick();
  }
}

void AlarmClockManager::Tick() {
  const auto from = static_cast<double>(m_time);
  const double to = from + 1;
  m_bCalc = true;
  // Collected first: the handlers run with the registrations fixed, and a
  // handler that sets the clock again cannot upset this walk.
  std::vector<Item> due;
  for (const auto& [key, item] : m_acDic) {
    if (from < item->m_time && item->m_time <= to) due.push_back(item);
  }
  // CheckIsDone tests the range again, so an alarm moved out of it by an earlier handler stays
  // silent. Handlers still read the old second from GetTime, as m_time moves on afterwards.
  for (const Item& item : due) item->CheckIsDone(from, to);
  m_time = static_cast<std::int64_t>(to);

  std::vector<std::string> removals;
  removals.swap(m_waitRemoveList);
  std::sort(removals.begin(), removals.end());
  removals.erase(std::unique(removals.begin(), removals.end()), removals.end());
  for (const std::string& key : removals) {
    auto readded = m_waitAddDic.find(key);
    // Passing the waiting item spares its handler when the same alarm was registered again during
    // the tick.
    Remove(m_acDic, key, readded == m_waitAddDic.end() ? nullptr : readded->second.get());
  }
  m_bCalc = false;

  std::map<std::string, Item> additions;
  additions.swap(m_waitAddDic);
  for (auto& [key, item] : additions) {
    Remove(m_acDic, key, item.get());
    m_acDic[key] = std::move(item);
  }
}

void AlarmClockManager::Remove(std::map<std::string, Item>& from, const std::string& key,
                               const AlarmClockItem* staying) {
  auto it = from.find(key);
  if (it == from.end()) return;
  // An alarm registered again under its own key (to ring once more at a new
  // time) is taken out but keeps its handler.
  if (it->second.get() != staying) it->second->Dispose();
  from.erase(it);
}

void AlarmClockManager::AddACTime(const std::string& acKey, Item acItem) {
  // Comes before the null check, so adding a null item just removes the alarm under that key.
  RemoveSparing(acKey, acItem.get());
  if (!acItem) return;
  if (m_bCalc) {
    m_waitAddDic[acKey] = std::move(acItem);
  } else {
    m_acDic[acKey] = std::move(acItem);
  }
}

void AlarmClockManager::RemoveACItem(const std::string& acKey) { RemoveSparing(acKey, nullptr); }

void AlarmClockManager::RemoveSparing(const std::string& acKey, const AlarmClockItem* staying) {
  Remove(m_waitAddDic, acKey, staying);
  if (m_bCalc) {
    // Only keys in the live map need queuing; a waiting addition was already dropped above.
    if (m_acDic.contains(acKey)) m_waitRemoveList.push_back(acKey);
  } else {
    Remove(m_acDic, acKey, staying);
  }
}

}  // namespace Tarnwell
