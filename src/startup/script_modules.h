#pragma once

// Every subsystem's script classes, bound into a new Lua state by the script
// host, which gets this from the application's facade (it sits at the top,
// the one place that sees every subsystem). A subsystem that exposes classes
// to the scripts adds its one registration call in script_modules.cpp.

#include <string>
#include <vector>

namespace lua {
class State;
}

namespace Tarnwell {

void RegisterScriptModules(lua::State& state);
// Points the script host's memory calls at the caches that answer them
// (RegisterScriptModules does it for every new Lua state).
void InstallScriptMemoryHooks();

// The unsafe Lua libraries the package's settings allow ("scriptLibraries").
std::vector<std::string> AllowedScriptLibrariesFromSettings();

}  // namespace Tarnwell
