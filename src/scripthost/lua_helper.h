#pragma once

// Helpers for the scripts: the managers by their registry names, the class
// name of a component class, and calls of a Lua function with bytes or a
// JSON text. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "lua/binding.h"
#include "framework/app_const.h"

namespace Tarnwell {

class LuaHelper {
 public:
  // The name when it names a component class the engine knows, else nothing.
  static std::optional<std::string> GetType(std::string_view className);

  // The registered manager, or null.
  static engine::Component* GetManager(std::string_view registryName);
  static engine::Component* GetResManager() { return GetManager(ManagerName::Resource); }
  static engine::Component* GetNetManager() { return GetManager(ManagerName::Network); }
  static engine::Component* GetSoundManager() { return GetManager(ManagerName::Sound); }
  static engine::Component* GetVideoManager() { return GetManager(ManagerName::Video); }
  static engine::Component* GetLevelManager() { return GetManager(ManagerName::Level); }
  static engine::Component* GetObjectPoolManager() { return GetManager(ManagerName::ObjectPool); }
  static engine::Component* GetUrlManager() { return GetManager(ManagerName::Url); }
  static engine::Component* GetAlarmClockManager() { return GetManager(ManagerName::AlarmClock); }
  static engine::Component* GetDelegateDisposeManager() { return GetManager(ManagerName::DelegateDispose); }
  static engine::Component* GetGameManager() { return GetManager(ManagerName::Game); }

  // Call `func` with the bytes (a Lua string) or the JSON text; nothing
  // happens without a function.
  static void OnCallLuaFunc(const lua::Bytes& data, const lua::FunctionRef& func);
  static void OnJsonCallFunc(const std::string& data, const lua::FunctionRef& func);
};

}  // namespace Tarnwell
