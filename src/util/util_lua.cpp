#include "util/util_lua.h"

#include "engine/component.h"
#include "engine/engine_lua.h"
#include "lua/binding.h"
#include "tween/tween_lua.h"
#include "ui/ui_lua.h"

namespace Tarnwell {

void RegisterUtilLua(lua::State& state) {
  if (!state.L()) return;
  // What these classes build on: AlarmClockManager is a Component, the
  // tweens take and hand out vectors, tween handles and UI objects.
  if (lua::detail::ClassFor(state.L(), typeid(engine::Component)) == nullptr) engine::RegisterEngineLua(state);
  tween::RegisterTweenLua(state);
  ui::RegisterUiLua(state);
  RegisterTweenUtilsLua(state);
  RegisterAlarmClockLua(state);
}

}  // namespace Tarnwell
