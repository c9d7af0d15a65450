#pragma once

// What the scripts see of the battle presentation. One call registers its
// classes.

namespace lua {
class State;
}

void RegisterBattleLua(lua::State& state);

// The parts, for RegisterBattleLua.
void RegisterBattlePauseCtrlLua(lua::State& state);
void RegisterBattleObjMgrLua(lua::State& state);
void RegisterAvoidanceLua(lua::State& state);
