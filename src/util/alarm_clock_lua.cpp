// AlarmClockManager and AlarmClockItem as the scripts use them. Items are
// shared between the script that made one and the clock that holds it, so
// the scripts make them through AlarmClockItem(time[, handler]) (also
// AlarmClockItem.New), which hands out a shared reference.

#include <memory>

#include "engine/component.h"
#include "lua/binding.h"
#include "util/alarm_clock.h"
#include "util/util_lua.h"

namespace Tarnwell {

void RegisterAlarmClockLua(lua::State& state) {
  lua::ClassBuilder<AlarmClockItem>(state, "AlarmClockItem")
      .Static("New",
              [](double time, lua::FunctionRef handler) {
                std::function<void()> ring;
                if (handler) ring = [f = std::move(handler)] { f.Call(); };  // protected; errors reported
                return std::make_shared<AlarmClockItem>(time, std::move(ring));
              })
      .Field("m_time", &AlarmClockItem::m_time)
      .Method("CheckIsDone", &AlarmClockItem::CheckIsDone)
      .Method("DoRinging", &AlarmClockItem::DoRinging)
      .Method("Dispose", &AlarmClockItem::Dispose);

  lua::ClassBuilder<AlarmClockManager>(state, "AlarmClockManager")
      .Inherits<engine::Component>()
      .Method("SetStartTime", lua::Overload<double>(&AlarmClockManager::SetStartTime))
      .Method("GetTime", &AlarmClockManager::GetTime)
      .Method("GetAccurateTime", &AlarmClockManager::GetAccurateTime)
      .Method("AddACTime", &AlarmClockManager::AddACTime)
      .Method("RemoveACItem", &AlarmClockManager::RemoveACItem)
      .Method("UpdateByElapse", &AlarmClockManager::UpdateByElapse);
}

}  // namespace Tarnwell
