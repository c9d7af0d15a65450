/*
 * Exposes the ping manager and its probe state to Lua. Reading Instance goes through
 * PingMgr::Instance, so a read may create the manager, and the script gets an engine handle
 * instead of a raw pointer. SendGamePing wraps the Lua function in a C++ callback that later
 * receives the milliseconds.
 */
#include "engine/tracked.h"
#include "lua/binding.h"
#include "net/http_lua.h"
#include "net/ping_mgr.h"

namespace Tarnwell {

void RegisterPingMgrLua(lua::State& state) {
  lua::ClassBuilder<GamePing>(state, "GamePing").Field("timer", &GamePing::timer).Field("address", &GamePing::address);
  lua::ClassBuilder<PingMgr>(state, "PingMgr")
      .Inherits<engine::Component>()
      .StaticProperty("Instance", [] { return engine::Handle<PingMgr>(PingMgr::Instance()); })
      .Method("SendGamePing",
              [](PingMgr& mgr, const std::string& address, lua::FunctionRef callBack) {
                GamePing::Callback callback;
                // Without a function the callback stays empty, which the probe tests before
                // calling.
                if (callBack) callback = [callBack = std::move(callBack)](int ms) { callBack.Call(ms); };
                mgr.SendGamePing(address, std::move(callback));
              })
      .Field("MaxCount", &PingMgr::MaxCount)
      .Field("MaxTimeCount", &PingMgr::MaxTimeCount)
      .Field("MaxPingCount", &PingMgr::MaxPingCount)
      .Field("EchoPort", &PingMgr::EchoPort)
      .Property("gamePingList", [](const PingMgr& mgr) { return mgr.gamePingList; });
}

}  // namespace Tarnwell
