/*
 * Carries socket notifications from any thread to the script port on the main thread. AddEvent
 * finds the awake manager's queue through a weak pointer under a mutex, and DispatchEvents, run
 * from OnUpdate, empties that queue into the port's dispatch function. OnAwake publishes the queue
 * and OnDestroy withdraws it, so pairs added outside that span are dropped.
 */
#include "net/network_manager.h"

#include "engine/log.h"
#include "framework/app_const.h"
#include "framework/base.h"

namespace Tarnwell {
namespace {
NetworkScriptPort g_port;             // main thread only
NetworkManager* g_current = nullptr;  // main thread only
std::mutex g_currentEventsMutex;      // guards g_currentEvents for AddEvent from any thread
std::weak_ptr<SocketEventQueue> g_currentEvents;
}  // namespace

void NetworkManager::SetScriptPort(NetworkScriptPort port) { g_port = std::move(port); }

NetworkScriptPort& NetworkManager::ScriptPort() { return g_port; }

NetworkManager* NetworkManager::Current() { return g_current; }

void NetworkManager::OnAwake() {
  m_socket = std::make_unique<SocketClient>(m_events);
  m_socket->OnRegister();
  g_current = this;
  std::lock_guard lock(g_currentEventsMutex);
  g_currentEvents = m_events;
}

void NetworkManager::OnDestroy() {
  if (m_socket) m_socket->OnRemove();
  // Another manager may have taken over in its own OnAwake; clearing without this test would cut
  // that one off from Current and AddEvent.
  if (g_current == this) {
    g_current = nullptr;
    std::lock_guard lock(g_currentEventsMutex);
    g_currentEvents.reset();
  }
  engine::Log::Info("~NetworkManager was destroy");
}

SocketClient& NetworkManager::socket() {
  if (!m_socket) m_socket = std::make_unique<SocketClient>(m_events);
  return *m_socket;
}

void NetworkManager::OnInit() {
  if (g_port.callNetwork) g_port.callNetwork("Start");
}

void NetworkManager::Unload() {
  if (g_port.callNetwork) g_port.callNetwork("Unload");
}

void NetworkManager::SendConnect() { ConnectServer(AppConst::SocketAddress, AppConst::SocketPort); }

void NetworkManager::ConnectServer(const std::string& host, int port) { socket().ConnectServer(host, port); }

void NetworkManager::SendMessage(ByteBuffer& buffer) {
  socket().SendMessage(buffer);
  buffer.Close();
}

void NetworkManager::AddEvent(int protocol, std::shared_ptr<ByteBuffer> buffer) {
  // The strong reference keeps the queue alive if the manager is destroyed meanwhile, and Add runs
  // after the lock is released, so g_currentEventsMutex covers only the pointer.
  std::shared_ptr<SocketEventQueue> events;
  {
    std::lock_guard lock(g_currentEventsMutex);
    events = g_currentEvents.lock();
  }
  if (events) events->Add(protocol, std::move(buffer));
}

void NetworkManager::DispatchEvents() {
  for (auto& [protocol, buffer] : m_events->TakeAll()) {
    // Tested for each message, so every dropped one logs its own protocol number.
    if (!g_port.dispatch) {
      engine::Log::Warning("NetworkManager: no script handler; message " + std::to_string(protocol) + " dropped");
      continue;
    }
    g_port.dispatch(protocol, std::move(buffer));
  }
}

}  // namespace Tarnwell

namespace Tarnwell {

// The framework's Base cannot see this class, so its getter lives here.
NetworkManager* Base::GetNetManager() { return Cached(m_NetMgr, ManagerName::Network); }

}  // namespace Tarnwell
