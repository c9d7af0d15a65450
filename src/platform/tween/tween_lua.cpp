/*
 * Publishes the tween handle and the table of curve numbers to a Lua state. Both registrations go
 * through one entry point, which treats an already known Tweener class as proof that the state has
 * them.
 */
#include "tween/tween_lua.h"

#include <optional>

#include <lua.hpp>

#include "lua/binding.h"
#include "tween/ease.h"
#include "tween/tween.h"

namespace tween {
namespace {

void RegisterTweener(lua::State& state) {
  lua::ClassBuilder<Tweener>(state, "Tweener")
      .Method("IsActive", &Tweener::IsActive)
      .Method("IsPlaying", &Tweener::IsPlaying)
      .Method("Kill", [](Tweener& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
      .Method("Pause", &Tweener::Pause)
      .Method("Play", &Tweener::Play)
      .Property("Duration", &Tweener::Duration)
      .Property("Elapsed", &Tweener::Elapsed)
      .Property("CompletedLoops", &Tweener::CompletedLoops);
}

// Ease.<Name> = number, built from the curves' own table of names.
void RegisterEaseNumbers(lua::State& state) {
  lua_State* L = state.L();
  // Table, name and number are on the stack together at the peak. lua_rawset pops the last two, so
  // each turn starts with the table on top again.
  lua::GrowStack(L, 3);
  lua_createtable(L, 0, kEaseCount);
  for (int i = 0; i < kEaseCount; ++i) {
    const std::string_view name = NameOf(static_cast<Ease>(i));
    lua_pushlstring(L, name.data(), name.size());
    lua_pushinteger(L, i);
    lua_rawset(L, -3);
  }
  lua_setglobal(L, "Ease");
}

}  // namespace

void RegisterTweenLua(lua::State& state) {
  if (!state.L() || lua::detail::ClassFor(state.L(), typeid(Tweener)) != nullptr) return;
  RegisterTweener(state);
  RegisterEaseNumbers(state);
}

}  // namespace tween
