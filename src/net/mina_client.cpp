#include "net/mina_client.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <asio.hpp>

#include "net/mina_client_cache.h"
#include "net/mina_log.h"
#include "net/mina_message.h"

namespace Mina {

namespace {

std::mutex& AppLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<MinaClient>& AppSlot() {
  static std::shared_ptr<MinaClient> app;
  return app;
}

const ArgList& EmptyArgList() {
  static const ArgList empty;
  return empty;
}

}  // namespace

// ---- the connection ----

// One connection attempt and, once connected, its stream. The socket, the
// timer, the frame splitter and the write queue are touched on the I/O
// thread only.
struct MinaClient::Connection {
  Connection(asio::io_context& context, std::uint64_t generation_, std::size_t maxBodyBytes)
      : socket(context), connectTimer(context), splitter(maxBodyBytes), generation(generation_) {}

  asio::ip::tcp::socket socket;
  asio::steady_timer connectTimer;
  MinaFrameSplitter splitter;
  AsyncWriteStateObject writes;
  bool closing = false;            // closed, its last frames still going out
  const std::uint64_t generation;  // of the I/O worker when the attempt began
  std::atomic<bool> connected{false};
};

bool MinaClient::IsCurrentLocked(const ConnectionPtr& conn) const {
  return conn && client_ == conn && io_ && io_->IsCurrent(conn->generation);
}

// ---- construction and destruction ----

std::vector<Json> MinaClient::netDatas;

std::shared_ptr<MinaClient> MinaClient::Create(const MinaClientParams& params) {
  std::shared_ptr<MinaClient> client;
  {
    std::lock_guard guard(AppLock());
    if (AppSlot()) throw std::logic_error("Only one instance of MinaClient!");
    client.reset(new MinaClient(params));
    AppSlot() = client;
  }
  client->initialize();
  return client;
}

std::shared_ptr<MinaClient> MinaClient::CreateOwned(const MinaClientParams& params) {
  std::shared_ptr<MinaClient> client(new MinaClient(params));
  client->initialize();
  return client;
}

MinaClient* MinaClient::app() {
  std::lock_guard guard(AppLock());
  return AppSlot().get();
}

std::shared_ptr<MinaClient> MinaClient::appShared() {
  std::lock_guard guard(AppLock());
  return AppSlot();
}

MinaClient::MinaClient(const MinaClientParams& params)
    : io_(std::make_unique<IoWorker>("MinaClient")),
      byteBuffer(std::make_unique<std::uint8_t[]>(MAX_READ)),
      params_(params) {}

MinaClient::~MinaClient() {
  StopListening();
  OnRemove();
}

const EventHandlerTable& MinaClient::EventHandlers() const {
  static const EventHandlerTable table = EventHandlerTable().Add("OnDisconnected", &MinaClient::OnDisconnected);
  return table;
}

void MinaClient::initialize() {
  m_isApplicationPause = false;
  // The scripts' list belongs to `app`; a client someone owns leaves it be.
  if (app() == this) netDatas.clear();
  installEvents();
  initMinaClient();
}

void MinaClient::installEvents() { Event::registerOut("OnDisconnected", *this, "OnDisconnected"); }

void MinaClient::initMinaClient() { OnRegister(); }

// The receive buffer is made with the client; the frame splitter belongs to
// each connection, so nothing else is needed here.
void MinaClient::OnRegister() {}

void MinaClient::OnRemove() {
  Close();
  if (io_) {
    // Frames still going out to a closed connection are given up: the
    // client is going away and must not wait for a slow peer.
    io_->Post([this] {
      while (!lingering_.empty()) FinishClose(*lingering_.begin());
    });
    io_->Stop();
  }
  byteBuffer.reset();
}

void MinaClient::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  OnRemove();
  Event::deregisterOut(*this);
  Event::deregisterIn(*this);
  std::shared_ptr<MinaClient> keepAlive;  // the object may be held only by `app`
  {
    std::lock_guard guard(AppLock());
    if (AppSlot().get() == this) keepAlive = std::exchange(AppSlot(), nullptr);
  }
}

void MinaClient::reset() {
  // Closing first: once the connection is closed nothing of it can be fired,
  // so clearing the bus afterwards leaves no stale call behind.
  Close();
  Event::clearFiredEvents();
}

// ---- connecting ----

void MinaClient::ConnectServer(const std::string& host, int port) {
  if (destroyed_) {
    netlog::Error("MinaClient: ConnectServer on a destroyed client");
    return;
  }
  reset();
  ConnectionPtr conn;
  {
    std::lock_guard guard(stateLock_);
    conn = std::make_shared<Connection>(io_->Context(), io_->Generation(), params_.maxBodyBytes);
    client_ = conn;
  }
  io_->Post([this, conn, host, port] { StartConnect(conn, host, port); });
}

void MinaClient::StartConnect(const ConnectionPtr& conn, const std::string& host, int port) {
  {
    std::lock_guard guard(stateLock_);
    if (!IsCurrentLocked(conn)) return;
  }
  try {
    if (port < 0 || port > 65535) throw std::out_of_range("port " + std::to_string(port) + " is out of range");
    asio::ip::tcp::resolver resolver(io_->Context());
    const auto addresses = resolver.resolve(host, std::to_string(port));
    if (addresses.empty()) {
      netlog::Error("===------ConnectServer Host invalid ");
      CloseAndReportFailure(conn);
      return;
    }
    conn->connectTimer.expires_after(params_.connectTimeout);
    conn->connectTimer.async_wait([this, conn](std::error_code error) {
      if (!error) OnConnectTimeout(conn);
    });
    asio::async_connect(conn->socket, addresses, [this, conn](std::error_code error, const asio::ip::tcp::endpoint&) {
      OnConnect(conn, !error);
    });
  } catch (const std::exception& error) {
    CloseAndReportFailure(conn);
    netlog::Error(error.what());
  }
}

void MinaClient::CloseAndReportFailure(const ConnectionPtr& conn) {
  std::lock_guard guard(stateLock_);
  if (!IsCurrentLocked(conn)) return;
  CloseLocked();
  OnConnectStatusLocked(false);
}

void MinaClient::OnConnectTimeout(const ConnectionPtr& conn) {
  if (conn->connected) return;
  {
    std::lock_guard guard(stateLock_);
    if (!IsCurrentLocked(conn)) return;
  }
  netlog::Error("===------ConnectServer time-out after " + std::to_string(params_.connectTimeout.count()) + " ms");
  CloseAndReportFailure(conn);
}

void MinaClient::OnConnect(const ConnectionPtr& conn, bool connected) {
  std::lock_guard guard(stateLock_);
  if (!IsCurrentLocked(conn)) return;  // closed meanwhile
  conn->connectTimer.cancel();
  if (!connected) {
    CloseLocked();
    OnConnectStatusLocked(false);
    return;
  }
  std::error_code ignored;
  conn->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  conn->connected = true;
  m_bConnecting = true;
  StartRead(conn);
  OnConnectStatusLocked(true);
}

void MinaClient::OnConnectStatusLocked(bool success) {
  m_bPrepareConnect = false;
  Event::fireOut("onConnectStatus", MakeEventArgs(success));
}

// ---- reading ----

void MinaClient::StartRead(const ConnectionPtr& conn) {
  conn->socket.async_read_some(asio::buffer(byteBuffer.get(), MAX_READ),
                               [this, conn](std::error_code error, std::size_t bytesRead) {
                                 OnRead(conn, error, bytesRead);
                               });
}

void MinaClient::OnRead(const ConnectionPtr& conn, std::error_code error, std::size_t bytesRead) {
  {
    std::lock_guard guard(stateLock_);
    if (!m_bConnecting || !IsCurrentLocked(conn)) return;  // closed: ignored, not restarted
  }
  if (error == asio::error::eof || (!error && bytesRead < 1)) {
    netlog::Error("====----MinaClient: 包尺寸有问题,断线处理");
    OnDisconnectedFrom(conn);
    return;
  }
  try {
    if (error) throw std::system_error(error);
    OnReceive(conn, bytesRead);
  } catch (const std::exception& failure) {
    netlog::Error(std::string("=====--------- OnRead 断开连接 Error ") + failure.what());
    OnDisconnectedFrom(conn);
    return;
  }
  // Only the bytes this read wrote need clearing before the next read.
  std::memset(byteBuffer.get(), 0, bytesRead);
  std::lock_guard guard(stateLock_);
  if (m_bConnecting && IsCurrentLocked(conn)) StartRead(conn);
}

void MinaClient::OnReceive(const ConnectionPtr& conn, std::size_t bytesRead) {
  conn->splitter.Feed(std::span<const std::uint8_t>(byteBuffer.get(), bytesRead),
                      [&](std::span<const std::uint8_t> body, bool compressed) {
                        OnReceivedMessage(conn, body, compressed);
                      });
}

void MinaClient::OnReceivedMessage(const ConnectionPtr& conn, std::span<const std::uint8_t> body, bool compressed) {
  ServerMessage message = ParseServerMessage(body, compressed, params_.maxBodyBytes);
  m_TcpIndex = message.index;
  if (MinaClientCache::IsRepeatedReply(message.eventId, message.index, message.replyId)) return;
  std::lock_guard guard(stateLock_);
  if (!m_bConnecting || !IsCurrentLocked(conn)) return;
  Event::fireOut("onEventBackFromServer",
                 MakeEventArgs(message.index, message.eventId, message.retCode, std::move(message.payload)));
}

// ---- closing and disconnecting ----

void MinaClient::Close() {
  std::lock_guard guard(stateLock_);
  CloseLocked();
}

void MinaClient::CloseLocked(CloseKind kind) {
  m_bConnecting = false;
  m_isEnterGame = false;
  ConnectionPtr conn = std::exchange(client_, nullptr);
  if (!io_) return;
  io_->Advance();  // every completion of an earlier connection is stale from here
  if (!conn) return;
  // The socket belongs to the I/O thread; closing it there aborts its pending
  // operations, whose completions then find the connection no longer current.
  io_->Post([this, conn, kind] { BeginClose(conn, kind); });
}

// I/O thread. Frames queued before the close still go out (a request sent
// just before Close reaches the server, as it would with a blocking write),
// for at most the write wait; reading has ended already.
void MinaClient::BeginClose(const ConnectionPtr& conn, CloseKind kind) {
  conn->connectTimer.cancel();
  if (kind == CloseKind::Abort || conn->writes.frames.empty() || !conn->socket.is_open()) return FinishClose(conn);
  conn->closing = true;
  lingering_.insert(conn);
  conn->connectTimer.expires_after(params_.writeWait);
  conn->connectTimer.async_wait([this, conn](std::error_code error) {
    if (!error) FinishClose(conn);
  });
}

void MinaClient::FinishClose(const ConnectionPtr& conn) {
  std::error_code ignored;
  conn->connectTimer.cancel();
  conn->socket.close(ignored);
  conn->writes.frames.clear();
  lingering_.erase(conn);
}

void MinaClient::OnDisconnected(const std::string& msg) {
  (void)msg;  // the scripts get the same report whatever the cause
  std::lock_guard guard(stateLock_);
  DisconnectLocked();
}

void MinaClient::OnDisconnectedFrom(const ConnectionPtr& conn, CloseKind kind) {
  std::lock_guard guard(stateLock_);
  if (!IsCurrentLocked(conn)) return;
  DisconnectLocked(kind);
}

void MinaClient::DisconnectLocked(CloseKind kind) {
  if (!m_bConnecting) return;
  CloseLocked(kind);
  Event::fireOut("onEventBackFromServer", MakeEventArgs(0, -1, 1, std::make_shared<const Json>(Json::object())));
}

// ---- sending ----

std::optional<Json> MinaClient::BuildParams(std::int32_t requestEvent, const ArgList& arguments) const {
  Json params = Json::object();
  for (std::size_t position = 0; position + 1 < arguments.size(); position += 2) {
    const auto* key = std::get_if<std::string>(&arguments[position]);
    if (!key) {
      throw std::invalid_argument("argument " + std::to_string(position) + " of request " +
                                  std::to_string(requestEvent) + " is a key but not a string");
    }
    const ArgValue& value = arguments[position + 1];
    if (std::holds_alternative<std::monostate>(value)) {
      netlog::Error(std::to_string(requestEvent) + " param is null : " + std::to_string(position));
      return std::nullopt;
    }
    if (const auto* number = std::get_if<double>(&value)) {
      params[*key] = ToInt32Even(*number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      params[*key] = *text;
    } else if (const auto* table = std::get_if<ArgTablePtr>(&value); table && *table) {
      params[*key] = TableToJsonArray(**table);
    } else {
      netlog::Error("=====----不支持的数据对象类型 " + ArgTypeName(value));
      return std::nullopt;
    }
  }
  return params;
}

void MinaClient::SendClientCall(std::int32_t _index, std::int32_t requestEvent, const ArgListPtr& arguments) {
  if (!m_bConnecting) {
    SaveRequestToCache(requestEvent, arguments);
    return;
  }
  const ArgList& list = arguments ? *arguments : EmptyArgList();
  if (list.size() % 2 != 0) return;
  // The parameters are converted first, so a request that is refused takes
  // neither a call number nor a cache index.
  std::optional<Json> params = BuildParams(requestEvent, list);
  if (!params) return;
  Json request = Json::object();
  request["e"] = requestEvent;
  request["c"] = ++callID;
  request["k"] = _index == 0 ? MinaClientCache::AddCache(requestEvent, arguments) : _index;
  if (!list.empty()) request["p"] = std::move(*params);
  WriteMessage(request.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void MinaClient::WriteMessage(const std::string& body) {
  auto frame = std::make_shared<const std::vector<std::uint8_t>>(
      BuildMinaFrame(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size())));
  ConnectionPtr conn;
  {
    std::lock_guard guard(stateLock_);
    conn = client_;
  }
  if (!conn || !conn->connected) {
    OnDisconnected("WriteMessage Error ,Client Connected Failed ");
    return;
  }
  conn->writes.bytesQueued += frame->size();
  io_->Post([this, conn, frame] { QueueWrite(conn, frame); });
}

void MinaClient::QueueWrite(const ConnectionPtr& conn, std::shared_ptr<const std::vector<std::uint8_t>> frame) {
  // Sent before a close the main thread has asked for since: BeginClose runs
  // after this and lets the frame go out.
  if (!conn->socket.is_open() || conn->closing) return;
  conn->writes.frames.push_back(std::move(frame));
  if (conn->writes.frames.size() == 1) WriteNext(conn);
}

// Writes what the socket takes now, so progress shows byte by byte.
void MinaClient::WriteNext(const ConnectionPtr& conn) {
  const auto& frame = *conn->writes.frames.front();
  const std::size_t offset = conn->writes.offset;
  conn->socket.async_write_some(asio::buffer(frame.data() + offset, frame.size() - offset),
                                [this, conn](std::error_code error, std::size_t written) {
                                  OnWrite(conn, error, written);
                                });
}

void MinaClient::OnWrite(const ConnectionPtr& conn, std::error_code error, std::size_t bytesWritten) {
  AsyncWriteStateObject& writes = conn->writes;
  if (writes.frames.empty() || !conn->socket.is_open()) return;  // closed meanwhile
  if (conn->closing && error) return FinishClose(conn);
  const std::size_t frameSize = writes.frames.front()->size();
  if (error) {
    // As a blocking write would: the error line, and the connection left to
    // the read side, which sees a broken stream for itself.
    netlog::Error("====------MinaClient  BeginWrite Exception >>>" + error.message());
    writes.bytesWritten += frameSize - writes.offset;
    writes.offset = frameSize;
  } else {
    writes.offset += bytesWritten;
    writes.bytesWritten += bytesWritten;
  }
  if (writes.offset == frameSize) {
    writes.frames.pop_front();
    writes.offset = 0;
  }
  if (!writes.frames.empty()) return WriteNext(conn);
  if (conn->closing) FinishClose(conn);
}

void MinaClient::CheckWriteProgress(double nowSeconds) {
  ConnectionPtr conn;
  {
    std::lock_guard guard(stateLock_);
    conn = client_;
  }
  const std::uint64_t written = conn ? conn->writes.bytesWritten.load() : 0;
  const bool idle = !conn || written == conn->writes.bytesQueued.load();
  if (idle || conn != watched_.lock() || written != watchedBytes_) {
    watched_ = conn;
    watchedBytes_ = written;
    lastWriteProgressAt_ = nowSeconds;
    return;
  }
  const auto wait = params_.writeWait;
  if (nowSeconds - lastWriteProgressAt_ < std::chrono::duration<double>(wait).count()) return;
  netlog::Error("====------MinaClient  BeginWrite Exception >>>The write made no progress for " +
                std::to_string(wait.count()) + " ms");
  // The frame is half sent at best; the stream cannot carry another one.
  OnDisconnectedFrom(conn, CloseKind::Abort);
}

// ---- offline request cache and loading cache ----

void MinaClient::SaveRequestToCache(std::int32_t requestEvent, const ArgListPtr& arguments) {
  if (!m_requestCacheDic) m_requestCacheDic.emplace();
  if (requestEvent == 0 || requestEvent == 1 || requestEvent == 15 || requestEvent == 9999) return;
  auto& cache = *m_requestCacheDic;
  const auto found =
      std::find_if(cache.begin(), cache.end(), [&](const auto& entry) { return entry.first == requestEvent; });
  if (found != cache.end()) {
    found->second = arguments;
  } else {
    cache.emplace_back(requestEvent, arguments);
  }
}

void MinaClient::SendRequestToCache() {
  if (!m_requestCacheDic) return;
  // Taken out before sending: a request that cannot be sent (the connection
  // dropped meanwhile) is stored again instead of being cleared away.
  const auto requests = std::move(*m_requestCacheDic);
  m_requestCacheDic.reset();
  for (const auto& [requestEvent, arguments] : requests) SendClientCall(0, requestEvent, arguments);
}

void MinaClient::ClearRequestCache() { m_requestCacheDic.reset(); }

std::vector<std::pair<std::int32_t, ArgListPtr>> MinaClient::OfflineRequests() const {
  return m_requestCacheDic ? *m_requestCacheDic : std::vector<std::pair<std::int32_t, ArgListPtr>>{};
}

void MinaClient::ClearMinaClientCache() { MinaClientCache::Clear(); }

bool MinaClient::SendClientCallLose(std::int32_t requestEvent) {
  bool noneResent = true;
  for (const auto& item : MinaClientCache::Snapshot()) {
    if (item.loadingId != requestEvent) continue;
    SendClientCall(item.index, item.loadingId, item.arguments);
    noneResent = false;
  }
  return noneResent;
}

void MinaClient::SendClientCallReConnect(const ArgTable& loadingRequests) {
  MinaClientCache::SetLoadingNetEventMap(loadingRequests);
}

std::int32_t MinaClient::RemoveLoadingIndex(std::int32_t index, std::int32_t replyEvent) {
  return MinaClientCache::RemoveLoadingIndex(index, replyEvent);
}

bool MinaClient::CheckCIsBack(std::int32_t requestEvent) { return MinaClientCache::CheckCIsBack(requestEvent); }

}  // namespace Mina
