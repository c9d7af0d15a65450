#pragma once

// Script utilities: the native side's way into the scripts (CallMethod,
// GetLuaMethod) and the small services the scripts use (conversions, random
// numbers, MD5, object lookups, file text, device facts, log lines).
//
// Static, main thread only. Operations that need the engine use the current
// one (engine::Engine::Current()) and give their "none" value without it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lua/binding.h"
#include "scripthost/lua_manager.h"

namespace engine {
class Object;
class Transform;
}  // namespace engine

namespace Tarnwell {

// A plain script value as the conversions take it.
using ScriptValue = std::variant<std::monostate, bool, double, std::string>;

class Util {
 public:
  static std::vector<std::string> luaPaths;

  // What ClearMemory and RemoveUnusedTexture reach in other subsystems; each
  // is skipped while not installed.
  struct MemoryHooks {
    std::function<void()> unloadUnusedAssets;
    std::function<void()> removeUnusedTextures;
  };
  static void SetMemoryHooks(MemoryHooks hooks);

  // The script host, or null while none exists.
  static LuaManager* ScriptHost();

  // Calls the Lua function `module`.`func` with the arguments; no result
  // when there is no host or no such function.
  template <class R = void, class... A>
  static lua::CallResult<R> CallMethod(std::string_view module, std::string_view func, A&&... args) {
    LuaManager* host = ScriptHost();
    if (host == nullptr) return lua::CallResult<R>{};
    return host->CallFunction<R>(MethodName(module, func), std::forward<A>(args)...);
  }
  static lua::FunctionRef GetLuaMethod(std::string_view module, std::string_view func);
  static std::string MethodName(std::string_view module, std::string_view func);

  // Conversions; 0 for none and for values that do not convert. Numbers
  // round to the nearest whole number, halves to even.
  static int Int(const ScriptValue& value);
  static std::int64_t Long(const ScriptValue& value);
  // Rounded to 2 decimals.
  static float Float(const ScriptValue& value);

  // The engine's random ranges: [min, max) for whole numbers, [min, max] for floats.
  static int Random(int min, int max);
  static float Random(float min, float max);

  // The text after the last "_" (the whole text when there is none).
  static std::string Uid(std::string_view uid);
  // Milliseconds since 1970-01-01 00:00 UTC.
  static std::int64_t GetTime();

  // A descendant by path, a sibling by name (through the parent); null when missing.
  static engine::Transform* Child(engine::Transform& from, std::string_view path);
  static engine::Transform* Peer(engine::Transform& from, std::string_view name);
  // Destroys every child object (at the end of the frame).
  static void ClearChild(engine::Transform& parent);

  // Lower-case hex MD5 of the bytes, 32 characters.
  static std::string md5(std::string_view bytes);
  // Of a file's bytes; "" (with a warning) when it cannot be read or lies
  // outside the application's folders.
  static std::string md5file(const std::string& path);
  // The whole text of a file; "" (with a warning) as for md5file.
  static std::string GetFileText(const std::string& path);

  static void ClearMemory();
  static std::int64_t GetLuaObjectCount();
  static void RemoveUnusedTexture();

  static bool NetAvailable();
  static bool IsWifi();
  // On a phone: persistent data path + "/" + lower-cased app name + "/";
  // elsewhere the application folder + "/" + lower-cased app name + "/".
  static std::string DataPath();
  // Creates the DataPath folder if it is missing, so a script's first write
  // there succeeds; a failure is logged. The script host calls it before any
  // script runs.
  static void CreateDataPath();

  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);
  static bool CheckEnvironment() { return true; }

  // a − b in seconds. A date is milliseconds since 1970 (as GetTime gives)
  // or a UTC text "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"; nothing when one
  // of them is not a date.
  static std::optional<double> DateDiff(const ScriptValue& a, const ScriptValue& b);
  // Milliseconds since 1970 of a date as DateDiff takes it.
  static std::optional<double> DateMilliseconds(const ScriptValue& date);

  // The folders file operations of the scripts may read: the device's
  // application, streaming-assets, persistent-data and cache folders.
  static bool IsReadablePath(const std::string& path);

 private:
  static MemoryHooks& Hooks();
};

}  // namespace Tarnwell
