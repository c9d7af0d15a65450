// TweenUtils as the scripts call it: script functions become the callbacks
// of the value tweens, called in protected mode (an error goes to the
// state's error report with its traceback, and the tween goes on) and
// released as soon as no tween will call them again.

#include <optional>
#include <string>

#include <lua.hpp>

#include "engine/object.h"
#include "engine/transform.h"
#include "lua/binding.h"
#include "ui/object.h"
#include "util/tween_utils.h"
#include "util/util_lua.h"

namespace Tarnwell {
namespace {

using tween::Tweener;

// What StopTween(f) and the tween that holds f both name f by.
const void* IdentityOf(lua_State* L, const lua::FunctionRef& f) {
  if (!f) return nullptr;
  lua::GrowStack(L, 1);
  f.Push(L);
  const void* identity = lua_topointer(L, -1);
  lua_pop(L, 1);
  return identity;
}

template <class Arg>
std::function<void(Arg)> CallWithValue(lua::FunctionRef f) {
  if (!f) return {};
  return [f = std::move(f)](Arg value) { f.Call(value); };
}

TweenUtils::Complete CallOnce(lua::FunctionRef f) {
  if (!f) return {};
  return [f = std::move(f)] { f.Call(); };
}

// A closure calling upvalue 1 with upvalue 2: func(self).
int CallWithSelf(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_call(L, 1, 0);
  return 0;
}

// What a tween target names: the native object of a binding object (so that
// native code killing the tweens of, say, a transform finds them), otherwise
// the Lua value itself (a table); 0 for nil and values without identity.
template <class T>
std::optional<tween::TargetId> NativeTarget(lua_State* L, int index) {
  if (auto object = lua::TryGet<T*>(L, index)) return tween::TargetOf(static_cast<const void*>(*object));
  return std::nullopt;
}

tween::TargetId TargetAt(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return 0;
  if (auto t = NativeTarget<engine::Transform>(L, index)) return *t;
  if (auto t = NativeTarget<ui::Object>(L, index)) return *t;
  if (auto t = NativeTarget<engine::Object>(L, index)) return *t;
  if (auto t = NativeTarget<engine::Component>(L, index)) return *t;
  return tween::TargetOf(lua_topointer(L, index));
}

// OnComplete(tweener, func) or OnComplete(tweener, func, self): with self,
// called as func(self). A nil func clears the completion.
void OnCompleteFromLua(lua_State* L, const Tweener& tweener, lua::AnyValue func, lua::AnyValue self) {
  if (!func.IsNil() && func.Type() != LUA_TFUNCTION) throw lua::ArgumentError(L, func.index, "function");
  lua::FunctionRef callback;
  if (func.Type() == LUA_TFUNCTION && self.Type() != LUA_TNONE) {
    lua::GrowStack(L, 3);
    lua_pushvalue(L, func.index);
    lua_pushvalue(L, self.index);
    lua_pushcclosure(L, CallWithSelf, 2);
    callback = lua::FunctionRef::FromStack(L, -1);
    lua_pop(L, 1);
  } else if (func.Type() == LUA_TFUNCTION) {
    callback = lua::FunctionRef::FromStack(L, func.index);
  }
  TweenUtils::OnComplete(tweener, CallOnce(std::move(callback)));
}

}  // namespace

void RegisterTweenUtilsLua(lua::State& state) {
  lua::ClassBuilder<TweenUtils>(state, "TweenUtils")
      .Static("TweenFloat",
              [](lua_State* L, float start, float end, float duration, lua::FunctionRef onUpdate,
                 lua::FunctionRef onComplete) {
                const void* identity = IdentityOf(L, onUpdate);
                return TweenUtils::TweenFloat(start, end, duration, CallWithValue<float>(std::move(onUpdate)),
                                              CallOnce(std::move(onComplete)), identity);
              })
      .Static("TweenVector2",
              [](lua_State* L, const tween::Vector2& start, const tween::Vector2& end, float duration,
                 lua::FunctionRef onUpdate, lua::FunctionRef onComplete) {
                const void* identity = IdentityOf(L, onUpdate);
                return TweenUtils::TweenVector2(start, end, duration,
                                                CallWithValue<const tween::Vector2&>(std::move(onUpdate)),
                                                CallOnce(std::move(onComplete)), identity);
              })
      .Static("TweenVector3",
              [](lua_State* L, const engine::Vector3& start, const engine::Vector3& end, float duration,
                 lua::FunctionRef onUpdate, lua::FunctionRef onComplete) {
                const void* identity = IdentityOf(L, onUpdate);
                return TweenUtils::TweenVector3(start, end, duration,
                                                CallWithValue<const engine::Vector3&>(std::move(onUpdate)),
                                                CallOnce(std::move(onComplete)), identity);
              })
      .Static("StopTween",
              [](lua_State* L, lua::FunctionRef onUpdate) { TweenUtils::StopTween(IdentityOf(L, onUpdate)); })
      .Static("KillTween", [](const Tweener& t,
                              std::optional<bool> complete) { TweenUtils::KillTween(t, complete.value_or(false)); })
      .Static("TurnCard", &TweenUtils::TurnCard)
      .Static("SetEase", [](const Tweener& t, int ease) { TweenUtils::SetEase(t, ease); })
      .Static("OnComplete", &OnCompleteFromLua)
      .Static("SetDelay", [](const Tweener& t, float delay) { TweenUtils::SetDelay(t, delay); })
      .Static("SetLoops", [](const Tweener& t, int loops,
                             std::optional<bool> yoyo) { TweenUtils::SetLoops(t, loops, yoyo.value_or(false)); })
      .Static("SetTarget",
              [](const Tweener& t, lua::AnyValue target) {
                TweenUtils::SetTarget(t, TargetAt(target.L, target.index));  // any value can be the target
              })
      .Static("SetKilledIsComplate", [](const Tweener& t, bool counts) { TweenUtils::SetKilledIsComplate(t, counts); });
}

}  // namespace Tarnwell
