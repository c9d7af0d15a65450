/*
 * Answers script lookups of component classes and managers by name, and passes data to script
 * functions through CallWhileOpen.
 */
#include "scripthost/lua_helper.h"

#include "scripthost/script_call.h"
#include "framework/facade.h"

namespace Tarnwell {

std::optional<std::string> LuaHelper::GetType(std::string_view className) {
  // The name is returned as an owned copy, because className only views the caller's text.
  if (!engine::ComponentClasses::Has(className)) return std::nullopt;
  return std::string(className);
}

engine::Component* LuaHelper::GetManager(std::string_view registryName) { return Facade::FindManager(registryName); }

void LuaHelper::OnCallLuaFunc(const lua::Bytes& data, const lua::FunctionRef& func) { CallWhileOpen(func, data); }

void LuaHelper::OnJsonCallFunc(const std::string& data, const lua::FunctionRef& func) { CallWhileOpen(func, data); }

}  // namespace Tarnwell
