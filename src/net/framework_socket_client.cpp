/*
 * Runs one TCP connection on an I/O worker and reports what happens on it as protocol-and-buffer
 * entries in a SocketEventQueue. ConnectServer, WriteMessage and Close post their work to Io,
 * which resolves, connects, and then keeps one read and at most one write outstanding. Received
 * bytes pass through FrameReader and HandleBody into the queue; failures go through
 * OnDisconnected, which closes first and then queues the matching entry. Every connection attempt
 * has its own worker generation, so completions left over from an earlier one are ignored.
 */
#include "net/framework_socket_client.h"

#include <array>
#include <deque>

#include <asio.hpp>

#include "engine/log.h"
#include "net/framework_frames.h"
#include "net/io_worker.h"

namespace Tarnwell {

std::atomic<bool> SocketClient::loggedIn{false};

const char* DisTypeName(DisType type) { return type == DisType::Exception ? "Exception" : "Disconnect"; }

bool SocketEventQueue::Add(int protocol, std::shared_ptr<ByteBuffer> buffer) {
  return mEvents.Push(Event(protocol, std::move(buffer)));
}

std::vector<SocketEventQueue::Event> SocketEventQueue::TakeAll() { return mEvents.TakeAll(); }

std::size_t SocketEventQueue::Size() const { return mEvents.Size(); }

// Everything below runs on the I/O thread (posted there or as a completion).
struct SocketClient::Io {
  explicit Io(SocketClient& owner) : client(owner), worker("framework socket"), resolver(worker.Context()) {}

  SocketClient& client;
  // Declared before the resolver and the socket because both use its context: it is built before
  // them and destroyed after them.
  Mina::IoWorker worker;
  asio::ip::tcp::resolver resolver;
  std::unique_ptr<asio::ip::tcp::socket> socket;
  std::array<std::uint8_t, MAX_READ> byteBuffer{};
  FrameReader frames;
  std::deque<std::vector<std::uint8_t>> writeQueue;  // frames waiting for the write in progress

  // Completions check this before touching the socket, since a cancelled operation still runs its
  // handler, possibly after a new connection has begun.
  bool Current(std::uint64_t gen) const { return worker.IsCurrent(gen) && socket != nullptr; }

  void Queue(int protocol, std::shared_ptr<ByteBuffer> buffer) { client.m_events->Add(protocol, std::move(buffer)); }

  void CloseConnection() {
    SocketClient::loggedIn.store(false);
    // The generation moves on before anything is cancelled, so handlers of the operations ended
    // below see themselves as outdated and do not report a second disconnect.
    worker.Advance();
    resolver.cancel();
    if (socket) {
      asio::error_code ignored;
      socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      socket->close(ignored);
      socket.reset();
    }
    // Half a frame from the old stream would otherwise be read as the start of the next
    // connection's first frame.
    frames.Reset();
    writeQueue.clear();
    client.m_connected.store(false);
  }

  void OnDisconnected(DisType dis, const std::string& msg) {
    // Closing comes before queueing, so whoever takes the entry does not find the failed
    // connection still marked as connected.
    CloseConnection();
    auto buffer = std::make_shared<ByteBuffer>();
    const int protocol = dis == DisType::Exception ? Protocal::Exception : Protocal::Disconnect;
    buffer->WriteShort(static_cast<std::uint16_t>(protocol));
    Queue(protocol, std::move(buffer));
    engine::Log::Error("Connection was closed by the server:>" + msg + " Distype:>" + DisTypeName(dis));
  }

  void Connect(const std::string& host, int port) {
    CloseConnection();
    // Read after CloseConnection, which advances the generation; a value taken earlier would make
    // this attempt's own completions look outdated.
    const std::uint64_t gen = worker.Generation();
    socket = std::make_unique<asio::ip::tcp::socket>(worker.Context());
    if (host.empty() || port <= 0 || port > 65535) return HostInvalid("no address to connect to");
    resolver.async_resolve(host, std::to_string(port),
                           [this, gen](const asio::error_code& error, asio::ip::tcp::resolver::results_type found) {
                             if (!worker.IsCurrent(gen)) return;
                             if (error || found.empty()) return HostInvalid(error ? error.message() : "no address");
                             StartConnect(gen, *found.begin());
                           });
  }

  // Reported like any other failed connect, so the scripts hear of it.
  void HostInvalid(const std::string& why) {
    engine::Log::Error("host invalid");
    OnDisconnected(DisType::Exception, why);
  }

  // The first address decides the family, as a single connect to it.
  void StartConnect(std::uint64_t gen, const asio::ip::tcp::endpoint& endpoint) {
    socket->async_connect(endpoint, [this, gen](const asio::error_code& error) { OnConnect(gen, error); });
  }

  void OnConnect(std::uint64_t gen, const asio::error_code& error) {
    if (!Current(gen)) return;
    if (error) return OnDisconnected(DisType::Exception, error.message());
    asio::error_code ignored;
    socket->set_option(asio::ip::tcp::no_delay(true), ignored);
    client.m_bytesReceived.store(0);
    // Set before the Connect entry is queued, so a consumer that answers the entry by sending is
    // not turned away by WriteMessage. The read started next cannot complete inside this function,
    // because its handler runs later on this same thread, so Connect precedes every received body
    // in the queue.
    client.m_connected.store(true);
    StartRead(gen);
    Queue(Protocal::Connect, std::make_shared<ByteBuffer>());
  }

  void StartRead(std::uint64_t gen) {
    socket->async_read_some(asio::buffer(byteBuffer),
                            [this, gen](const asio::error_code& error, std::size_t n) { OnRead(gen, error, n); });
  }

  void OnRead(std::uint64_t gen, const asio::error_code& error, std::size_t bytesRead) {
    if (!Current(gen)) return;
    // An orderly close by the peer is a Disconnect; other read errors are reported as an
    // Exception.
    if (error == asio::error::eof || (!error && bytesRead < 1)) {
      return OnDisconnected(DisType::Disconnect, "bytesRead < 1");
    }
    if (error) return OnDisconnected(DisType::Exception, error.message());
    client.m_bytesReceived.fetch_add(bytesRead);
    for (std::vector<std::uint8_t>& body : frames.Feed({byteBuffer.data(), bytesRead})) {
      // After a failed body the connection is already closed and the socket pointer is null, so
      // the remaining bodies are dropped and StartRead must not be reached.
      if (!HandleBody(std::move(body))) return;
    }
    StartRead(gen);
  }

  // The buffer is handed on positioned after the protocol number. A body
  // too short to hold one is a broken stream: a read error the scripts hear
  // of (Exception 102), after which nothing more is read.
  bool HandleBody(std::vector<std::uint8_t> body) {
    // Taken before the move, because the error message below still needs the size.
    const std::size_t size = body.size();
    auto buffer = std::make_shared<ByteBuffer>(std::move(body));
    const auto protocol = buffer->ReadShort();
    if (!protocol) {
      OnDisconnected(DisType::Exception,
                     "a frame of " + std::to_string(size) + " bytes is too short for its protocol number");
      return false;
    }
    Queue(*protocol, std::move(buffer));
    return true;
  }

  void Write(std::vector<std::uint8_t> frame) {
    // Dropped when the connection it was meant for is gone or a new one is
    // still being made.
    if (!socket || !client.m_connected.load()) return;
    writeQueue.push_back(std::move(frame));
    // The front element is the frame being written, so a size of 1 means no write was running.
    // With three quick calls the first starts writing and the other two wait for OnWrite, which
    // keeps frames from interleaving on the stream.
    if (writeQueue.size() == 1) WriteNext(worker.Generation());
  }

  void WriteNext(std::uint64_t gen) {
    asio::async_write(*socket, asio::buffer(writeQueue.front()),
                      [this, gen](const asio::error_code& error, std::size_t) { OnWrite(gen, error); });
  }

  void OnWrite(std::uint64_t gen, const asio::error_code& error) {
    if (!Current(gen)) return;
    if (error) return OnDisconnected(DisType::Exception, error.message());
    // The frame is removed only now because async_write reads from its memory until completion.
    writeQueue.pop_front();
    if (!writeQueue.empty()) WriteNext(gen);
  }
};

SocketClient::SocketClient(std::shared_ptr<SocketEventQueue> events) : m_events(std::move(events)) {}

SocketClient::~SocketClient() { OnRemove(); }

// Does nothing when Io already exists, so ConnectServer can call it every time, including after
// OnRemove.
void SocketClient::OnRegister() {
  std::lock_guard lock(m_threadMutex);
  if (!m_io) m_io = std::make_unique<Io>(*this);
}

void SocketClient::OnRemove() {
  std::lock_guard lock(m_threadMutex);
  if (!m_io) return;
  Io* io = m_io.get();
  io->worker.Post([io] { io->CloseConnection(); });
  // Posted tasks and completions hold Io by raw pointer, so the worker is stopped before Io is
  // destroyed.
  io->worker.Stop();
  m_io.reset();
  m_connected.store(false);
}

void SocketClient::ConnectServer(const std::string& host, int port) {
  OnRegister();
  Io* io = m_io.get();
  // Cleared at once on the calling thread, so messages sent before the new connection is up are
  // refused instead of going out on the old one.
  m_connected.store(false);
  io->worker.Post([io, host, port] { io->Connect(host, port); });
}

void SocketClient::SendMessage(const ByteBuffer& buffer) {
  const std::vector<std::uint8_t> bytes = buffer.ToBytes();
  WriteMessage(bytes);
}

void SocketClient::WriteMessage(std::span<const std::uint8_t> body) {
  // The frame is a copy of the body, so the caller may reuse its bytes as soon as this returns.
  auto frame = BuildFrame(body);
  if (!frame) {
    engine::Log::Error("framework socket: a message of " + std::to_string(body.size()) +
                       " bytes is longer than a frame can carry (65535); not sent");
    return;
  }
  // An early refusal on the calling thread; Write checks again on the I/O thread because the
  // connection can end in between.
  if (!m_io || !IsConnected()) {
    engine::Log::Error("client.connected----->>false");
    return;
  }
  Io* io = m_io.get();
  io->worker.Post([io, frame = std::move(*frame)]() mutable { io->Write(std::move(frame)); });
}

// A requested close queues no Disconnect entry, unlike one that goes through OnDisconnected.
void SocketClient::Close() {
  m_connected.store(false);
  if (!m_io) return;
  Io* io = m_io.get();
  io->worker.Post([io] { io->CloseConnection(); });
}

}  // namespace Tarnwell
