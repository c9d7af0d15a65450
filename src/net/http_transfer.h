#pragma once

// One HTTP attempt over the engine's web transfer, run to its end on the
// calling (worker) thread. The main thread watches and steers it only through
// the atomics of HttpTransfer: the progress status, the bytes received and
// the abort flag. Only http and https are used, also after a redirect, and
// HTTPS peers are verified by the platform's normal certificate rules.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwell {

// Progress of one attempt, as the time-out step reads it.
enum class RequestStatus : int { Start = 0, ReadWrite = 1, Writing = 2, ReadRead = 3, Reading = 4, Over = 5 };

enum class AbortReason : int { None = 0, TimedOut = 1, Cleared = 2 };

struct HttpTransfer {
  // Largest body accepted; a longer reply fails rather than filling memory.
  static constexpr std::size_t DEFAULT_MAX_BODY = 64u * 1024u * 1024u;

  // Fixed before the attempt is handed to its worker.
  std::string url;          // with the query string already appended
  std::string method;       // upper case
  std::string contentType;  // sent for POST only
  std::string body;         // sent for POST only, when not empty
  long stallSeconds = 10;   // a transfer slower than 1 byte/s for this long fails
  std::size_t maxBody = DEFAULT_MAX_BODY;
  // When set and true, the attempt ends as if aborted: the worker's owner is
  // shutting down. Must outlive the attempt.
  const std::atomic<bool>* hostStopping = nullptr;

  // Crossings between the worker and the main thread.
  std::atomic<int> status{static_cast<int>(RequestStatus::Start)};
  std::atomic<int> abortReason{static_cast<int>(AbortReason::None)};
  std::atomic<std::int64_t> bytesReceived{-1};  // -1 until the body is being collected
  std::atomic<std::int64_t> bytesExpected{-1};  // the announced body length; -1 when unknown

  // The outcome. Written by the worker before it hands the attempt back
  // through the main-thread queue, read on the main thread after that.
  long statusCode = 0;
  std::vector<std::uint8_t> responseBody;
  std::string error;  // empty on success; the platform's message otherwise
  bool aborted = false;

  RequestStatus Status() const { return static_cast<RequestStatus>(status.load()); }
  void SetStatus(RequestStatus s) { status.store(static_cast<int>(s)); }
  void Abort(AbortReason reason) {
    int none = static_cast<int>(AbortReason::None);
    abortReason.compare_exchange_strong(none, static_cast<int>(reason));
  }
  AbortReason Reason() const { return static_cast<AbortReason>(abortReason.load()); }
  bool ShouldEnd() const { return Reason() != AbortReason::None || (hostStopping != nullptr && hostStopping->load()); }
};

// Runs the attempt to its end (blocking). Afterwards `statusCode`,
// `responseBody`, `error` and `aborted` hold the outcome.
void PerformHttpTransfer(HttpTransfer& transfer);

// The name of an HTTP status code as the error texts show it ("NotFound",
// "InternalServerError"), or the number for codes without one.
std::string HttpStatusName(long code);

}  // namespace Tarnwell
