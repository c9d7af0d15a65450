#pragma once

// The engine's echo probe. One probe per object: it starts on construction,
// and the owner polls `isDone` and `time` from the frame loop.
//
// The stand-in times a TCP connect to the address and port (the handshake is
// one round trip; no raw sockets, so no privileges are needed). Only numeric
// IPv4 or IPv6 addresses are probed; host names and other text fail at once,
// so outside text never triggers a name lookup here.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace engine {

class Ping {
 public:
  // How long a connect may take before the probe gives up as failed.
  static constexpr std::chrono::milliseconds DEFAULT_LIMIT{10000};

  Ping(std::string address, int port, std::chrono::milliseconds limit = DEFAULT_LIMIT);
  ~Ping();  // stops a running probe; returns promptly
  Ping(const Ping&) = delete;
  Ping& operator=(const Ping&) = delete;

  const std::string& ip() const { return m_address; }
  int port() const { return m_port; }
  bool isDone() const { return m_done.load(std::memory_order_acquire); }
  // The round trip in milliseconds once done; negative when the probe failed
  // (or has not finished).
  int time() const { return m_timeMs.load(std::memory_order_acquire); }

 private:
  void Run(std::chrono::milliseconds limit);
  void Finish(int milliseconds);

  const std::string m_address;
  const int m_port;
  // Written by the probe thread, read by the frame loop.
  std::atomic<int> m_timeMs{-1};
  std::atomic<bool> m_done{false};
  // Set by the destructor to end a connect still waiting.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace engine
