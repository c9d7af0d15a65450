#include <string>

#include "lua/binding.h"
#include "net/http_lua.h"
#include "net/network_manager.h"

namespace Tarnwell {
namespace {

// The state the port was installed for, while it is open; null once closed.
lua::State* LiveState(const std::weak_ptr<lua::detail::Core>& weak) {
  const auto core = weak.lock();
  if (!core || !core->Usable()) return nullptr;
  return lua::State::From(core->L);
}

// NetworkManager:CallMethod(name, ...): Network.<name>(...) and its results
// when the scripts define it; nothing otherwise. Errors of the called function
// reach the caller as Lua errors.
int CallNetworkMethod(lua_State* L) {
  const char* name = luaL_checkstring(L, 2);
  lua_getglobal(L, "Network");
  if (!lua_istable(L, -1)) return 0;
  lua_getfield(L, -1, name);
  if (!lua_isfunction(L, -1)) return 0;
  lua_replace(L, -2);  // [self, name, args..., function]
  lua_insert(L, 3);    // [self, name, function, args...]
  lua_call(L, lua_gettop(L) - 3, LUA_MULTRET);
  return lua_gettop(L) - 2;
}

void InstallScriptPort(lua::State& state) {
  std::weak_ptr<lua::detail::Core> weak = lua::detail::SharedCoreOf(state.L());
  NetworkScriptPort port;
  port.dispatch = [weak](int protocol, std::shared_ptr<ByteBuffer> buffer) {
    if (lua::State* live = LiveState(weak)) live->CallFunction("Network.OnSocket", protocol, std::move(buffer));
  };
  port.callNetwork = [weak](std::string_view name) {
    if (lua::State* live = LiveState(weak)) live->CallFunction("Network." + std::string(name));
  };
  NetworkManager::SetScriptPort(std::move(port));
}

}  // namespace

void RegisterNetworkManagerLua(lua::State& state) {
  lua::ClassBuilder<NetworkManager>(state, "NetworkManager")
      .Inherits<engine::Component>()
      .Method("OnInit", &NetworkManager::OnInit)
      .Method("Unload", &NetworkManager::Unload)
      .RawMethod("CallMethod", &CallNetworkMethod)
      .Method("SendConnect", &NetworkManager::SendConnect)
      .Method("ConnectServer", &NetworkManager::ConnectServer)
      .Method("SendMessage", &NetworkManager::SendMessage)
      .Static("AddEvent", [](int protocol, std::shared_ptr<ByteBuffer> buffer) {
        NetworkManager::AddEvent(protocol, std::move(buffer));
      });
  InstallScriptPort(state);
}

}  // namespace Tarnwell
