#pragma once

// The framework socket's manager (registered as "NetworkManager"): owns the
// SocketClient, and once per frame hands the client's notifications, in
// order, to the scripts' "Network" module.
//
// What reaches the scripts goes through `NetworkScriptPort`, which the Lua
// registration installs; without it notifications are dropped with a warning.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "net/byte_buffer.h"
#include "net/framework_socket_client.h"

namespace Tarnwell {

struct NetworkScriptPort {
  // The "DispatchMessage" command: calls Network.OnSocket(protocol, buffer).
  std::function<void(int protocol, std::shared_ptr<ByteBuffer> buffer)> dispatch;
  // Calls Network.<name>() when the scripts define it.
  std::function<void(std::string_view name)> callNetwork;
};

class NetworkManager : public engine::Component {
 public:
  // Process-wide, main thread. Replaces the whole port.
  static void SetScriptPort(NetworkScriptPort port);
  static NetworkScriptPort& ScriptPort();

  // The manager awake now, or null. Main thread.
  static NetworkManager* Current();

  void OnInit();  // Network.Start()
  void Unload();  // Network.Unload()
  // Connects to AppConst.SocketAddress and AppConst.SocketPort.
  void SendConnect();
  void ConnectServer(const std::string& host, int port);
  // Sends what the buffer holds, then closes it.
  void SendMessage(ByteBuffer& buffer);
  // Queues a pair for the next dispatch, on the current manager. Any thread.
  static void AddEvent(int protocol, std::shared_ptr<ByteBuffer> buffer);

  SocketClient& socket();
  SocketEventQueue& events() { return *m_events; }
  // Hands every queued pair to the scripts; the frame loop calls it.
  void DispatchEvents();

 protected:
  void OnAwake() override;
  void OnUpdate() override { DispatchEvents(); }
  void OnDestroy() override;

 private:
  std::shared_ptr<SocketEventQueue> m_events = std::make_shared<SocketEventQueue>();
  std::unique_ptr<SocketClient> m_socket;
};

}  // namespace Tarnwell
