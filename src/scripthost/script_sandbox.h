#pragma once

// What the scripts may reach of Lua's own libraries. Game scripts arrive in
// downloaded bundles, so the Lua state gives them what a game needs and not
// what would let content run native code or touch the device outside the
// app: unless the app's settings allow it by name, "os.execute", "io.popen"
// and "package.loadlib" raise a clear error, "ffi" cannot be required, and
// "debug" holds only `traceback`. With "package.loadlib" C modules load
// only from those the host opened itself. File access through `io.open`,
// `io.lines`, `io.input`, `io.output`, `os.remove` and `os.rename` is limited
// to the device's folders by the same check `Util` uses (Util::IsReadablePath).

#include <string>
#include <vector>

namespace lua {
class State;
}

namespace Tarnwell {

// The unsafe libraries a setting may allow, by the names the settings use.
inline constexpr const char* kUnsafeScriptLibraries[] = {"os.execute", "io.popen", "package.loadlib", "ffi", "debug"};

// Restricts `state` after the host has opened its libraries and modules.
// `allowed` names the unsafe libraries to keep; unknown names are reported
// through the state's error sink and ignored.
void ApplyScriptSandbox(lua::State& state, const std::vector<std::string>& allowed);

}  // namespace Tarnwell
