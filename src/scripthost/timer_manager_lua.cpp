/*
 * Gives Lua scripts timers they can create and hand to the timer manager. A script's function is
 * wrapped in a native timer behaviour, which a shared TimerInfo carries; once listed, the
 * manager's round calls the behaviour, and through it the function.
 */
#include <memory>
#include <string>

#include "lua/binding.h"
#include "scripthost/script_call.h"
#include "scripthost/scripthost_lua.h"
#include "scripthost/timer_manager.h"

namespace Tarnwell::scripthost_lua {
namespace {

// A script's timer: its function is the TimerUpdate. Once the state it
// belongs to has closed (after a restart) it does nothing.
class LuaTimerBehaviour final : public ITimerBehaviour {
 public:
  explicit LuaTimerBehaviour(lua::FunctionRef update) : update_(std::move(update)) {}
  // The result is dropped, so a call skipped because the state is closed still counts as a tick in
  // TimerManager::Run.
  void TimerUpdate() override { CallWhileOpen(update_); }

 private:
  lua::FunctionRef update_;
};

}  // namespace

void BindTimerManager(lua::State& state) {
  lua::ClassBuilder<TimerInfo>(state, "TimerInfo")
      .Static("New",
              [](const std::string& className, lua::FunctionRef update) {
                std::shared_ptr<ITimerBehaviour> target;
                // Without a function the target stays null; Run then passes over the timer, and
                // its tick stays at 0.
                if (update) target = std::make_shared<LuaTimerBehaviour>(std::move(update));
                return std::make_shared<TimerInfo>(className, std::move(target));
              })
      .Property("tick", [](const TimerInfo& info) { return static_cast<double>(info.tick); })
      .Field("stop", &TimerInfo::stop)
      .Field("delete", &TimerInfo::pendingDelete)
      .Field("className", &TimerInfo::className);

  // Setting Interval only stores the number. A running schedule keeps the period that StartTimer
  // was given, and StartTimer overwrites the stored value.
  lua::ClassBuilder<TimerManager>(state, "TimerManager")
      .Inherits<engine::Component>()
      .Property("Interval", &TimerManager::Interval, &TimerManager::SetInterval)
      .Method("StartTimer", &TimerManager::StartTimer)
      .Method("StopTimer", &TimerManager::StopTimer)
      .Method("AddTimerEvent", &TimerManager::AddTimerEvent)
      .Method("RemoveTimerEvent", &TimerManager::RemoveTimerEvent)
      .Method("StopTimerEvent", &TimerManager::StopTimerEvent)
      .Method("ResumeTimerEvent", &TimerManager::ResumeTimerEvent);
}

}  // namespace Tarnwell::scripthost_lua
