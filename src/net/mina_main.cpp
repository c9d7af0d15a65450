/*
 * Drives the network layer from component callbacks: an update makes the queued bus calls and lets
 * the socket client check its writes, and destruction takes the client down. The derived component
 * joins the bus at start, creates the client once the resources are reported ready, and passes
 * connection results, server messages and wind events to three replaceable callbacks. A server
 * message reaches EventManager before the script callback, and a successful batch reply is split
 * so that its members take that path one by one.
 */
#include "net/mina_main.h"

#include <charconv>
#include <memory>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "net/event_manager.h"
#include "net/mina_client.h"

namespace Mina {

namespace {

constexpr std::int32_t BATCH_REPLY = static_cast<std::int32_t>(NetEventID::ProtoID_Login);

// A batch member's name as an event id; false when it is not a decimal 32-bit integer.
bool ParseEventId(const std::string& name, std::int32_t& id) {
  const char* begin = name.data();
  const char* end = name.data() + name.size();
  // from_chars stops at the first character it cannot use, so "12x" leaves stop short of end and
  // fails, as do an empty name, a leading plus or space, and a value beyond 32 bits. id may have
  // been written even then; use it only on true.
  const auto [stop, error] = std::from_chars(begin, end, id);
  return error == std::errc() && stop == end && begin != end;
}

}  // namespace

// ---- MinaMain ----

void MinaMain::OnAwake() { GetObject().SetSurvivesSceneLoads(true); }

void MinaMain::OnStart() { engine::Log::Info("MinaMain::start()"); }

void MinaMain::initMinaClient() { MinaClient::Create(); }

void MinaMain::Update() {
  Event::processInEvents();
  Event::processOutEvents();
  // Writes go out on the I/O thread; a peer that stops taking them is noticed here.
  if (MinaClient* client = MinaClient::app())
    client->CheckWriteProgress(GetEngine().GetTime().RealtimeSinceStartupExact());
}

void MinaMain::OnDestroy() {
  engine::Log::Info("clientapp::OnDestroy(): begin");
  if (MinaClient* client = MinaClient::app()) client->destroy();
  engine::Log::Info("clientapp::OnDestroy(): end");
}

// ---- clientMinaApp ----

const EventHandlerTable& clientMinaApp::EventHandlers() const {
  // Built once, on the first call. The names here must match the handler names given to the bus in
  // OnStart.
  static const EventHandlerTable table = EventHandlerTable()
                                             .Add("onResourceInitFinish", &clientMinaApp::onResourceInitFinish)
                                             .Add("onConnectStatus", &clientMinaApp::onConnectStatus)
                                             .Add("onEventBackFromServer", &clientMinaApp::onEventBackFromServer)
                                             .Add("onWindEventToLua", &clientMinaApp::onWindEventToLua);
  return table;
}

// Replaces MinaMain::OnStart without calling it; OnAwake is still inherited, so this object
// survives scene loads too.
void clientMinaApp::OnStart() {
  engine::Log::Warning("===--- 222 clientapp::start()");
  Event::registerIn("onResourceInitFinish", *this, "onResourceInitFinish");
  Event::registerOut("onConnectStatus", *this, "onConnectStatus");
  Event::registerOut("onEventBackFromServer", *this, "onEventBackFromServer");
  Event::registerOut("onWindEventToLua", *this, "onWindEventToLua");
}

void clientMinaApp::OnDestroy() {
  // Leaving the bus first: nothing may call a destroyed component.
  StopListening();
  MinaMain::OnDestroy();
}

// A second report while a client exists makes initMinaClient throw.
void clientMinaApp::onResourceInitFinish() { initMinaClient(); }

void clientMinaApp::onConnectStatus(bool bSuccess) {
  engine::Log::Warning(std::string("===--- clientMinaApp onConnectStatus ") + (bSuccess ? "True" : "False"));
  // A copy, so the callback may replace or remove itself while it runs.
  if (const ConnectStateCall call = m_connectStateCall) call(bSuccess);
}

void clientMinaApp::onEventBackFromServer(std::int32_t index, std::int32_t eventId, std::int32_t retCode,
                                          JsonPtr result) {
  // Only a successful batch is unfolded: index 5 with {"101": a, "102": b} becomes events 101 and
  // 102, both with index 5 and return code 1. With another return code the reply goes on whole,
  // under its own id.
  if (eventId != BATCH_REPLY || retCode != 1) {
    fireServerEvent(index, eventId, retCode, result);
    return;
  }
  if (!result || !result->is_object()) {
    engine::Log::Error("clientMinaApp: batch reply " + std::to_string(eventId) + " without an object payload");
    return;
  }
  for (const auto& [name, value] : result->items()) {
    std::int32_t memberId = 0;
    if (!ParseEventId(name, memberId)) {
      // One bad member does not cost the ones behind it.
      engine::Log::Error("clientMinaApp: batch member \"" + name + "\" is not an event id; skipped");
      continue;
    }
    // The member is copied into its own shared value, so a receiver can keep it without holding
    // the batch. A member that carries the batch id itself is not unfolded again.
    fireServerEvent(index, memberId, 1, std::make_shared<const Json>(value));
  }
}

void clientMinaApp::fireServerEvent(std::int32_t index, std::int32_t eventId, std::int32_t retCode,
                                    const JsonPtr& result) {
  EventManager::Instance().Send(eventId, std::make_shared<NetMessageEvent>(eventId, retCode, result));
  // Called through a copy for the same reason as in onConnectStatus.
  if (const NetPacketCall call = m_netPacketCall) call(index, eventId, retCode, result);
}

void clientMinaApp::onWindEventToLua(const std::string& eventId, ArgListPtr arguments) {
  const WindEventCall call = m_windEventCall;
  if (!call) return;
  std::vector<std::string> texts;
  if (arguments) {
    for (const ArgValue& value : *arguments) {
      // Values other than strings are dropped without a placeholder, so "a", 2, "b" arrives as
      // "a", "b" and later texts move up.
      if (const auto* text = std::get_if<std::string>(&value)) texts.push_back(*text);
    }
  }
  call(eventId, texts);
}

void clientMinaApp::SetNetPacketCall(NetPacketCall call) {
  RemoveNetPacketCall();
  m_netPacketCall = std::move(call);
}

void clientMinaApp::SetWindEventCall(WindEventCall call) {
  RemoveWindEventCall();
  m_windEventCall = std::move(call);
}

void clientMinaApp::SetConnectStateCall(ConnectStateCall call) {
  RemoveConnectStateCall();
  m_connectStateCall = std::move(call);
}

void RegisterNetComponents() {
  engine::ComponentClasses::Register<MinaMain>("MinaMain");
  engine::ComponentClasses::Register<clientMinaApp>("clientMinaApp");
}

}  // namespace Mina
