/*
 * Builds the script folders from the running engine's device on each call and stores the run-time
 * values. Without an engine the base folder is empty, so luaDir() gives "/Code/Tarnwell/Lua".
 */
#include "framework/app_const.h"

#include "engine/engine.h"

namespace Tarnwell {
namespace {

// A folder of the running engine's device, or "" without an engine.
template <class Read>
std::string DeviceFolder(Read read) {
  engine::Engine* engine = engine::Engine::Current();
  return engine != nullptr ? read(engine->GetDevice()) : std::string();
}

std::string DataPath() {
  return DeviceFolder([](const engine::Device& d) { return d.DataPath(); });
}

std::string PersistentDataPath() {
  return DeviceFolder([](const engine::Device& d) { return d.PersistentDataPath(); });
}

}  // namespace

std::string AppConst::FrameworkRoot() { return DataPath() + "/" + std::string(AppName); }

// Copies field by field: a field added to AppRuntimeValues needs a line here, or
// ResetRuntimeValues would leave its old value standing.
void AppConst::SetRuntimeValues(const AppRuntimeValues& values) {
  isMajia = values.isMajia;
  UserId = values.UserId;
  SocketPort = values.SocketPort;
  SocketAddress = values.SocketAddress;
  ShowVersionInfo = values.ShowVersionInfo;
}

float TestFunc::SecondsSinceStart() {
  engine::Engine* engine = engine::Engine::Current();
  // The reference time is the constant 0, so this is the engine's whole real time since start-up.
  return engine != nullptr ? engine->GetTime().RealtimeSinceStartup() - time : 0.0f;
}

std::string LuaConst::luaDir() { return AppConst::FrameworkRoot() + "/Lua"; }

std::string LuaConst::toluaDir() { return AppConst::FrameworkRoot() + "/" + std::string(bindingFolder) + "/Lua"; }

std::string LuaConst::luaResDir() { return PersistentDataPath() + "/" + std::string(osDir) + "/Lua"; }

std::string LuaConst::zbsDir() { return luaResDir() + "/mobdebug/"; }

}  // namespace Tarnwell
