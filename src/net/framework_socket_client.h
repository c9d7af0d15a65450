#pragma once

// The framework socket: a TCP client for the scripts' own binary messages,
// framed with a 2-byte length (see framework_frames.h) and built with
// ByteBuffer.
//
// Every socket operation runs on the client's own I/O worker; the main thread
// only posts work to it. What the I/O thread learns (connected, a message, a
// disconnect) goes into the named queue `SocketEventQueue` as (protocol
// number, buffer) pairs, which NetworkManager drains on the main thread.
//
// Each connection has a generation; completions of an older connection (after
// Close, OnRemove or a new ConnectServer) change nothing and queue nothing.
// Failures of connect, read and write are reported alike: the connection is
// closed and (Exception 102) is queued; a peer closing gives (Disconnect 103).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/main_thread_queue.h"
#include "net/byte_buffer.h"

namespace Tarnwell {

struct Protocal {
  static constexpr int Connect = 101;
  static constexpr int Exception = 102;
  static constexpr int Disconnect = 103;
};

enum class DisType { Exception = 0, Disconnect = 1 };
const char* DisTypeName(DisType type);

// mEvents: (protocol number, buffer) pairs from the I/O thread (or the
// scripts) to the main thread, which takes them all once per frame.
class SocketEventQueue {
 public:
  using Event = std::pair<int, std::shared_ptr<ByteBuffer>>;
  // False (and the pair dropped, with an error line) when the main thread
  // has let too many pile up.
  bool Add(int protocol, std::shared_ptr<ByteBuffer> buffer);
  std::vector<Event> TakeAll();
  std::size_t Size() const;

 private:
  engine::MainThreadQueue<Event> mEvents{"framework socket events"};
};

class SocketClient {
 public:
  static constexpr std::size_t MAX_READ = 8192;

  explicit SocketClient(std::shared_ptr<SocketEventQueue> events);
  ~SocketClient();  // OnRemove
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  // Starts the I/O thread (done on first use otherwise).
  void OnRegister();
  // Closes the connection and ends the I/O thread; nothing is queued after.
  void OnRemove();

  // Main thread. Closes any current connection, resolves the host and starts
  // connecting; (Connect 101) is queued once connected.
  void ConnectServer(const std::string& host, int port);
  // Frames and sends everything the buffer holds.
  void SendMessage(const ByteBuffer& buffer);
  void SessionSend(std::span<const std::uint8_t> body) { WriteMessage(body); }
  // Frames the body and writes it. Not connected: the error line
  // "client.connected----->>false" and nothing is sent. A body over 65535
  // bytes is refused with an error line.
  void WriteMessage(std::span<const std::uint8_t> body);
  // Closes the connection without queueing anything.
  void Close();

  bool IsConnected() const { return m_connected.load(); }
  // Bytes received on the current connection so far (tools and tests).
  std::uint64_t BytesReceived() const { return m_bytesReceived.load(); }

  // Cleared by Close; nothing else uses it.
  static std::atomic<bool> loggedIn;

 private:
  struct Io;  // the I/O worker and the asio objects, touched only on its thread
  std::shared_ptr<SocketEventQueue> m_events;
  std::unique_ptr<Io> m_io;
  std::mutex m_threadMutex;  // guards starting and ending the I/O worker
  std::atomic<bool> m_connected{false};
  std::atomic<std::uint64_t> m_bytesReceived{0};
};

}  // namespace Tarnwell
