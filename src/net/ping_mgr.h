#pragma once

// Latency probes for the scripts: one echo probe per request through the
// engine's ping facility, watched once per frame, reporting the echo time in
// milliseconds to a callback, or `MaxPingCount` when no answer comes within
// `MaxTimeCount` seconds or the probe fails.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/ping.h"
#include "engine/task.h"

namespace Tarnwell {

// The state of one probe.
class GamePing {
 public:
  using Callback = std::function<void(int milliseconds)>;

  GamePing() = default;
  GamePing(std::string address, Callback callBack) { InitGamePing(std::move(address), std::move(callBack)); }
  void InitGamePing(std::string address, Callback callBack);
  // Back to the empty state: timer 0, no address, probe destroyed, callback dropped.
  void Clear();

  float timer = 0;      // seconds waited
  std::string address;  // as the caller gave it
  std::unique_ptr<engine::Ping> ping;
  Callback callBack;
};

class PingMgr : public engine::Component {
 public:
  // The port probed when the address names none ("10.0.0.5" rather than
  // "10.0.0.5:8001" or "[::1]:8001").
  static constexpr int DEFAULT_ECHO_PORT = 80;

  // The manager, creating the object "PingMgr" and the component when there
  // is none (never created, or destroyed with its scene). Null without an
  // engine.
  static PingMgr* Instance();

  // Starts one probe; the callback gets the time or MaxPingCount.
  void SendGamePing(const std::string& address, GamePing::Callback callBack);

  int MaxCount = 10;        // offered to the scripts; not used by the probe
  int MaxTimeCount = 3;     // seconds one probe may wait
  int MaxPingCount = 9999;  // reported when no answer came in time, or the probe failed
  int EchoPort = DEFAULT_ECHO_PORT;
  std::vector<std::shared_ptr<GamePing>> gamePingList;  // offered to the scripts; not used by the probe

  // "host", "host:port", "[v6]:port" or a bare IPv6 address; the port is
  // `fallbackPort` when none is given (or it is not a number).
  static std::pair<std::string, int> SplitAddress(std::string_view address, int fallbackPort);

 private:
  engine::Task Probe(std::shared_ptr<GamePing> probe);
};

}  // namespace Tarnwell
