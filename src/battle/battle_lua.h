#pragma once

// What the scripts see of the battle presentation. One call registers its
// classes.

class BattleObjMgr;
namespace lua {
class State;
template <class T>
class ClassBuilder;
}  // namespace lua

void RegisterBattleLua(lua::State& state);

// The parts, for RegisterBattleLua.
void RegisterBattlePauseCtrlLua(lua::State& state);
void RegisterBattleObjMgrLua(lua::State& state);
void RegisterAvoidanceLua(lua::State& state);
void RegisterEffectComponentsLua(lua::State& state);
// BattleObjMgr's effect operations, for RegisterBattleObjMgrLua.
void RegisterBattleEffectMethods(lua::ClassBuilder<BattleObjMgr>& cls);
// The HUD operations, for RegisterBattleObjMgrLua.
void RegisterBattleHudMethods(lua::ClassBuilder<BattleObjMgr>& cls);
