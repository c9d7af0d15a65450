// Protected calls from C++ into Lua, shared by State and FunctionRef.
#pragma once

#include "lua/core.h"
#include "lua/stack.h"

#include <optional>
#include <string_view>
#include <type_traits>

namespace lua {

// What a call into Lua gives back: for R = void, whether it succeeded; else the
// first result converted to R, or std::nullopt on any failure (the failure has
// been reported to the error sink by then).
template <class R>
using CallResult = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

namespace detail {

// One protected call on the main thread of a state: refuses foreign threads and
// closed states, grows the stack, installs the traceback handler, and restores
// the stack when it goes out of scope.
//
// Inline, as every call from C++ into Lua goes through it: only the failure
// reports are out of line.
class CallFrame {
 public:
  CallFrame(Core* core, const char* what, int argCount) : core_(core), what_(what) {
    if (core_ == nullptr || !core_->Admit(what)) return;
    L_ = core_->L;
    top_ = lua_gettop(L_);
    if (!lua_checkstack(L_, argCount + 6)) [[unlikely]] {
      Fail("stack overflow");
      return;
    }
    lua_rawgeti(L_, LUA_REGISTRYINDEX, core_->tracebackHandler);  // no allocation per call
    ready_ = true;
  }
  ~CallFrame() {
    if (L_ != nullptr) lua_settop(L_, top_);
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  bool Ready() const { return ready_; }
  lua_State* L() const { return L_; }
  // Calls the function pushed after the handler with `argCount` arguments.
  bool Run(int argCount, int resultCount) {
    if (lua_pcall(L_, argCount, resultCount, top_ + 1) == 0) [[likely]]
      return true;
    ReportRunFailure();
    return false;
  }
  void Fail(std::string_view message);

 private:
  void ReportRunFailure();

  Core* core_;
  lua_State* L_ = nullptr;
  const char* what_;
  int top_ = 0;
  bool ready_ = false;
};

template <class R, class PushCallee, class... A>
CallResult<R> ProtectedCall(Core* core, const char* what, PushCallee&& pushCallee, A&&... args) {
  static_assert(!std::is_same_v<R, std::string_view> && !std::is_same_v<R, const char*>,
                "a view into a Lua string would dangle once the call returns");
  CallFrame frame(core, what, static_cast<int>(sizeof...(A)));
  if (!frame.Ready()) return CallResult<R>{};
  lua_State* L = frame.L();
  try {
    if (!pushCallee(L)) return CallResult<R>{};
    (lua::Push(L, std::forward<A>(args)), ...);
  } catch (const std::exception& e) {
    frame.Fail(e.what());
    return CallResult<R>{};
  }
  if (!frame.Run(static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1)) return CallResult<R>{};
  if constexpr (std::is_void_v<R>) {
    return true;
  } else {
    try {
      return CallResult<R>(Stack<R>::Get(L, -1));
    } catch (const std::exception& e) {
      frame.Fail(std::string("unusable result: ") + e.what());
      return std::nullopt;
    }
  }
}

}  // namespace detail
}  // namespace lua
