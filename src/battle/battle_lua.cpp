#include "battle/battle_lua.h"

#include "lua/binding.h"

void RegisterBattleLua(lua::State& state) {
  if (!state.L()) return;
  RegisterBattlePauseCtrlLua(state);
}
