#include "net/ping_mgr.h"

#include <charconv>

#include "engine/engine.h"

namespace Tarnwell {
namespace {

// Main thread only; tests false once the manager or its object is destroyed.
engine::Handle<PingMgr> g_instance;

std::optional<int> ParsePort(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port <= 0 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

void GamePing::InitGamePing(std::string newAddress, Callback newCallBack) {
  timer = 0;
  address = std::move(newAddress);
  callBack = std::move(newCallBack);
}

void GamePing::Clear() {
  timer = 0;
  address.clear();
  ping.reset();
  callBack = nullptr;
}

PingMgr* PingMgr::Instance() {
  if (g_instance) return g_instance.Get();
  engine::Engine* engine = engine::Engine::Current();
  if (engine == nullptr) return nullptr;
  engine::Object* object = engine->CreateObject("PingMgr");
  g_instance = object->AddComponent<PingMgr>();
  return g_instance.Get();
}

std::pair<std::string, int> PingMgr::SplitAddress(std::string_view address, int fallbackPort) {
  if (address.starts_with('[')) {
    const std::size_t close = address.find(']');
    if (close == std::string_view::npos) return {std::string(address), fallbackPort};
    const std::string_view rest = address.substr(close + 1);
    const auto port = rest.starts_with(':') ? ParsePort(rest.substr(1)) : std::nullopt;
    return {std::string(address.substr(1, close - 1)), port.value_or(fallbackPort)};
  }
  const std::size_t colon = address.find(':');
  // More than one colon without brackets: a bare IPv6 address.
  if (colon == std::string_view::npos || address.find(':', colon + 1) != std::string_view::npos) {
    return {std::string(address), fallbackPort};
  }
  return {std::string(address.substr(0, colon)), ParsePort(address.substr(colon + 1)).value_or(fallbackPort)};
}

void PingMgr::SendGamePing(const std::string& address, GamePing::Callback callBack) {
  StartTask(Probe(std::make_shared<GamePing>(address, std::move(callBack))));
}

// The wait is counted in unscaled time: a paused game (time scale 0) must
// still see its probes end. A failed probe reports MaxPingCount too, so the
// caller always hears back once.
engine::Task PingMgr::Probe(std::shared_ptr<GamePing> probe) {
  const auto [ip, port] = SplitAddress(probe->address, EchoPort);
  probe->ping = std::make_unique<engine::Ping>(ip, port);
  int reported = MaxPingCount;
  for (;;) {
    if (probe->ping->isDone()) {
      if (probe->ping->time() >= 0) reported = probe->ping->time();
      break;
    }
    probe->timer += GetEngine().GetTime().UnscaledDeltaTime();
    if (probe->timer > static_cast<float>(MaxTimeCount)) break;
    co_await engine::NextFrame();
  }
  GamePing::Callback callBack = std::move(probe->callBack);
  probe->Clear();
  if (callBack) callBack(reported);
}

}  // namespace Tarnwell
