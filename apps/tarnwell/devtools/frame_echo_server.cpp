/*
 * Runs a loopback echo server whose sockets, timer and session set are used by one thread running
 * the io_context. Accept hands each connection to a Session, which reads bytes, extracts frames,
 * queues a rebuilt copy of each and reads again. The public controls post work to that thread
 * instead of touching sessions directly. There is no work guard: the pending accept or the retry
 * timer keeps the thread alive, and Stop ends it by cancelling both and closing the sessions.
 */
#include "devtools/frame_echo_server.h"

#include <array>
#include <deque>
#include <iostream>
#include <set>
#include <thread>

#include <asio.hpp>

#include "net/framework_frames.h"

namespace Tarnwell::devtools {

// Everything below runs on the server's thread.
struct FrameEchoServer::Impl {
  // Each pending handler holds a shared_ptr to its session, so removing the session from
  // `sessions` does not free buffers that asio still uses.
  struct Session : std::enable_shared_from_this<Session> {
    Session(Impl& owner, asio::ip::tcp::socket s) : impl(owner), socket(std::move(s)) {}

    Impl& impl;
    asio::ip::tcp::socket socket;
    std::array<std::uint8_t, 8192> readBuffer{};
    Tarnwell::FrameReader frames;
    std::deque<std::vector<std::uint8_t>> writes;

    void Read() {
      socket.async_read_some(asio::buffer(readBuffer),
                             [self = shared_from_this()](const asio::error_code& error, std::size_t n) {
                               if (error) return self->impl.Drop(self);
                               for (auto& body : self->frames.Feed({self->readBuffer.data(), n})) {
                                 self->Send(*Tarnwell::BuildFrame(body));
                                 // Counted when the reply is queued, which can be before any of it
                                 // has been sent.
                                 self->impl.owner.m_framesEchoed.fetch_add(1);
                               }
                               // Reading again only after the loop keeps a single read outstanding
                               // and readBuffer unchanged while its bytes are being processed.
                               self->Read();
                             });
    }

    void Send(std::vector<std::uint8_t> bytes) {
      writes.push_back(std::move(bytes));
      // A size of one means the queue was empty, so no write is running and this one must be
      // started. Otherwise the running write's handler gets to it; overlapping async_write calls
      // could interleave their bytes.
      if (writes.size() == 1) WriteNext();
    }

    void WriteNext() {
      asio::async_write(socket, asio::buffer(writes.front()),
                        [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                          if (error) return self->impl.Drop(self);
                          // Popped only now because the buffer given to async_write points into
                          // the front element.
                          self->writes.pop_front();
                          if (!self->writes.empty()) self->WriteNext();
                        });
    }

    void Close() {
      asio::error_code ignored;
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    }
  };

  explicit Impl(FrameEchoServer& server) : owner(server), acceptor(context) {}

  FrameEchoServer& owner;
  // Declared before the acceptor, timer and sessions so that it is destroyed after them.
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor;
  asio::steady_timer acceptPause{context};
  std::set<std::shared_ptr<Session>> sessions;
  std::thread thread;

  void Accept() {
    acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
      if (error) return AcceptAgainLater(error);
      auto session = std::make_shared<Session>(*this, std::move(socket));
      sessions.insert(session);
      owner.m_connections.store(sessions.size());
      session->Read();
      Accept();
    });
  }

  // A failed accept (out of file descriptors, a connection reset before it
  // was taken) must not end the server; only a closed listener does. The
  // pause keeps a lasting failure from spinning.
  void AcceptAgainLater(const asio::error_code& error) {
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    owner.m_acceptFailures.fetch_add(1);
    acceptPause.expires_after(std::chrono::milliseconds(50));
    acceptPause.async_wait([this](const asio::error_code& waited) {
      if (!waited && acceptor.is_open()) Accept();
    });
  }

  // A failed read and a failed write can both arrive here for one session. The second close and
  // erase change nothing, and the count is taken from the set rather than decremented.
  void Drop(const std::shared_ptr<Session>& session) {
    session->Close();
    sessions.erase(session);
    owner.m_connections.store(sessions.size());
  }

  void DropAll() {
    for (const auto& session : sessions) session->Close();
    sessions.clear();
    owner.m_connections.store(0);
  }
};

FrameEchoServer::FrameEchoServer() = default;

FrameEchoServer::~FrameEchoServer() { Stop(); }

int FrameEchoServer::Start(int port) {
  Stop();
  // A new Impl per start brings a fresh io_context, since one whose run() has returned would need
  // a restart. The frame and failure totals live in the server object and carry over.
  m_impl = std::make_unique<Impl>(*this);
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
  m_impl->acceptor.open(endpoint.protocol());
  m_impl->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  m_impl->acceptor.bind(endpoint);  // throws std::system_error when taken
  m_impl->acceptor.listen();
  m_port.store(m_impl->acceptor.local_endpoint().port());
  // The accept must be pending before the thread starts, or run() would find no work and return at
  // once.
  m_impl->Accept();
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->context.run(); });
  return m_port.load();
}

void FrameEchoServer::Stop() {
  if (!m_impl) return;
  Impl* impl = m_impl.get();
  asio::post(impl->context, [impl] {
    asio::error_code ignored;
    impl->acceptor.close(ignored);
    impl->acceptPause.cancel();
    impl->DropAll();
  });
  // There is no thread to join when Start threw, for instance because the port was taken.
  if (impl->thread.joinable()) impl->thread.join();
  m_impl.reset();
  m_port.store(0);
}

void FrameEchoServer::SendRaw(std::vector<std::uint8_t> bytes) {
  if (!m_impl) return;
  Impl* impl = m_impl.get();
  asio::post(impl->context, [impl, bytes = std::move(bytes)] {
    // Send takes its argument by value, so each session queues its own copy.
    for (const auto& session : impl->sessions) session->Send(bytes);
  });
}

void FrameEchoServer::DisconnectAll() {
  if (!m_impl) return;
  Impl* impl = m_impl.get();
  asio::post(impl->context, [impl] { impl->DropAll(); });
}

int RunFrameEchoServer(int port) {
  FrameEchoServer server;
  int bound = 0;
  try {
    bound = server.Start(port);
  } catch (const std::exception& error) {
    std::cerr << "tarnwell: frame echo server cannot listen on 127.0.0.1:" << port << ": " << error.what() << "\n";
    return 1;
  }
  std::cout << "frame echo server listening on 127.0.0.1:" << bound << std::endl;
  asio::io_context signals;
  asio::signal_set stop(signals, SIGINT, SIGTERM);
  stop.async_wait([](const asio::error_code&, int) {});
  signals.run();
  server.Stop();
  return 0;
}

}  // namespace Tarnwell::devtools
