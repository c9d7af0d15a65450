#pragma once

// The script host (registered as "LuaManager"): owns the one Lua state, loads
// script files through its LuaLoader, runs "Main.lua.txt", calls the global
// Lua function `LateUpdate` with the frame's delta time every frame, and can
// tear the state down and start a new one after an update.
//
// The state is created when the component is created (no script runs yet);
// the scripts start with the first InitStart. Every call into Lua is a
// protected call: a Lua error is written to the engine log as one error line
// (the message, with file and line) carrying the traceback, and the caller
// gets "no result". Missing Lua functions are skipped silently.
//
// Where scripts come from: the folder given as the start argument "lua-dir"
// when there is one; otherwise the source made by the factory the asset
// loader installs (SetScriptSourceFactory); otherwise the engine's content.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "framework/base.h"
#include "lua/binding.h"
#include "scripthost/lua_loader.h"
#include "scripthost/script_source.h"

namespace engine {
class Engine;
}

namespace Tarnwell {

class LuaManager : public Manager {
 public:
  static constexpr std::string_view MAIN_FILE = "Main.lua.txt";

  using ScriptSourceFactory = std::function<std::shared_ptr<ScriptSource>(engine::Engine&)>;
  // Process-wide: how hosts created later find their scripts when no
  // "lua-dir" start argument is given. An empty factory restores the default.
  static void SetScriptSourceFactory(ScriptSourceFactory factory);

  using ScriptModules = std::function<void(lua::State&)>;
  // Process-wide: binds the script classes into each new Lua state. The
  // application's set-up installs the one that binds every subsystem's
  // (the script host cannot see the layers above it); without one, or after
  // an empty one, a state gets the stand-ins' classes and the script host's.
  static void SetScriptModules(ScriptModules modules);

  using AllowedScriptLibraries = std::function<std::vector<std::string>()>;
  // Process-wide: which unsafe Lua libraries ("os.execute", "io.popen",
  // "package.loadlib", "ffi", "debug") the app's settings allow, asked each
  // time a state is made. The settings live above the script host, so the
  // application installs the source; without one none is allowed.
  static void SetAllowedScriptLibraries(AllowedScriptLibraries source);

  // First call: starts the scripts (runs Main.lua.txt and calls `Main`) and
  // returns true. Later calls: with `isDownNewFile`, calls the Lua function
  // `UpdateAllToRestart` and returns false; without, returns true.
  bool InitStart(bool isDownNewFile);
  // Closes the state and starts a new one: runs Main.lua.txt and calls
  // `restart` (not `Main`). From inside a script call it waits for the end of
  // the frame's script calls, since the running state cannot close under them.
  void ReStart();
  void UpdateAllToRestart();
  // Runs Main.lua.txt, calls `Fun_OpenToolFrame`, logs "ToOpenToolInLua".
  void OpenToolInLua();

  // Run a script file (through the loader) or a chunk; false on any failure.
  bool DoFile(std::string_view name);
  bool DoString(std::string_view chunk);

  // Calls a global Lua function by (dotted) name; no result when it does not
  // exist, when the state is closed, or when the call fails.
  template <class R = void, class... A>
  lua::CallResult<R> CallFunction(std::string_view name, A&&... args) {
    if (!lua) return lua::CallResult<R>{};
    return lua->CallFunction<R>(name, std::forward<A>(args)...);
  }
  // The function, or an empty reference.
  lua::FunctionRef GetLuaFunction(std::string_view name);
  void LuaGC();
  // Drops the per-frame call, closes the state and drops the loader. From
  // inside a script call it waits like ReStart.
  void Close();

  // The state, null once closed.
  lua::State* State() const { return lua.get(); }
  LuaLoader* Loader() const { return loader.get(); }
  bool IsStarted() const { return isStart; }
  // Whether a Lua function of this state is running right now (the caller is
  // a script, directly or through native code it called).
  bool InsideLuaCall() const;

 protected:
  void OnAwake() override;
  void OnLateUpdate() override;
  void OnDestroy() override;

 private:
  void InitLuaState();
  void StartLuaState();
  void StartMain();
  bool RunMainFile();
  void StartLooper();
  void StopLooper();
  void CloseNow();
  void ReStartNow();
  void RunPendingRequests();
  std::shared_ptr<ScriptSource> MakeScriptSource();
  void AddDataSearchPath();

  std::unique_ptr<lua::State> lua;
  std::unique_ptr<LuaLoader> loader;
  bool isStart = false;
  lua::FunctionRef updateFunc;
  // The frame duties of the binding layer's frame driver while a state runs:
  // releasing function references dropped off-thread or with DisposeLater.
  bool m_looping = false;
  bool m_closeRequested = false;
  bool m_restartRequested = false;
};

// Splits an error text of the binding layer into its message and its
// traceback and writes one engine error line.
void LogLuaError(std::string_view text);

}  // namespace Tarnwell
