/*
 * Plays a scripted game server on loopback: a request's event id selects a list of JSON reply
 * entries, which become frames, deliberately malformed frames or a hang-up. Received bytes pass
 * through the splitter, optional gunzip and JSON parsing, the request is recorded, and its replies
 * join the session's write queue. One I/O thread runs the sockets, the timer and the session set,
 * while the reply table, request log and connection counts are shared with callers under `lock`.
 * Stop posts the shutdown to that thread and joins it, so the log function, which also runs there,
 * must not call Stop.
 */
#include "devtools/game_server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <asio.hpp>

#include "net/gzip.h"
#include "net/mina_frame.h"

namespace Tarnwell::devtools {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::chrono::milliseconds kAcceptRetryPause{50};

// One write of a session, possibly followed by closing the connection.
struct Outgoing {
  enum class After { Nothing, Disconnect, Reset };
  std::vector<std::uint8_t> bytes;
  // BuildOutgoing sets an action only on an entry without bytes, and WriteNext takes empty bytes
  // to mean an action.
  After after = After::Nothing;
};

std::vector<std::uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Fills the fields from the request or with zeros and lets the entry override them. For the
// request {"e":7,"k":3,"p":[1]} the entry {"echo":true} gives {"e":7,"r":0,"k":3,"p":[1]}. With
// "echo" the entry's own "p" is ignored, and "body" bypasses everything else here and is sent as
// the given text, whether or not it is JSON.
std::vector<std::uint8_t> ReplyBody(const Json& entry, const Json& request) {
  if (entry.contains("body")) return BytesOf(entry.at("body").get<std::string>());
  Json reply = Json::object();
  reply["e"] = entry.value("e", request.value("e", 0));
  reply["r"] = entry.value("r", 0);
  reply["k"] = entry.value("k", request.value("k", 0));
  if (entry.value("echo", false)) {
    if (request.contains("p")) reply["p"] = request.at("p");
  } else if (entry.contains("p")) {
    reply["p"] = entry.at("p");
  }
  if (entry.contains("id")) reply["id"] = entry.at("id");
  // Comes last so that it can also remove fields filled in by default; a name that is not present
  // is ignored.
  for (const auto& omitted : entry.value("omit", Json::array())) reply.erase(omitted.get<std::string>());
  return BytesOf(reply.dump());
}

// Wraps the body in a header whose fields the entry can falsify. A 10-byte body with "padNul": 2
// and no gzip is announced as 12 bytes; adding "length": 20 makes the header claim 20 while 12
// still follow. Likewise "flag" changes only the header, not whether the body is compressed.
std::vector<std::uint8_t> ReplyFrame(const Json& entry, const Json& request) {
  std::vector<std::uint8_t> body = ReplyBody(entry, request);
  // Padding comes before compression, so with gzip the zeros end up inside the compressed data.
  body.resize(body.size() + entry.value("padNul", std::size_t{0}), 0);
  const bool gzip = entry.value("gzip", false);
  if (gzip) body = Mina::Gzip(body);
  const auto flag = entry.value("flag", static_cast<int>(gzip ? 1 : 0));
  const auto length = entry.value("length", static_cast<std::int64_t>(body.size()));
  std::vector<std::uint8_t> frame;
  Mina::AppendMinaHeader(frame, static_cast<std::int32_t>(length),
                         static_cast<std::uint8_t>(entry.value("reserved", 0)), static_cast<std::uint8_t>(flag));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

// The writes for a list of reply entries: frames gathered into one write,
// split frames and actions each on their own.
std::vector<Outgoing> BuildOutgoing(const Json& entries, const Json& request) {
  std::vector<Outgoing> writes;
  Outgoing gathered;
  const auto flush = [&] {
    // std::exchange leaves `gathered` empty for the next run of frames. The emptiness test keeps
    // out a write without bytes, which WriteNext would take for an action.
    if (!gathered.bytes.empty()) writes.push_back(std::exchange(gathered, Outgoing{}));
  };
  for (const Json& entry : entries) {
    // Reset wins when both are set, and the entry's other fields are ignored. The list reply,
    // reply, disconnect becomes two writes: both frames together, then the close.
    if (entry.value("disconnect", false) || entry.value("reset", false)) {
      flush();
      writes.push_back(
          Outgoing{{}, entry.value("reset", false) ? Outgoing::After::Reset : Outgoing::After::Disconnect});
      continue;
    }
    std::vector<std::uint8_t> frame = ReplyFrame(entry, request);
    const auto piece = entry.value("split", std::size_t{0});
    if (piece == 0) {
      gathered.bytes.insert(gathered.bytes.end(), frame.begin(), frame.end());
      continue;
    }
    // Earlier frames must go out first to keep the order. A 10-byte frame with "split": 4 then
    // becomes writes of 4, 4 and 2 bytes.
    flush();
    for (std::size_t start = 0; start < frame.size(); start += piece) {
      const std::size_t end = std::min(frame.size(), start + piece);
      writes.push_back(Outgoing{
          {frame.begin() + static_cast<std::ptrdiff_t>(start), frame.begin() + static_cast<std::ptrdiff_t>(end)}});
    }
  }
  flush();
  return writes;
}

// `where` opens each message, so a wrong value under event 7 is reported as "replies".7 and can be
// found in the file.
void ValidateEntries(const Json& entries, const std::string& where) {
  if (!entries.is_array()) throw std::runtime_error(where + " must be a list of reply entries");
  for (const Json& entry : entries) {
    if (!entry.is_object()) throw std::runtime_error(where + " holds an entry that is not an object");
    if (entry.contains("body") && !entry.at("body").is_string())
      throw std::runtime_error(where + ": \"body\" must be text");
    if (entry.contains("omit") && !entry.at("omit").is_array())
      throw std::runtime_error(where + ": \"omit\" must be a list");
  }
}

}  // namespace

struct GameServer::Impl : std::enable_shared_from_this<GameServer::Impl> {
  struct Session;

  explicit Impl(Json replies_, LogFunction log_) : replies(std::move(replies_)), log(std::move(log_)) {}

  void Log(const std::string& line) const {
    if (log) log(line);
  }

  // An exact id wins over "*", and with neither the client gets no reply; event 7 looks up the key
  // "7". The result is a copy because SetReplies may swap the table as soon as the lock is
  // released.
  Json RepliesFor(std::int64_t eventId) const {
    std::lock_guard guard(lock);
    const Json table = replies.value("replies", Json::object());
    const std::string key = std::to_string(eventId);
    if (table.contains(key)) return table.at(key);
    if (table.contains("*")) return table.at("*");
    return Json::array();
  }

  Json OnConnectReplies() const {
    std::lock_guard guard(lock);
    return replies.value("onConnect", Json::array());
  }

  // Keeps the last `receivedLimit` requests: a server left running with a
  // busy client must not grow without end.
  void Record(const Json& request) {
    // Logged before the lock is taken, so the log function may call methods that lock, such as
    // Received.
    Log("game server: received " + request.dump());
    std::lock_guard guard(lock);
    // Also counts requests the limit has since dropped, which WaitForReceived relies on.
    ++receivedTotal;
    received.push_back(request);
    while (received.size() > receivedLimit) received.pop_front();
    changed.notify_all();
  }

  // Accept passes +1 and Finish -1. Only `open` falls again; `accepted` is a running total.
  void CountConnection(int delta) {
    std::lock_guard guard(lock);
    if (delta > 0) ++accepted;
    open += delta;
    changed.notify_all();
  }

  void Accept();
  void AcceptAgainLater(const std::error_code& error);

  // Declared before the acceptor, timer and sessions, which are therefore destroyed first.
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};  // I/O thread only
  // Keeps run() from returning when no handler is pending; Stop resets it so that the thread can
  // end.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  // A session and its Impl hold shared_ptrs to each other, and Finish breaks that cycle by erasing
  // the session here.
  std::set<std::shared_ptr<Session>> sessions;  // I/O thread only

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  Json replies;
  std::deque<Json> received;  // the last receivedLimit requests
  std::size_t receivedLimit = GameServer::kDefaultReceivedLimit;
  std::uint64_t receivedTotal = 0;
  std::atomic<std::uint64_t> acceptFailures{0};
  int accepted = 0;
  int open = 0;
  int port = 0;
  LogFunction log;
};

struct GameServer::Impl::Session : std::enable_shared_from_this<GameServer::Impl::Session> {
  Session(asio::ip::tcp::socket socket_, std::shared_ptr<Impl> server_)
      : socket(std::move(socket_)), server(std::move(server_)) {}

  void Begin() {
    std::error_code ignored;
    // Without this, Nagle's algorithm could hold back a small piece of a split frame and merge it
    // with the next one.
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    // No request exists yet, so the replies take their default "e" and "k" from this stand-alone
    // object with zeros.
    Queue(BuildOutgoing(server->OnConnectReplies(), Json{{"e", 0}, {"k", 0}}));
    Read();
  }

  void Read() {
    socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](std::error_code error, std::size_t n) {
      if (error) return self->Finish();
      // Covers the work OnRequest does inside Feed as well: bad gzip data, text that is not JSON
      // or a field of the wrong type ends this connection and leaves the server running.
      try {
        self->splitter.Feed(std::span<const std::uint8_t>(self->buffer.data(), n),
                            [&](std::span<const std::uint8_t> body, bool compressed) {
                              self->OnRequest(body, compressed);
                            });
      } catch (const std::exception& failure) {
        self->server->Log(std::string("game server: bad request, closing: ") + failure.what());
        return self->Finish();
      }
      self->Read();
    });
  }

  void OnRequest(std::span<const std::uint8_t> body, bool compressed) {
    // Declared outside the block because `body` is pointed at these bytes and parsed after the
    // block ends.
    std::vector<std::uint8_t> inflated;
    if (compressed) {
      inflated = Mina::Gunzip(body, Mina::DEFAULT_MAX_BODY_BYTES);
      body = inflated;
    }
    Json request = Json::parse(body.begin(), body.end());
    // Recorded before the replies are built, so a request that is valid JSON but not an object is
    // still logged and counted; request.value then throws and Read closes the connection.
    server->Record(request);
    Queue(BuildOutgoing(server->RepliesFor(request.value("e", std::int64_t{0})), request));
  }

  // Appending is enough while a write is running, since its handler goes on to the next entry.
  // Starting another would let two async_write calls interleave on the socket. Growing the deque
  // at its end leaves the front element, whose bytes are being sent, in place.
  void Queue(std::vector<Outgoing> writes) {
    for (auto& write : writes) pending.push_back(std::move(write));
    if (!writing) WriteNext();
  }

  void WriteNext() {
    if (closed || pending.empty()) {
      writing = false;
      return;
    }
    writing = true;
    Outgoing& next = pending.front();
    // Actions wait their turn in the queue, so the frames ahead of a disconnect or reset have been
    // handed to the socket before it closes.
    if (next.bytes.empty()) return CloseAfter(next.after);
    asio::async_write(socket, asio::buffer(next.bytes),
                      [self = shared_from_this()](std::error_code error, std::size_t) {
                        // The session may have finished (a read saw the peer leave) while this
                        // write was under way; its bytes were kept for it until now.
                        if (error || self->closed) {
                          // Cleared before Finish so that Finish may empty the queue itself. When
                          // the session was already closed, Finish returns at once, and the clear
                          // below releases the bytes kept for this write.
                          self->writing = false;
                          self->Finish();
                          self->pending.clear();
                          return;
                        }
                        const auto after = self->pending.front().after;
                        self->pending.pop_front();
                        if (after != Outgoing::After::Nothing) return self->CloseAfter(after);
                        self->WriteNext();
                      });
  }

  void CloseAfter(Outgoing::After after) {
    std::error_code ignored;
    if (after == Outgoing::After::Reset) {
      // With a linger time of zero, closing the socket sends a reset instead of an orderly end, so
      // the client sees a connection error.
      socket.set_option(asio::socket_base::linger(true, 0), ignored);
    } else {
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    }
    Finish();
  }

  // Can be reached from a failed read, a failed write, an action and Stop; the `closed` flag makes
  // the first call count and keeps `open` from being lowered twice. The erase may drop the set's
  // last reference, so callers must hold a shared_ptr of their own, as the handlers do with
  // `self`.
  void Finish() {
    if (closed) return;
    closed = true;
    if (!writing) pending.clear();  // a write under way still reads its bytes
    std::error_code ignored;
    socket.close(ignored);
    server->CountConnection(-1);
    server->sessions.erase(shared_from_this());
  }

  asio::ip::tcp::socket socket;
  std::shared_ptr<Impl> server;
  Mina::MinaFrameSplitter splitter;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  std::deque<Outgoing> pending;
  bool writing = false;
  bool closed = false;
};

void GameServer::Impl::Accept() {
  acceptor.async_accept([self = shared_from_this()](std::error_code error, asio::ip::tcp::socket socket) {
    if (error) return self->AcceptAgainLater(error);
    self->CountConnection(+1);
    auto session = std::make_shared<Session>(std::move(socket), self);
    // Inserted before Begin because an "onConnect" action can finish the session straight away,
    // and Finish has to find it here to erase it.
    self->sessions.insert(session);
    session->Begin();
    self->Accept();
  });
}

// A failed accept (out of file descriptors, a connection reset before it was
// taken) must not end the server: it tries again after a pause that keeps a
// lasting failure from spinning. Only a closed listener ends the loop.
void GameServer::Impl::AcceptAgainLater(const std::error_code& error) {
  if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
  Log("game server: accept failed, trying again: " + error.message());
  acceptFailures.fetch_add(1);
  acceptPause.expires_after(kAcceptRetryPause);
  acceptPause.async_wait([self = shared_from_this()](std::error_code waited) {
    // Stop cancels the timer, which arrives here as an error. The is_open test covers a wait that
    // had already expired when the listener was closed.
    if (!waited && self->acceptor.is_open()) self->Accept();
  });
}

// Read and parse errors are rethrown with the path in the message; an empty file counts as not
// being JSON.
Json GameServer::LoadRepliesFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read the replies file " + path);
  std::stringstream text;
  text << file.rdbuf();
  Json replies;
  try {
    replies = Json::parse(text.str());
  } catch (const std::exception& error) {
    throw std::runtime_error("the replies file " + path + " is not JSON: " + error.what());
  }
  ValidateReplies(replies);
  return replies;
}

void GameServer::ValidateReplies(const Json& replies) {
  if (!replies.is_object()) throw std::runtime_error("the replies must be a JSON object");
  if (replies.contains("replies")) {
    const Json& table = replies.at("replies");
    if (!table.is_object()) throw std::runtime_error("\"replies\" must map event ids to lists");
    // Keys are event ids as text or "*", the fallback RepliesFor uses.
    for (const auto& [key, entries] : table.items()) {
      const bool decimal = !key.empty() && key.find_first_not_of("-0123456789") == std::string::npos;
      if (key != "*" && !decimal) throw std::runtime_error("\"replies\" key \"" + key + "\" is not an event id");
      ValidateEntries(entries, "\"replies\"." + key);
    }
  }
  if (replies.contains("onConnect")) ValidateEntries(replies.at("onConnect"), "\"onConnect\"");
}

GameServer::GameServer(Json replies, LogFunction log)
    : impl_(std::make_shared<Impl>(std::move(replies), std::move(log))) {
  // A throw here means no server object comes into being, and no thread has been started yet.
  ValidateReplies(impl_->replies);
}

GameServer::~GameServer() {
  Stop();
  impl_->io.stop();
}

int GameServer::Start(int port) {
  // A running server keeps its port: a second call ignores the argument and returns the current
  // one.
  if (impl_->thread.joinable()) return impl_->port;
  if (port < 0 || port > 65535)
    throw std::out_of_range("game server port " + std::to_string(port) + " is out of range");
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // Read back from the socket because port 0 lets the system choose.
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->work.emplace(asio::make_work_guard(impl_->io));
  // Everything that can fail in setting up the listener has happened by now on the caller's
  // thread, so its exceptions reach the caller before a thread exists.
  impl_->Accept();
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
  impl_->Log("game server: listening on 127.0.0.1:" + std::to_string(impl_->port));
  return impl_->port;
}

void GameServer::Stop() {
  if (!impl_->thread.joinable()) return;
  asio::post(impl_->io, [impl = impl_] {
    std::error_code ignored;
    impl->acceptor.close(ignored);
    impl->acceptPause.cancel();
    // Finish erases from `sessions`, which would invalidate the loop's iterator, so the loop runs
    // over a copy. The copy also keeps each session alive during its own Finish.
    const auto sessions = impl->sessions;
    for (const auto& session : sessions) session->Finish();
  });
  // The shutdown is already posted, so run() returns only after it and the handlers it aborts have
  // run.
  impl_->work.reset();
  impl_->thread.join();
}

int GameServer::Port() const { return impl_->port; }

void GameServer::SetReplies(Json replies) {
  // Checked before the lock is taken, so a bad table throws and leaves the old one in use. Replies
  // already queued do not change.
  ValidateReplies(replies);
  std::lock_guard guard(impl_->lock);
  impl_->replies = std::move(replies);
}

void GameServer::Push(const Json& entries) {
  // Throws on the caller's thread, before anything is posted. The entries then go to the sessions
  // open when the I/O thread runs the handler.
  ValidateEntries(entries, "pushed replies");
  asio::post(impl_->io, [impl = impl_, entries] {
    for (const auto& session : impl->sessions) session->Queue(BuildOutgoing(entries, Json{{"e", 0}, {"k", 0}}));
  });
}

std::vector<Json> GameServer::Received() const {
  std::lock_guard guard(impl_->lock);
  return {impl_->received.begin(), impl_->received.end()};
}

std::uint64_t GameServer::ReceivedCount() const {
  std::lock_guard guard(impl_->lock);
  return impl_->receivedTotal;
}

// Trims the log at once, oldest first. With a limit of 0 nothing is kept, but requests still count
// towards ReceivedCount.
void GameServer::SetReceivedLimit(std::size_t limit) {
  std::lock_guard guard(impl_->lock);
  impl_->receivedLimit = limit;
  while (impl_->received.size() > limit) impl_->received.pop_front();
}

// `count` is measured against the total since construction, not against what Received still holds.
// Returns true at once when it has been reached already, and false on timeout.
bool GameServer::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock guard(impl_->lock);
  return impl_->changed.wait_for(guard, timeout, [&] { return impl_->receivedTotal >= count; });
}

std::uint64_t GameServer::AcceptFailures() const { return impl_->acceptFailures.load(); }

int GameServer::AcceptedConnections() const {
  std::lock_guard guard(impl_->lock);
  return impl_->accepted;
}

int GameServer::OpenConnections() const {
  std::lock_guard guard(impl_->lock);
  return impl_->open;
}

// Waits for exactly `count`, so a value that is passed through between two wakeups can be missed.
bool GameServer::WaitForOpenConnections(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock guard(impl_->lock);
  return impl_->changed.wait_for(guard, timeout, [&] { return impl_->open == count; });
}

int RunGameServer(int port, const std::string& repliesFile, std::size_t receivedLimit) {
  Json replies;
  try {
    replies = GameServer::LoadRepliesFile(repliesFile);
  } catch (const std::exception& error) {
    std::cerr << "tarnwell serve: " << error.what() << std::endl;
    return 2;
  }
  // The constructor validates again outside a try block, which cannot throw here because
  // LoadRepliesFile has accepted the same table.
  GameServer server(std::move(replies), [](const std::string& line) { std::cout << line << std::endl; });
  server.SetReceivedLimit(receivedLimit);
  try {
    server.Start(port);
  } catch (const std::exception& error) {
    std::cerr << "tarnwell serve: cannot serve the game on 127.0.0.1:" << port << ": " << error.what() << std::endl;
    return 2;
  }
  asio::io_context signals;
  asio::signal_set stop(signals, SIGINT, SIGTERM);
  // This wait is the only work in `signals`, so run() blocks the calling thread until the first
  // signal and then returns.
  stop.async_wait([](std::error_code, int) {});
  signals.run();
  server.Stop();
  return 0;
}

}  // namespace Tarnwell::devtools
