// A Lua function held by the native side.
#pragma once

#include "lua/call.h"
#include "lua/core.h"
#include "lua/stack.h"

#include <functional>
#include <memory>

namespace lua {

// Keeps a Lua function alive in the registry for as long as any copy exists.
// When the last copy goes, the function is released: at once on the thread
// that owns the state, otherwise queued and released by the owner thread's
// next State::DrainReleases() (the state itself is never touched off-thread).
// Calls are protected: errors go to the state's error sink with a traceback;
// a call from a thread that does not own the state is refused.
class FunctionRef {
 public:
  FunctionRef() = default;

  // Refers to the function at `index`; nil or none gives an empty reference.
  // Anything else throws lua::Error.
  static FunctionRef FromStack(lua_State* L, int index);

  explicit operator bool() const noexcept { return IsValid(); }
  bool IsValid() const noexcept;

  // ref.Call(a, b) -> bool; ref.Call<int>(a) -> std::optional<int>.
  template <class R = void, class... A>
  CallResult<R> Call(A&&... args) const {
    if (!slot_) return CallResult<R>{};
    // The call frame admits only the slot's own state, on its owner thread
    // and while it is open, and runs on that state's main thread; so all the
    // push has left to check is that the function has not been released.
    return detail::ProtectedCall<R>(
        slot_->core.get(), "function reference",
        [slot = slot_.get()](lua_State* L) {
          const int ref = slot->ref.load(std::memory_order_relaxed);
          if (ref == LUA_NOREF) return false;
          lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
          return true;
        },
        std::forward<A>(args)...);
  }
  template <class... A>
  bool operator()(A&&... args) const {
    return Call<void>(std::forward<A>(args)...);
  }

  // Pushes the function; false (with nothing pushed) when empty, released
  // or of another state. A reference is only ever made from a function and
  // its registry slot is not reused before it is released, so what comes out
  // is a function. Inline: every call from C++ into Lua through a reference
  // pushes it.
  bool Push(lua_State* L) const {
    if (!slot_) return false;
    const int ref = slot_->ref.load();
    const detail::Core& core = *slot_->core;
    if (ref == LUA_NOREF || !core.Usable() || (L != core.L && detail::CoreOf(L) != &core)) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return true;
  }

  // Releases the function now, for every copy (later calls do nothing).
  void Dispose();
  // Releases it at the next State::DrainReleases(), i.e. the next frame; until
  // then it stays callable. For callbacks that are still on the call stack.
  void DisposeLater();
  // Drops this copy only.
  void Reset() noexcept { slot_.reset(); }

  lua_State* MainState() const noexcept;
  bool operator==(const FunctionRef& other) const noexcept { return slot_ == other.slot_; }

 private:
  explicit FunctionRef(std::shared_ptr<detail::RefSlot> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<detail::RefSlot> slot_;
};

// A function argument from Lua (nil allowed) or a function pushed back.
template <>
struct Stack<FunctionRef> {
  static constexpr bool kAllowsNone = true;
  static void Push(lua_State* L, const FunctionRef& f) {
    if (!f.Push(L)) lua_pushnil(L);
  }
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_isfunction(L, i); }
  static FunctionRef Get(lua_State* L, int i) { return FunctionRef::FromStack(L, i); }
};

// Lets bound C++ functions take std::function callbacks straight from Lua.
// A failed Lua call yields a default-constructed R.
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  static constexpr bool kAllowsNone = true;
  static bool Is(lua_State* L, int i) { return Stack<FunctionRef>::Is(L, i); }
  static std::function<R(A...)> Get(lua_State* L, int i) {
    FunctionRef ref = FunctionRef::FromStack(L, i);
    if (!ref) return {};
    return [ref = std::move(ref)](A... args) -> R {
      if constexpr (std::is_void_v<R>) {
        ref.Call(std::forward<A>(args)...);
      } else {
        return ref.Call<R>(std::forward<A>(args)...).value_or(R{});
      }
    };
  }
};

}  // namespace lua
