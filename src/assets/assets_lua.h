#pragma once

// What the scripts see of the asset package, under the classes' own names:
// Loadable, Asset, Operation, InstantiateObject, StrataInfo, and the
// enumerations LoadableStatus and OperationStatus. One call binds them all.

namespace lua {
class State;
}

namespace Strata {

void RegisterAssetsLua(lua::State& state);

// The parts, each beside the classes it binds.
void RegisterLoadableLua(lua::State& state);
void RegisterOperationLua(lua::State& state);
void RegisterStrataInfoLua(lua::State& state);

}  // namespace Strata
