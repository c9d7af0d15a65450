// The Lua state: one LuaJIT virtual machine and everything the binding keeps for it.
#pragma once

#include "lua/call.h"
#include "lua/core.h"
#include "lua/function_ref.h"
#include "lua/stack.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lua {

struct StateOptions {
  // Receives each error text (message and traceback). Empty: written to stderr.
  // Refusals of off-thread calls are reported on the calling thread, so the
  // sink must be safe to call from any thread.
  ErrorSink errorSink = {};
  // Maps script names to bytes for require, dofile, loadfile and State::DoFile.
  ScriptLoader loader = {};
  // Opens cjson, cjson.safe, lpeg and socket.core (from their installed path).
  bool openCModules = true;
};

// Owns one Lua state. Created, used and destroyed on one thread (the owner);
// every entry point refuses (logs and fails) when called from another thread.
//
// On creation the standard libraries are opened one by one (base, package,
// table, io, os, string, math, debug, bit, jit, ffi) and the JIT compiler is
// checked (JitEnabled). Scripts load only through the loader: package.path is
// empty, and dofile/loadfile read through it. "pb", "sproto.core" and
// "protobuf.c" are known names whose require raises "module '<name>' is not
// available in this build".
class State {
 public:
  explicit State(StateOptions options = {});
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The state behind a lua_State (or one of its coroutines); nullptr if not ours.
  static State* From(lua_State* L);

  lua_State* L() const noexcept;  // nullptr once closed
  bool IsOwnerThread() const;
  bool JitEnabled() const;

  void SetErrorSink(ErrorSink sink);
  void SetLoader(ScriptLoader loader);
  void ReportError(std::string_view text) const;

  // Runs a chunk of source text. DoString("...") -> bool;
  // DoString<int>("return 1 + 2") -> std::optional<int>.
  template <class R = void>
  CallResult<R> DoString(std::string_view chunk, std::string_view chunkName = "chunk") {
    return detail::ProtectedCall<R>(core_.get(), "DoString",
                                    [&](lua_State* L) { return LoadChunk(L, chunk, chunkName); });
  }

  // Runs a script the loader provides; a missing one is reported as an error.
  template <class R = void>
  CallResult<R> DoFile(std::string_view name) {
    return detail::ProtectedCall<R>(core_.get(), "DoFile", [&](lua_State* L) { return LoadFile(L, name); });
  }

  // A global function by dotted name ("GlobalFunc.GoToLoginUI"); empty when
  // there is none (no error is reported: a missing function is skipped).
  FunctionRef GetFunction(std::string_view dottedName);

  // Calls a global function by dotted name with converted arguments. A missing
  // function returns false / std::nullopt without a report (callers take it
  // as "nothing to do"); LastCallProblem() then says so.
  template <class R = void, class... A>
  CallResult<R> CallFunction(std::string_view dottedName, A&&... args) {
    bool found = false;
    CallResult<R> result = detail::ProtectedCall<R>(
        core_.get(), "CallFunction", [&](lua_State* L) { return found = PushGlobalFunction(L, dottedName); },
        std::forward<A>(args)...);
    NoteCallOutcome(dottedName, static_cast<bool>(result), found);
    return result;
  }
  // Why the last CallFunction on the owner thread gave no result; empty
  // after one that ran.
  const std::string& LastCallProblem() const { return lastCallProblem_; }

  // Globals by dotted name; SetGlobal creates the tables on the way.
  template <class T>
  bool SetGlobal(std::string_view dottedName, T&& value) {
    if (!Admit("SetGlobal")) return false;
    lua_State* L = core_->L;
    const int top = lua_gettop(L);
    try {
      GrowStack(L, 4);
      lua::Push(L, std::forward<T>(value));
    } catch (const std::exception& e) {
      lua_settop(L, top);
      ReportError(std::string("SetGlobal ") + std::string(dottedName) + ": " + e.what());
      return false;
    }
    return StoreTopAsGlobal(dottedName);
  }
  template <class T>
  std::optional<T> GetGlobal(std::string_view dottedName) {
    if (!Admit("GetGlobal")) return std::nullopt;
    lua_State* L = core_->L;
    const int top = lua_gettop(L);
    std::optional<T> out;
    if (PushGlobal(dottedName)) out = TryGet<T>(L, -1);
    lua_settop(L, top);
    return out;
  }

  // Grows the stack by `slots`; false, with "stack overflow" reported, when it cannot.
  bool EnsureStack(int slots);
  void CollectGarbage();
  std::size_t MemoryBytes() const;
  // Userdata created by the binding whose Lua side is still alive.
  std::int64_t LiveObjectCount() const;
  // Function references not yet released.
  std::int64_t LiveFunctionRefCount() const;

  // Releases the function references dropped on other threads and those
  // queued with DisposeLater. Call once per frame on the owner thread.
  void DrainReleases();

  // Closes the state (also done by the destructor); later calls are refused.
  // Refused (reported, state left open) off the owner thread or while a Lua
  // call is running on it.
  void Close();

 private:
  std::string lastCallProblem_;  // owner thread only
  void NoteCallOutcome(std::string_view dottedName, bool ran, bool found);
  bool Admit(const char* what) const;
  bool LoadChunk(lua_State* L, std::string_view chunk, std::string_view chunkName);
  bool LoadFile(lua_State* L, std::string_view name);
  bool PushGlobalFunction(lua_State* L, std::string_view dottedName);
  bool PushGlobal(std::string_view dottedName);  // protected lookup; pushes one value on success
  bool StoreTopAsGlobal(std::string_view dottedName);
  void OpenLibraries(bool openCModules);

  std::shared_ptr<detail::Core> core_;
};

}  // namespace lua
