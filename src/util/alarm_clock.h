#pragma once

// A game clock in whole seconds, set by the scripts from a time they know
// (normally the server's) and advanced by real elapsed time, and keyed
// alarms on it. When a tick takes the clock from t to t + 1, every alarm in
// (t, t + 1] rings. Alarms stay registered after ringing; setting the clock
// back lets them ring again. Main thread only.
//
// The component advances itself every frame from the engine's real time;
// the operations that take `realNow` (seconds since start) let a caller, or
// a test, drive it without frames.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"

namespace Tarnwell {

class AlarmClockItem {
 public:
  explicit AlarmClockItem(double time, std::function<void()> handler = {})
      : m_time(time), m_luaHandler(std::move(handler)) {}

  // Rings, and answers true, when oldTime < m_time <= newTime.
  bool CheckIsDone(double oldTime, double newTime);
  // Calls the handler, if any; a failure is logged, never passed on.
  void DoRinging();
  // Releases the handler; the alarm rings silently from then on.
  void Dispose();

  double m_time;  // seconds on the game clock
  std::function<void()> m_luaHandler;
};

class AlarmClockManager : public engine::Component {
 public:
  using Item = std::shared_ptr<AlarmClockItem>;

  // Sets the clock. Less than 30 s ahead of a running clock it catches up,
  // ticking once per whole second in between so those alarms ring; anywhere
  // else (further ahead, behind, or the first time) it jumps there silently.
  void SetStartTime(double startTime);
  void SetStartTime(double startTime, double realNow);

  std::int64_t GetTime() const { return m_time; }
  double GetAccurateTime() const { return static_cast<double>(m_time) + m_elapse; }
  bool IsRunning() const { return m_bStart; }

  // Registers `item` under `key`, replacing (and disposing) any alarm there.
  // During a tick the registration takes effect when the tick ends.
  void AddACTime(const std::string& acKey, Item acItem);
  // Disposes and removes the alarm under `key`; during a tick, when it ends.
  void RemoveACItem(const std::string& acKey);
  // Advances the clock by `elapse` seconds, ticking per whole second.
  void UpdateByElapse(double elapse);
  // Advances the clock by the real time passed since the last advance.
  void Advance(double realNow);

  std::size_t AlarmCount() const { return m_acDic.size(); }

  static constexpr double kCatchUpSeconds = 30;

 protected:
  void OnUpdate() override;

 private:
  double RealNow() const;
  void RunTicks();  // while a whole second has gathered in m_elapse
  void Tick();
  // RemoveACItem, except that `staying` (being registered again) is not disposed.
  void RemoveSparing(const std::string& acKey, const AlarmClockItem* staying);
  void Remove(std::map<std::string, Item>& from, const std::string& key, const AlarmClockItem* staying = nullptr);

  bool m_bStart = false;
  std::int64_t m_time = 0;  // whole seconds; 64 bits so epoch times go past 2038
  double m_elapse = 0;      // fraction beyond m_time, below 1 between ticks
  bool m_bCalc = false;     // a tick is running
  double m_lastCalcTime = 0;
  std::map<std::string, Item> m_acDic;
  std::vector<std::string> m_waitRemoveList;
  std::map<std::string, Item> m_waitAddDic;
};

}  // namespace Tarnwell
