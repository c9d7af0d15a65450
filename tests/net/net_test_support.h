#pragma once

// Helpers of the game-connection tests: captured log lines, a recorder of the
// client's bus events, and bounded polling of the bus for real network work.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "support/frames.h"
#include "support/log_recorder.h"
#include "net/event.h"
#include "net/net_value.h"

namespace net_test {

// The engine log of a test, with the console kept quiet.
class LogLines : public testsupport::LogRecorder {
 public:
  LogLines() { engine::Log::SetConsoleOutput(false); }
};

// One "onEventBackFromServer" as the scripts would get it.
struct ServerEvent {
  std::int32_t index = 0;
  std::int32_t eventId = 0;
  std::int32_t retCode = 0;
  std::string payload;  // the payload's JSON text, "null" when absent
  bool operator==(const ServerEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ServerEvent& e) {
  return out << "(" << e.index << ", " << e.eventId << ", " << e.retCode << ", " << e.payload << ")";
}

// Listens to the client's two out events, on the main thread.
class ClientEvents : public Mina::EventListener {
 public:
  ClientEvents() {
    Mina::Event::registerOut("onConnectStatus", *this, "onConnectStatus");
    Mina::Event::registerOut("onEventBackFromServer", *this, "onEventBackFromServer");
  }

  const Mina::EventHandlerTable& EventHandlers() const override {
    static const Mina::EventHandlerTable table =
        Mina::EventHandlerTable()
            .Add("onConnectStatus", &ClientEvents::onConnectStatus)
            .Add("onEventBackFromServer", &ClientEvents::onEventBackFromServer);
    return table;
  }

  void onConnectStatus(bool success) { statuses.push_back(success); }
  void onEventBackFromServer(std::int32_t index, std::int32_t eventId, std::int32_t retCode, Mina::JsonPtr payload) {
    events.push_back(ServerEvent{index, eventId, retCode, payload ? payload->dump() : "null"});
  }

  std::size_t Disconnects() const {
    std::size_t count = 0;
    for (const auto& event : events) count += event.eventId == -1;
    return count;
  }

  std::vector<bool> statuses;
  std::vector<ServerEvent> events;
};

inline constexpr std::chrono::seconds NETWORK_WAIT{10};

// Pumps both bus directions until `done` holds or the bound passes.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = NETWORK_WAIT) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (true) {
    Mina::Event::processInEvents();
    Mina::Event::processOutEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Polls `done` without touching the bus.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = NETWORK_WAIT) {
  return testsupport::WaitUntil(done, bound);
}

inline Mina::ArgTablePtr ArrayTable(std::vector<Mina::ArgValue> elements) {
  auto table = std::make_shared<Mina::ArgTable>();
  for (std::size_t i = 0; i < elements.size(); ++i) table->entries.emplace_back(double(i + 1), elements[i]);
  table->array = std::move(elements);
  return table;
}

inline Mina::ArgTablePtr MapTable(std::vector<std::pair<Mina::ArgValue, Mina::ArgValue>> entries) {
  auto table = std::make_shared<Mina::ArgTable>();
  table->entries = std::move(entries);
  return table;
}

}  // namespace net_test
