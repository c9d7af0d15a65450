#pragma once

// What the scripts see of the start-up: `AppConst`, `PathConst`,
// `GameManager` and the framework core (`Facade`, `AppFacade`, `Controller`,
// `Message`, `ManagerName`, `NotiConst`, `LuaConst`, `InstanceManager`),
// each under its own name. The engine's classes must be bound first
// (`GameManager` inherits "Component").

namespace lua {
class State;
}

namespace Tarnwell {

void RegisterStartupLua(lua::State& state);
// The framework core alone (framework_lua.cpp); part of RegisterStartupLua.
void RegisterFrameworkLua(lua::State& state);

}  // namespace Tarnwell
