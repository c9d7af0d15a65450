#pragma once

// Web transfers over libcurl, in two layers:
//
// - RunTransfer: one request (http or https with the normal certificate
//   checks, ftp RETR, or file) on the calling thread, reporting the response
//   and the body bytes to a sink and stopping promptly when the sink asks.
//   The downloaders and the HTTP requests of the application build on it, so
//   there is one client.
// - WebRequest: the engine's web request, which copies a URL to a file on a
//   worker thread while the frame loop polls its progress and error.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/task.h"

namespace engine {

// The URL schemes a transfer may start with. Redirects lead only to http or
// https either way.
enum class AllowedProtocols {
  HttpFtpFile,  // http, https, ftp, ftps and file: content sources
  HttpOnly,     // http and https: URLs that servers or scripts hand over
};

struct TransferOptions {
  std::string url;
  AllowedProtocols protocols = AllowedProtocols::HttpFtpFile;
  // Upper-case letters (see IsRequestMethod); empty is GET. HEAD asks for no body.
  std::string method;
  // Sent with every method but GET and HEAD; a POST sends it even when empty.
  std::string body;
  // Extra request header lines, "Name: value"; none may hold a line break.
  std::vector<std::string> headers;
  // Bytes already held: a "Range: bytes=N-" request over http(s), a resumed
  // RETR over ftp. 0 fetches everything.
  std::uint64_t resumeFrom = 0;
  bool http10 = false;  // speak HTTP/1.0
  // Longest wait for the connection and the response headers; 0 = no limit,
  // for callers that time the wait on their own clock.
  long responseTimeoutMs = 10000;
  // Longest wait for more body bytes once the response began; 0 = no limit.
  long readTimeoutMs = 0;
  // A transfer slower than 1 byte/s for this many seconds, at any stage,
  // fails; 0 = no limit.
  long stallSeconds = 0;
  // Credentials for ftp URLs; not sent when the user is empty.
  std::string ftpUser;
  std::string ftpPassword;
  // Receive buffer of the client; 0 keeps its default.
  std::size_t bufferSize = 0;
};

// What the server answered before the body.
struct TransferResponse {
  long status = 0;                             // HTTP status; 0 for file URLs, the last reply code for ftp
  std::optional<std::uint64_t> contentLength;  // as announced; none when unknown
};

// Receives a transfer's events on the transferring thread.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  // Once, when the first header line of the server's answer arrives.
  virtual void OnAnswerBegins() {}
  // Once, before the first body byte (or at the end of an empty reply).
  // Return false to stop the transfer.
  virtual bool OnResponse(const TransferResponse& response) = 0;
  // Body bytes in order. Return false to stop the transfer.
  virtual bool OnData(std::string_view bytes) = 0;
  // Asked many times a second, also while nothing arrives; false stops.
  virtual bool KeepGoing() { return true; }
};

struct TransferResult {
  bool completed = false;      // the body ended normally
  bool stoppedBySink = false;  // a sink callback said stop
  bool endedEarly = false;     // the connection closed before the announced length
  std::string error;           // why it did not complete (empty when it did, or the sink stopped it)
  TransferResponse response;
};

// A method or header line failing IsRequestMethod or FitsOneHeaderLine is
// not sent: the result's error is "invalid request method" or "invalid
// request header".
TransferResult RunTransfer(const TransferOptions& options, TransferSink& sink);

// A URL with any user name and password taken out, for log lines.
std::string RedactUrl(std::string_view url);
// A plain file path as a file URL; URLs with a scheme are returned as given.
std::string ToUrl(std::string_view pathOrUrl);
// Percent-encodes everything of a URL path but letters, digits, "/-_.~".
std::string PercentEncodePath(std::string_view path);
// Whether the URL is fetched over ftp (its scheme starts with "ftp", any case).
bool IsFtpUrl(std::string_view url);
// Whether a request line may carry this method: upper-case letters only.
bool IsRequestMethod(std::string_view method);
// Whether the text stays on one header line: no carriage return, no line feed.
bool FitsOneHeaderLine(std::string_view text);

// Copies a URL (or a plain path) into a file on a worker thread. The file is
// written under a temporary name and renamed into place when complete, so it
// is either absent, the old file, or the whole new one.
class WebRequest final : public AsyncOperation {
 public:
  static std::shared_ptr<WebRequest> CopyToFile(std::string url, std::filesystem::path file);
  ~WebRequest() override;  // aborts a running transfer and waits for its thread
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  const std::string& Url() const { return url_; }
  bool IsDone() const override { return done_.load(std::memory_order_acquire); }
  // 0..1 from the announced length; 1 once done.
  float Progress() const { return progress_.load(std::memory_order_acquire); }
  // The failure, empty on success; only meaningful once done.
  std::string Error() const { return IsDone() ? error_ : std::string(); }
  // Stops the transfer; the request then ends with the error "Aborted".
  void Abort() { abort_.store(true, std::memory_order_release); }

 private:
  WebRequest(std::string url, std::filesystem::path file);
  void Run();

  const std::string url_;
  const std::filesystem::path file_;
  std::string error_;  // written by the worker before `done_` is set
  std::atomic<float> progress_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> abort_{false};
  std::thread thread_;
};

}  // namespace engine
