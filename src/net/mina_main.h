#pragma once

// The network host component and the bridge to the scripts.
//
// `MinaMain` keeps its object across scene loads, pumps the event bus once
// per frame (in direction, then out) and destroys the socket client with
// itself. `clientMinaApp` adds the bridge: it creates the socket client when
// the start-up reports that resources are ready ("onResourceInitFinish"),
// and turns connection results and server messages into calls of the
// callbacks the scripts handed over. Everything runs on the main thread.
//
// The callbacks are plain C++ here; the script binding wraps the scripts'
// Lua functions into them. A callback reports a failed call by throwing,
// which the bus logs as a handler error before it goes on with the next call.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "net/event.h"
#include "net/net_value.h"

namespace Mina {

class MinaMain : public engine::Component {
 public:
  // Creates the socket client (MinaClient); throws while one exists.
  virtual void initMinaClient();
  // Makes the queued bus calls, in direction then out direction, and lets
  // the socket client check that its writes make progress.
  virtual void Update();

 protected:
  void OnAwake() override;
  void OnStart() override;
  void OnUpdate() override { Update(); }
  void OnDestroy() override;
};

class clientMinaApp : public MinaMain, public EventListener {
 public:
  using NetPacketCall =
      std::function<void(std::int32_t index, std::int32_t eventId, std::int32_t retCode, const JsonPtr& result)>;
  using WindEventCall = std::function<void(const std::string& eventId, const std::vector<std::string>& arguments)>;
  using ConnectStateCall = std::function<void(bool success)>;

  // Bus handlers (handler name = event name).
  void onResourceInitFinish();
  void onConnectStatus(bool bSuccess);
  // A batch reply (9998 with return code 1) is passed on member by member.
  void onEventBackFromServer(std::int32_t index, std::int32_t eventId, std::int32_t retCode, JsonPtr result);
  void onWindEventToLua(const std::string& eventId, ArgListPtr arguments);

  // Hands the event to EventManager and to the net-packet callback.
  void fireServerEvent(std::int32_t index, std::int32_t eventId, std::int32_t retCode, const JsonPtr& result);

  // Each Set releases the callback held before, as the matching Remove does.
  void SetNetPacketCall(NetPacketCall call);
  void SetWindEventCall(WindEventCall call);
  void SetConnectStateCall(ConnectStateCall call);
  void RemoveNetPacketCall() { m_netPacketCall = nullptr; }
  void RemoveWindEventCall() { m_windEventCall = nullptr; }
  void RemoveConnectStateCall() { m_connectStateCall = nullptr; }

  bool HasNetPacketCall() const { return static_cast<bool>(m_netPacketCall); }
  bool HasWindEventCall() const { return static_cast<bool>(m_windEventCall); }
  bool HasConnectStateCall() const { return static_cast<bool>(m_connectStateCall); }

  const EventHandlerTable& EventHandlers() const override;
  std::string EventListenerText() const override { return "Mina.clientMinaApp"; }

 protected:
  void OnStart() override;
  void OnDestroy() override;

 private:
  NetPacketCall m_netPacketCall;
  WindEventCall m_windEventCall;
  ConnectStateCall m_connectStateCall;
};

// Makes "MinaMain" and "clientMinaApp" known to templates and scenes by name.
void RegisterNetComponents();

}  // namespace Mina
