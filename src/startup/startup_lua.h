#pragma once

// What the scripts see of the start-up: `AppConst`, `PathConst` and
// `GameManager`, each under its own name. The engine's classes must be
// bound first (`GameManager` inherits "Component").

namespace lua {
class State;
}

namespace Tarnwell {

void RegisterStartupLua(lua::State& state);

}  // namespace Tarnwell
