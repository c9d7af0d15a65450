#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/object.h"
#include "engine/transform.h"
#include "lua/binding.h"
#include "lua/value.h"
#include "scripthost/lua_arguments.h"
#include "scripthost/scripthost_lua.h"
#include "scripthost/util.h"

namespace Tarnwell::scripthost_lua {
namespace {

// A loose scalar; tables and other kinds read as nothing.
ScriptValue ReadScriptValue(lua_State* L, int index) {
  return std::visit(
      [](auto&& value) -> ScriptValue {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, double> || std::is_same_v<V, std::string>) {
          return std::forward<decltype(value)>(value);
        } else {
          return std::monostate{};
        }
      },
      lua::ReadValue(L, index, lua::ReadOptions{.readTables = false}));
}

// Util.Random(min, max): whole numbers pick from [min, max), anything else
// from [min, max] as floats.
double RandomFromLua(lua_State* L) {
  for (int index = 1; index <= 2; ++index) {
    if (lua_type(L, index) != LUA_TNUMBER) throw lua::ArgumentError(L, index, "number");
  }
  const double min = lua_tonumber(L, 1);
  const double max = lua_tonumber(L, 2);
  const auto whole = [](double v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 2147483648.0; };
  if (whole(min) && whole(max)) return Util::Random(static_cast<int>(min), static_cast<int>(max));
  return Util::Random(static_cast<float>(min), static_cast<float>(max));
}

// The transform of argument 1, an Object or a Transform.
engine::Transform& TransformArgument(lua_State* L) {
  if (auto object = lua::TryGet<engine::Handle<engine::Object>>(L, 1); object && *object) {
    return (*object)->GetTransform();
  }
  if (auto transform = lua::TryGet<engine::Handle<engine::Transform>>(L, 1); transform && *transform) {
    return **transform;
  }
  if (lua::detail::ToInstance(L, 1) != nullptr && !lua::IsAlive(L, 1)) throw lua::Error("the object was destroyed");
  throw lua::ArgumentError(L, 1, "Object or Transform");
}

std::string NameArgument(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER)
    throw lua::ArgumentError(L, index, "string");
  return lua::Get<std::string>(L, index);
}

// Util.CallMethod(module, func, ...): the results of module.func, nothing
// when it does not exist. Errors of the call reach the caller.
int CallMethodFromLua(lua_State* L) {
  const char* module = CheckString(L, 1, "Util.CallMethod");
  const char* func = CheckString(L, 2, "Util.CallMethod");
  // The name stays on the stack while it is looked up, which keeps its pointer valid. For
  // CallMethod("M", "f", 3, 4) the stack is [M, f, 3, 4, name] here, then [M, function, 3, 4]
  // after the replace and pop, so top is 4 and two arguments are passed. One result leaves [M,
  // result], and 1 is returned.
  lua_pushfstring(L, "%s.%s", module, func);
  const bool found = PushGlobalFunction(L, lua_tostring(L, -1));
  if (!found) return 0;
  lua_replace(L, 2);  // [module, function, args..., name]
  lua_pop(L, 1);
  const int top = lua_gettop(L);
  // No local with a destructor is alive here, so a Lua error that leaves by longjmp skips no
  // cleanup.
  lua_call(L, top - 2, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int GetLuaMethodFromLua(lua_State* L) {
  const char* module = CheckString(L, 1, "Util.GetLuaMethod");
  const char* func = CheckString(L, 2, "Util.GetLuaMethod");
  lua_pushfstring(L, "%s.%s", module, func);
  // Pushes nil explicitly, so the script receives one value whether or not the function exists.
  if (!PushGlobalFunction(L, lua_tostring(L, -1))) lua_pushnil(L);
  return 1;
}

std::optional<double> DateDiffFromLua(lua_State* L) {
  for (int index = 1; index <= 2; ++index) {
    const int type = lua_type(L, index);
    if (type != LUA_TNUMBER && type != LUA_TSTRING) throw lua::ArgumentError(L, index, "number or string");
  }
  return Util::DateDiff(ReadScriptValue(L, 1), ReadScriptValue(L, 2));
}

}  // namespace

void BindUtil(lua::State& state) {
  lua::ClassBuilder<Util>(state, "Util")
      .RawStatic("CallMethod", &CallMethodFromLua)
      .RawStatic("GetLuaMethod", &GetLuaMethodFromLua)
      .Static("Int", [](lua_State* L) { return Util::Int(ReadScriptValue(L, 1)); })
      .Static("Long", [](lua_State* L) { return static_cast<double>(Util::Long(ReadScriptValue(L, 1))); })
      // Handed over as the double nearest to the 2-decimal value, so the
      // script sees 1.23 rather than the float's 1.2300000190735.
      .Static("Float",
              [](lua_State* L) {
                return std::nearbyint(static_cast<double>(Util::Float(ReadScriptValue(L, 1))) * 100.0) / 100.0;
              })
      .Static("Random", &RandomFromLua)
      .Static("Uid", [](const std::string& uid) { return Util::Uid(uid); })
      .Static("GetTime", [] { return static_cast<double>(Util::GetTime()); })
      .Static("Child",
              [](lua_State* L) {
                return engine::Handle<engine::Transform>(Util::Child(TransformArgument(L), NameArgument(L, 2)));
              })
      .Static("Peer",
              [](lua_State* L) {
                return engine::Handle<engine::Transform>(Util::Peer(TransformArgument(L), NameArgument(L, 2)));
              })
      .Static("md5", [](const std::string& text) { return Util::md5(text); })
      .Static("md5file", [](const std::string& path) { return Util::md5file(path); })
      .Static("ClearChild", [](lua_State* L) { Util::ClearChild(TransformArgument(L)); })
      .Static("ClearMemory", [] { Util::ClearMemory(); })
      .Static("GetLuaObjectCount",
              [](lua_State* L) {
                lua::State* state = lua::State::From(L);
                return static_cast<double>(state != nullptr ? state->LiveObjectCount() : 0);
              })
      .Static("RemoveUnusedTexture", [] { Util::RemoveUnusedTexture(); })
      .Static("GetFileText", [](const std::string& path) { return Util::GetFileText(path); })
      .StaticProperty("NetAvailable", [] { return Util::NetAvailable(); })
      .StaticProperty("IsWifi", [] { return Util::IsWifi(); })
      .StaticProperty("DataPath", [] { return Util::DataPath(); })
      .StaticProperty("luaPaths", [] { return Util::luaPaths; })
      .Static("Log", [](const std::string& text) { Util::Log(text); })
      .Static("LogWarning", [](const std::string& text) { Util::LogWarning(text); })
      .Static("LogError", [](const std::string& text) { Util::LogError(text); })
      .Static("CheckEnvironment", [] { return Util::CheckEnvironment(); })
      .Static("DateDiff", &DateDiffFromLua);
}

}  // namespace Tarnwell::scripthost_lua
