#include "net/http_request.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/web_request.h"
#include "net/zip_utility.h"
#include "scripthost/loom_manager.h"

namespace Tarnwell {
namespace {

constexpr const char* kErrorPrefix = "error: ";

// The finish step, on the worker: the attempt's outcome as the caller sees it.
HTTPResponse BuildResponse(const HttpTransfer& attempt, const std::string& url, bool isZip) {
  HTTPResponse response;
  response.Url = url;
  response.statusCode = attempt.statusCode;
  if (attempt.aborted) {
    response.error = std::string(kErrorPrefix) + "time out";
  } else if (!attempt.error.empty()) {
    response.error = kErrorPrefix + attempt.error;
  } else if (attempt.statusCode != 200) {
    response.error = std::string(kErrorPrefix) + "StatusCode : " + HttpStatusName(attempt.statusCode);
  } else if (isZip) {
    auto unpacked = ResManager::ZipUtility::ParseZipStream(attempt.responseBody);
    // A broken archive is a failure, not an empty success: the caller must be
    // able to tell it from an empty reply.
    if (unpacked.ok) {
      response.responseStr.assign(unpacked.bytes.begin(), unpacked.bytes.end());
    } else {
      response.error = kErrorPrefix + std::string("unzip failed: ") + unpacked.error;
    }
  } else {
    response.responseStr.assign(attempt.responseBody.begin(), attempt.responseBody.end());
  }
  return response;
}

}  // namespace

std::shared_ptr<HTTPRequest> HTTPRequest::Create(std::shared_ptr<HttpData> data, DoneCallback done) {
  return std::shared_ptr<HTTPRequest>(new HTTPRequest(std::move(data), std::move(done)));
}

HTTPRequest::HTTPRequest(std::shared_ptr<HttpData> data, DoneCallback done)
    : m_doneCall(std::move(done)), m_httpData(data ? std::move(data) : std::make_shared<HttpData>("")) {}

HTTPRequest::~HTTPRequest() {
  if (m_attempt) m_attempt->Abort(AbortReason::Cleared);
  StopTimers();
}

RequestStatus HTTPRequest::requestStatus() const { return m_attempt ? m_attempt->Status() : m_lastStatus; }

double HTTPRequest::TimeoutSeconds(int timeoutMs) {
  if (timeoutMs <= 0) return 0;
  if (timeoutMs < 1000) return timeoutMs / 1000.0;
  return timeoutMs / 1000;  // whole seconds, the fraction dropped
}

std::optional<std::string> HTTPRequest::CheckStartable() const {
  if (m_httpData->method().empty()) return "method not set";
  if (!engine::IsRequestMethod(m_httpData->method())) return "invalid method \"" + m_httpData->method() + "\"";
  if (m_httpData->IsPost() && !engine::FitsOneHeaderLine(m_httpData->contentType())) return "invalid content type";
  if (LoomManager::Current() == nullptr) return "no main-thread dispatcher (LoomManager) to run the request";
  return std::nullopt;
}

std::shared_ptr<HttpTransfer> HTTPRequest::MakeTransfer() const {
  auto attempt = std::make_shared<HttpTransfer>();
  const HttpData& data = *m_httpData;
  attempt->url = data.GetCurUrl();
  if (!data.IsPost()) attempt->url += data.GetSB();
  attempt->method = data.method();
  if (data.IsPost()) {
    attempt->contentType = data.contentType();
    attempt->body = data.body();
  }
  // A body that stops arriving ends the attempt; never sooner than the
  // time-out, which covers the wait for the headers.
  attempt->stallSeconds = std::max<long>(2, (2L * data.timeout() + 999) / 1000);
  return attempt;
}

void HTTPRequest::Start() {
  if (m_attempt) Clear();
  m_startFailure.reset();
  m_attempt = MakeTransfer();
  m_lastStatus = RequestStatus::Start;
  StartTimers();
  if (auto problem = CheckStartable()) return FailAtStart(*problem);

  LoomManager* loom = LoomManager::Current();
  m_attempt->hostStopping = &loom->StopRequested();
  // The worker keeps the request alive until its outcome is handled, and
  // hands that reference back through the main-thread queue, so the request
  // is always released on the main thread.
  loom->PostAsync(
      [self = shared_from_this(), attempt = m_attempt, url = m_httpData->GetCurUrl(), isZip = isZip, loom]() mutable {
        PerformHttpTransfer(*attempt);
        HTTPResponse response = BuildResponse(*attempt, url, isZip);
        attempt->SetStatus(RequestStatus::Over);
        loom->QueueOnMainThread([self = std::move(self), attempt = std::move(attempt), response = std::move(response)] {
          self->OnAttemptFinished(attempt, response);
        });
      });
}

void HTTPRequest::FailAtStart(std::string message) {
  engine::Log::Error("HTTPRequest.Start: " + message);
  HTTPResponse response;
  response.error = kErrorPrefix + message;
  response.Url = m_httpData->GetCurUrl();
  m_attempt->SetStatus(RequestStatus::Over);
  if (m_engine != nullptr) {
    m_startFailure = std::move(response);
  } else {
    // No frame loop to deliver it later.
    OnAttemptFinished(m_attempt, response);
  }
}

void HTTPRequest::Retry() {
  Clear();
  Start();
}

void HTTPRequest::Clear() {
  if (m_attempt) {
    m_attempt->Abort(AbortReason::Cleared);
    m_lastStatus = m_attempt->Status();
  }
  m_attempt.reset();
  m_startFailure.reset();
  StopTimers();
}

void HTTPRequest::OnAttemptFinished(const std::shared_ptr<HttpTransfer>& attempt, const HTTPResponse& response) {
  if (attempt != m_attempt) return;  // abandoned by Clear or a new Start
  auto keepAlive = shared_from_this();
  StopTimers();
  m_lastStatus = RequestStatus::Over;
  m_attempt.reset();
  if (response.error && m_httpData->CheckRetryUrl()) {
    Start();
    return;
  }
  DoneCallback done = std::move(m_doneCall);
  m_doneCall = nullptr;
  m_downloadCall = nullptr;
  if (done) done(response);
}

double HTTPRequest::Now() const { return m_engine->GetTime().RealtimeSinceStartupExact(); }

void HTTPRequest::StartTimers() {
  StopTimers();
  m_engine = engine::Engine::Current();
  if (m_engine == nullptr) {
    engine::Log::Warning("HTTPRequest: no engine, so no time-out and no progress for this attempt");
    return;
  }
  const double now = Now();
  m_timeoutAt = now + TimeoutSeconds(m_httpData->timeout());
  m_timeoutFired = false;
  m_lastProgressAt = now;
  m_bodyWatched = false;
  m_hook = m_engine->AddFrameHook(engine::FramePhase::Update, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->OnFrame();
  });
}

void HTTPRequest::StopTimers() {
  // The engine may have ended before this request; only a live engine is
  // asked to drop the hook.
  if (m_engine != nullptr && m_hook != 0 && engine::Engine::Current() == m_engine) m_engine->RemoveFrameHook(m_hook);
  m_engine = nullptr;
  m_hook = 0;
}

void HTTPRequest::OnFrame() {
  auto keepAlive = shared_from_this();
  if (m_startFailure) {
    HTTPResponse response = std::move(*m_startFailure);
    m_startFailure.reset();
    OnAttemptFinished(m_attempt, response);
    return;
  }
  const double now = Now();
  if (!m_timeoutFired && now >= m_timeoutAt) {
    m_timeoutFired = true;
    OnTimeout();
  }
  if (m_attempt) WatchBody(now);
  if (m_downloadCall && m_attempt && now - m_lastProgressAt >= PROGRESS_INTERVAL_SECONDS) {
    m_lastProgressAt = now;
    const std::int64_t received = m_attempt->bytesReceived.load();
    if (received >= 0) m_downloadCall(received);
  }
}

// Once the response headers arrived, the time-out measures the body instead:
// an attempt that receives nothing new for that long is aborted as timed out.
// (The transfer's own stall limit is only a backstop: its speed is averaged
// over several seconds, so it ends a stalled body seconds late.)
void HTTPRequest::WatchBody(double now) {
  const RequestStatus status = m_attempt->Status();
  if (status != RequestStatus::ReadRead && status != RequestStatus::Reading) return;
  const std::int64_t received = m_attempt->bytesReceived.load();
  if (!m_bodyWatched || received != m_bodyBytesSeen) {
    m_bodyWatched = true;
    m_bodyBytesSeen = received;
    m_bodyProgressAt = now;
    return;
  }
  if (now - m_bodyProgressAt < TimeoutSeconds(m_httpData->timeout())) return;
  engine::Log::Warning("time out");
  m_attempt->Abort(AbortReason::TimedOut);
}

// Only an attempt still waiting for its response headers is aborted here;
// a stalled body is WatchBody's.
void HTTPRequest::OnTimeout() {
  engine::Log::Warning("time out");
  if (!m_attempt) return;
  const RequestStatus status = m_attempt->Status();
  if (status == RequestStatus::Start || status == RequestStatus::ReadWrite || status == RequestStatus::Writing) {
    m_attempt->Abort(AbortReason::TimedOut);
  }
}

}  // namespace Tarnwell
