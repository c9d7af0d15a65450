#include "battle/battle_lua.h"

#include "engine/component.h"
#include "engine/engine_lua.h"
#include "lua/binding.h"

void RegisterBattleLua(lua::State& state) {
  if (!state.L()) return;
  // BattleObjMgr is a Component: the engine's classes come first.
  if (lua::detail::ClassFor(state.L(), typeid(engine::Component)) == nullptr) engine::RegisterEngineLua(state);
  RegisterBattlePauseCtrlLua(state);
  RegisterBattleObjMgrLua(state);
  RegisterAvoidanceLua(state);
  RegisterEffectComponentsLua(state);
}
