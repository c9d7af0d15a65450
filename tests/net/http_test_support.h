#pragma once

// Helpers of the web-request tests: an engine with the main-thread dispatcher,
// a cpp-httplib server on 127.0.0.1 that the test stops itself, a gate for
// handlers that must wait for the test, and frame stepping while real
// network work completes.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/engine/engine_fixture.h"
#include "scripthost/loom_manager.h"
#include "support/frames.h"

namespace http_test {

using namespace std::chrono_literals;

// The longest wait for real network or thread work.
inline constexpr std::chrono::milliseconds NETWORK_BOUND = 10s;

// Lets server handlers wait for the test; opening it (or its bound) ends
// every wait, so a handler never outlives the test's patience.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  bool Wait(std::chrono::milliseconds bound = NETWORK_BOUND) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, bound, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() { Stop(); }
  httplib::Server& Routes() { return server_; }
  // Binds 127.0.0.1 on a free port; requests queue until the thread accepts.
  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stop only works once the server runs.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  void Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = NETWORK_BOUND) {
  return testsupport::WaitUntil(done, bound);
}

class WebTest : public enginetest::EngineTest {
 protected:
  void SetUp() override { loom_ = E().CreateObject("GameManager")->AddComponent<LoomManager>(); }

  // Steps frames, giving real network work a moment between them, until
  // `done` holds or the real-time bound passes.
  bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = NETWORK_BOUND) {
    return testsupport::StepUntil(E(), done, bound);
  }
  // Steps frames until scaled game time reaches `seconds`.
  void StepToGameTime(double seconds) {
    while (E().GetTime().GetTimeExact() + 1e-9 < seconds) {
      E().Step();
      std::this_thread::sleep_for(1ms);
    }
  }

  LoomManager* loom_ = nullptr;
};

}  // namespace http_test
