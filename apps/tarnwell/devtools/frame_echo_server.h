#pragma once

// A development server for the framework socket protocol: listens on
// 127.0.0.1 and sends every complete 2-byte-length frame it receives straight
// back to its sender. Tests start it in-process on an ephemeral port and use
// the controls below to play a server that splits frames or hangs up;
// `RunFrameEchoServer` runs it until interrupted.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwell::devtools {

class FrameEchoServer {
 public:
  FrameEchoServer();
  ~FrameEchoServer();  // Stop
  FrameEchoServer(const FrameEchoServer&) = delete;
  FrameEchoServer& operator=(const FrameEchoServer&) = delete;

  // Listens on 127.0.0.1:port (0: a free port chosen by the system) on a
  // thread of its own and returns the bound port. Throws std::system_error
  // when the port cannot be bound.
  int Start(int port = 0);
  // Closes the listener and every connection and waits for the thread.
  void Stop();
  int Port() const { return m_port.load(); }

  // Test controls, any thread; they act on the connections open when the
  // server's thread gets to them.
  // Writes the bytes as they are (no framing) to every connection.
  void SendRaw(std::vector<std::uint8_t> bytes);
  // Closes every connection (the peers see an orderly close).
  void DisconnectAll();

  std::size_t ConnectionCount() const { return m_connections.load(); }
  std::uint64_t FramesEchoed() const { return m_framesEchoed.load(); }
  // Accepts that failed (and were tried again).
  std::uint64_t AcceptFailures() const { return m_acceptFailures.load(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::atomic<int> m_port{0};
  std::atomic<std::size_t> m_connections{0};
  std::atomic<std::uint64_t> m_framesEchoed{0};
  std::atomic<std::uint64_t> m_acceptFailures{0};
};

// Serves on 127.0.0.1:port until SIGINT or SIGTERM; prints the bound port.
// Returns 0 after a clean stop, 1 when the port cannot be bound.
int RunFrameEchoServer(int port);

}  // namespace Tarnwell::devtools
