#pragma once

// An asynchronous web request with retries over candidate URLs.
//
// Start (main thread) hands one attempt to a worker of the main-thread
// dispatcher (LoomManager); the worker runs the transfer and queues the
// outcome back on the dispatcher's main-thread queue. There the request either
// tries again (the same URL while its extra attempts last, then the next
// candidate) or calls the completion callback once and drops both callbacks.
// A per-attempt time-out aborts an attempt whose response headers have not
// arrived, and then one whose body receives nothing new for as long; a
// progress callback sees the body bytes collected so far.
//
// A request in flight keeps itself alive until its outcome has been handled,
// so a caller may drop its reference after Start. Clear abandons the attempt
// in flight without any callback.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "net/http_data.h"
#include "net/http_transfer.h"

namespace Tarnwell {

struct HTTPResponse {
  std::string responseStr;           // the body text; empty on failure
  std::optional<std::string> error;  // none on success, else "error: ..."
  std::string Url;                   // the candidate URL of the final attempt
  long statusCode = 0;               // the HTTP status of the final attempt; 0 without a reply

  const std::string& GetResponseText() const { return responseStr; }
  const std::optional<std::string>& Error() const { return error; }
  const std::string& GetUrl() const { return Url; }
};

class HTTPRequest : public std::enable_shared_from_this<HTTPRequest> {
 public:
  using DoneCallback = std::function<void(const HTTPResponse&)>;
  using ProgressCallback = std::function<void(std::int64_t bytesReceived)>;

  static constexpr int ERR_EXCEPTION = -1;
  // How often the progress callback is called while a body arrives.
  static constexpr double PROGRESS_INTERVAL_SECONDS = 0.01;

  static std::shared_ptr<HTTPRequest> Create(std::shared_ptr<HttpData> data, DoneCallback done);
  ~HTTPRequest();
  HTTPRequest(const HTTPRequest&) = delete;
  HTTPRequest& operator=(const HTTPRequest&) = delete;

  void SetDownloadEvent(ProgressCallback progress) { m_downloadCall = std::move(progress); }
  // Main thread. Starts an attempt with the current candidate URL; an attempt
  // still in flight is abandoned first.
  void Start();
  void Retry();
  void Clear();

  bool isZip = false;

  const std::shared_ptr<HttpData>& httpData() const { return m_httpData; }
  RequestStatus requestStatus() const;
  // True once the response headers of the current attempt arrived.
  bool writeSuccess() const { return requestStatus() >= RequestStatus::ReadRead; }
  bool InFlight() const { return m_attempt != nullptr; }
  // The body bytes received and the body length announced by the attempt in
  // flight; -1 while unknown.
  std::int64_t BytesReceived() const { return m_attempt ? m_attempt->bytesReceived.load() : -1; }
  std::int64_t BytesExpected() const { return m_attempt ? m_attempt->bytesExpected.load() : -1; }

  // The time-out timer's length for a time-out in milliseconds: whole
  // seconds (2500 gives 2 s); below one second the fraction is kept, so a
  // short time-out does not abort every attempt at once.
  static double TimeoutSeconds(int timeoutMs);

 private:
  HTTPRequest(std::shared_ptr<HttpData> data, DoneCallback done);

  std::optional<std::string> CheckStartable() const;
  std::shared_ptr<HttpTransfer> MakeTransfer() const;
  void FailAtStart(std::string message);
  void OnAttemptFinished(const std::shared_ptr<HttpTransfer>& attempt, const HTTPResponse& response);
  void StartTimers();
  void StopTimers();
  void OnFrame();
  void OnTimeout();
  void WatchBody(double now);
  double Now() const;

  DoneCallback m_doneCall;
  ProgressCallback m_downloadCall;
  std::shared_ptr<HttpData> m_httpData;
  std::shared_ptr<HttpTransfer> m_attempt;  // the attempt in flight; shared with its worker
  RequestStatus m_lastStatus = RequestStatus::Over;

  // Timers, stepped by an engine frame hook while an attempt is in flight.
  engine::Engine* m_engine = nullptr;
  engine::HookId m_hook = 0;
  double m_timeoutAt = 0;
  bool m_timeoutFired = false;
  double m_lastProgressAt = 0;
  // The body bytes last seen once the headers arrived, and when they changed.
  bool m_bodyWatched = false;
  std::int64_t m_bodyBytesSeen = -1;
  double m_bodyProgressAt = 0;
  std::optional<HTTPResponse> m_startFailure;  // delivered on the next frame
};

}  // namespace Tarnwell
