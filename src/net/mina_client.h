#pragma once

// The one TCP connection of the game to its game server.
//
// Frames are length-prefixed (see mina_frame.h); request bodies are JSON
// objects {"e": event id, "c": call counter, "k": cache index, "p": params},
// reply bodies {"e", "r", "k", "p"?, "id"?}, optionally gzip-compressed by
// the server. Results reach the scripts through the out direction of the
// event bus: "onConnectStatus" (bool) after every connection attempt, and
// "onEventBackFromServer" (int index, int event id, int return code, JsonPtr
// payload or null) for every reply that passes the duplicate filter and as
// (0, -1, 1, {}) for a disconnect.
//
// Threads: the scripts' calls run on the main thread; connecting, reading,
// frame splitting, parsing and writing run on the client's own I/O worker,
// which owns the socket. A send only queues its frame there, so the main
// thread never waits for the peer; once per frame (CheckWriteProgress) it
// looks whether queued bytes are still going out and, after the write wait
// without progress, logs the write error and reports a disconnect. Every
// completion carries its connection's generation; once that connection is
// closed (Close, reset, a new ConnectServer) its completions change nothing
// and report nothing, and closing and firing are serialised so no event of an
// old connection is queued after the bus was cleared for a new one. The I/O
// worker stops before the receive buffer is released.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/event.h"
#include "net/io_worker.h"
#include "net/mina_frame.h"
#include "net/net_value.h"

namespace Mina {

// The writes of one connection: frames wait in order on the I/O thread, the
// first one being written. The byte counts let the main thread see whether
// writing makes progress without waiting for it.
struct AsyncWriteStateObject {
  std::deque<std::shared_ptr<const std::vector<std::uint8_t>>> frames;  // I/O thread only
  std::size_t offset = 0;                                               // into frames.front()
  std::atomic<std::uint64_t> bytesQueued{0};                            // handed to the I/O thread
  std::atomic<std::uint64_t> bytesWritten{0};  // taken by the socket (or dropped with a failed write)
};

// A client's limits, fixed when it is made. The defaults suit the game; a
// test names only what it shortens (`MinaClientParams{.writeWait = 200ms}`).
struct MinaClientParams {
  // How long queued bytes may go without progress before the write fails.
  std::chrono::milliseconds writeWait{5000};
  // How long a connection attempt may take before it is reported failed.
  std::chrono::milliseconds connectTimeout{15000};
  // The largest body, and the largest inflated body, accepted from the server.
  std::size_t maxBodyBytes = DEFAULT_MAX_BODY_BYTES;
};

class MinaClient : public EventListener, public std::enable_shared_from_this<MinaClient> {
 public:
  static constexpr std::size_t MAX_READ = 1048576;
  static constexpr bool LOG_OPENINDEX = false;

  // Creates the client and makes it `app`. Throws std::logic_error
  // "Only one instance of MinaClient!" while another one is live.
  static std::shared_ptr<MinaClient> Create(const MinaClientParams& params = {});
  // A client that is not `app` and never refused: its owner keeps it, calls
  // its CheckWriteProgress each frame (the network host does that for `app`
  // only) and ends it with destroy(). It shares the event bus with `app`, so
  // events from both reach the same listeners.
  static std::shared_ptr<MinaClient> CreateOwned(const MinaClientParams& params = {});
  // The live client, or null.
  static MinaClient* app();
  static std::shared_ptr<MinaClient> appShared();

  // A list for the scripts' own use (main thread); emptied by each new client.
  static std::vector<Json> netDatas;

  ~MinaClient() override;

  virtual void installEvents();
  virtual void initMinaClient();
  // Closes, stops the I/O thread, releases the receive buffer, leaves the bus
  // and stops being `app`.
  virtual void destroy();
  // Drops the bus's queued calls of both directions and closes.
  virtual void reset();

  // Starts a new connection attempt; the outcome arrives as "onConnectStatus".
  void ConnectServer(const std::string& host, int port);
  // Sends one request, or stores it in the offline cache when not connected.
  // A key that is not a string, or a number outside the 32-bit range, throws
  // std::invalid_argument / std::out_of_range (nothing is sent).
  void SendClientCall(std::int32_t _index, std::int32_t requestEvent, const ArgListPtr& arguments);
  bool IsConnecting() const { return m_bConnecting.load(); }
  // Closes the connection without reporting it.
  void Close();
  // If connected: closes and reports a disconnect (0, -1, 1, {}).
  void OnDisconnected(const std::string& msg);

  void OnEnterGameStatus(bool entered) { m_isEnterGame = entered; }
  void onApplicationPauseEvent(bool paused) { m_isApplicationPause = paused; }
  bool IsEnterGame() const { return m_isEnterGame.load(); }
  bool IsApplicationPause() const { return m_isApplicationPause.load(); }
  // The "k" of the last received message.
  std::int32_t TcpIndex() const { return m_TcpIndex.load(); }
  std::int32_t CallID() const { return callID.load(); }

  static Json AnalyzeTableToJson(const ArgTable& table) { return Mina::AnalyzeTableToJson(table); }

  // Offline request cache and loading cache operations.
  void SaveRequestToCache(std::int32_t requestEvent, const ArgListPtr& arguments);
  void SendRequestToCache();
  void ClearRequestCache();
  void ClearMinaClientCache();
  bool SendClientCallLose(std::int32_t requestEvent);
  void SendClientCallReConnect(const ArgTable& loadingRequests);
  std::int32_t RemoveLoadingIndex(std::int32_t index, std::int32_t replyEvent);
  bool CheckCIsBack(std::int32_t requestEvent);
  void SetSetLoadingNetEventMap() {}
  void RemoveLoadingAll() {}
  // The offline cache in sending order; empty when there is none.
  std::vector<std::pair<std::int32_t, ArgListPtr>> OfflineRequests() const;

  // Main thread, once per frame with the engine's real time in seconds: a
  // write that has made no progress for the write wait logs
  // "====------MinaClient  BeginWrite Exception >>>..." and disconnects.
  void CheckWriteProgress(double nowSeconds);

  const MinaClientParams& Params() const { return params_; }

  const EventHandlerTable& EventHandlers() const override;
  std::string EventListenerText() const override { return "Mina.MinaClient"; }

 protected:
  explicit MinaClient(const MinaClientParams& params);

 private:
  struct Connection;
  using ConnectionPtr = std::shared_ptr<Connection>;

  void initialize();
  void OnRegister();
  void OnRemove();

  // I/O thread.
  void StartConnect(const ConnectionPtr& conn, const std::string& host, int port);
  void OnConnect(const ConnectionPtr& conn, bool connected);
  void OnConnectTimeout(const ConnectionPtr& conn);
  void StartRead(const ConnectionPtr& conn);
  void OnRead(const ConnectionPtr& conn, std::error_code error, std::size_t bytesRead);
  void OnReceive(const ConnectionPtr& conn, std::size_t bytesRead);
  void OnReceivedMessage(const ConnectionPtr& conn, std::span<const std::uint8_t> body, bool compressed);

  // Caller's thread: queues the frame on the I/O worker.
  void WriteMessage(const std::string& body);
  // I/O thread.
  void QueueWrite(const ConnectionPtr& conn, std::shared_ptr<const std::vector<std::uint8_t>> frame);
  void WriteNext(const ConnectionPtr& conn);
  void OnWrite(const ConnectionPtr& conn, std::error_code error, std::size_t bytesWritten);
  std::optional<Json> BuildParams(std::int32_t requestEvent, const ArgList& arguments) const;

  // Flush lets frames queued before the close still go out; Abort drops them.
  enum class CloseKind { Flush, Abort };

  // With stateLock_ held.
  bool IsCurrentLocked(const ConnectionPtr& conn) const;
  void CloseLocked(CloseKind kind = CloseKind::Flush);
  void DisconnectLocked(CloseKind kind = CloseKind::Flush);
  void OnConnectStatusLocked(bool success);
  void OnDisconnectedFrom(const ConnectionPtr& conn, CloseKind kind = CloseKind::Flush);
  // I/O thread.
  void BeginClose(const ConnectionPtr& conn, CloseKind kind);
  void FinishClose(const ConnectionPtr& conn);
  void CloseAndReportFailure(const ConnectionPtr& conn);

  std::unique_ptr<IoWorker> io_;
  std::set<ConnectionPtr> lingering_;  // I/O thread: closed, last frames still going out

  // Serialises closing against the I/O thread's checks and fires.
  mutable std::mutex stateLock_;
  ConnectionPtr client_;  // guarded by stateLock_

  std::unique_ptr<std::uint8_t[]> byteBuffer;  // MAX_READ bytes, target of every read
  std::atomic<std::int32_t> callID{0};
  std::atomic<bool> m_bPrepareConnect{false};
  std::atomic<bool> m_bConnecting{false};
  std::atomic<bool> m_isEnterGame{false};
  std::atomic<bool> m_isApplicationPause{false};
  std::atomic<std::int32_t> m_TcpIndex{0};
  bool destroyed_ = false;

  // Main thread.
  std::optional<std::vector<std::pair<std::int32_t, ArgListPtr>>> m_requestCacheDic;
  // The write progress last seen by CheckWriteProgress, and when.
  std::weak_ptr<Connection> watched_;
  std::uint64_t watchedBytes_ = 0;
  double lastWriteProgressAt_ = 0;

  const MinaClientParams params_;  // read by both threads, never changed
};

}  // namespace Mina
