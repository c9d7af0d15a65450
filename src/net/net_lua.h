#pragma once

// What the scripts see of the game-server connection: MinaClient, MinaMain,
// clientMinaApp and NetEventID, bound in one call.

#include <lua.hpp>

#include "net/net_value.h"

namespace lua {
class State;
}

namespace Mina {

void RegisterNetLua(lua::State& state);

// A script value as the client takes it (lua::ReadValue, keeping table
// identity). Throws lua::Error for tables nested too deep (cycles).
ArgValue ReadArgValue(lua_State* L, int index);
// An argument list: the single table at `first` (a single nil: no
// arguments), or the values from `first` to the top of the stack (nil
// included). The same table handed again unchanged gives the same list.
ArgListPtr ReadArgList(lua_State* L, int first);

}  // namespace Mina
