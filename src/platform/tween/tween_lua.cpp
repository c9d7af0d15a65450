#include "tween/tween_lua.h"

#include <optional>

#include <lua.hpp>

#include "lua/binding.h"
#include "tween/ease.h"
#include "tween/tween.h"
#include "tween/vector2.h"

namespace tween {
namespace {

void RegisterVector2(lua::State& state) {
  lua::ClassBuilder<Vector2>(state, "Vector2")
      .Constructor<>()
      .Constructor<float, float>()
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Method("Add", [](const Vector2& a, const Vector2& b) { return a + b; })
      .Method("Sub", [](const Vector2& a, const Vector2& b) { return a - b; })
      .Method("Mul", [](const Vector2& a, float s) { return a * s; })
      .Static("Zero", [] { return Vector2{}; })
      .Static("One", [] { return Vector2{1, 1}; });
}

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
  RegisterVector2(state);
  RegisterTweener(state);
  RegisterEaseNumbers(state);
}

}  // namespace tween
