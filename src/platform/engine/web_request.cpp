/*
 * Runs one libcurl transfer at a time on the calling thread and, on top of that, copies a URL into
 * a file on a worker thread. RunTransfer checks the request, sets up an easy handle inside a multi
 * handle and lets Drive step it, while the curl callbacks pass the response and body to a
 * TransferSink through a shared TransferState. A stop or a time-out is recorded in the
 * TransferResult, which decides how the end is read. WebRequest runs such a transfer with a
 * FileSink into a ".part" file and renames it on success; the polling thread sees it only through
 * atomics.
 */
#include "engine/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "engine/settings.h"

namespace engine {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kPollMilliseconds = 20;
constexpr long kMaxRedirects = 5;

// Several workers may start their first transfer together; call_once makes the others wait until
// the global set-up has finished.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

long MillisecondsSince(SteadyClock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// State shared by the curl callbacks of one transfer.
struct TransferState {
  // The handle, sink and result are borrowed from RunTransfer, which keeps them alive until the
  // transfer is over.
  CURL* easy = nullptr;
  TransferSink* sink = nullptr;
  TransferResult* result = nullptr;
  std::unique_ptr<curl_slist, HeaderListFree> headers{};  // must outlive the transfer
  bool answerBegan = false;
  // Chooses the clock in Drive: the response time-out counts while this is false, the read
  // time-out once it is true.
  bool headersComplete = false;
  bool responseReported = false;
  SteadyClock::time_point lastData = SteadyClock::now();

  // Tells the sink about the response at most once, at the first body byte or from RunTransfer
  // when the body was empty. Asking curl this late gives the values of the last response, so a 302
  // that leads to a 200 reports 200. Only the first call can return false, and its callers stop
  // right there.
  bool ReportResponse() {
    if (responseReported) return true;
    responseReported = true;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Curl gives -1 when no length was announced, and contentLength then stays empty rather than
    // becoming a huge unsigned number.
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    result->response.status = status;
    if (length >= 0) result->response.contentLength = static_cast<std::uint64_t>(length);
    if (!sink->OnResponse(result->response)) {
      result->stoppedBySink = true;
      return false;
    }
    return true;
  }
};

size_t OnBody(char* data, size_t size, size_t count, void* context) {
  auto& state = *static_cast<TransferState*>(context);
  const size_t bytes = size * count;
  // Body bytes prove that the answer has begun even if no blank header line came before them, as
  // with ftp.
  state.headersComplete = true;
  // The error return makes curl end the transfer with a write error; stoppedBySink tells
  // RunTransfer that this was the sink's wish and not a failure.
  if (!state.ReportResponse()) return CURL_WRITEFUNC_ERROR;
  if (!state.sink->OnData(std::string_view(data, bytes))) {
    state.result->stoppedBySink = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // Taken after the sink has handled the bytes, so a slow disk write does not count as silence
  // from the server.
  state.lastData = SteadyClock::now();
  return bytes;
}

// Curl passes one header line at a time without a terminating null, hence the explicit length. The
// flag keeps OnAnswerBegins to a single call even when redirects bring several header blocks.
size_t OnHeader(char* data, size_t size, size_t count, void* context) {
  auto& state = *static_cast<TransferState*>(context);
  const std::string_view line(data, size * count);
  if (!state.answerBegan) {
    state.answerBegan = true;
    state.sink->OnAnswerBegins();
  }
  // A blank line ends one header block (there may be several with redirects).
  if (line == "\r\n" || line == "\n") {
    state.headersComplete = true;
    state.lastData = SteadyClock::now();
  }
  // Any other count would make curl abort the transfer.
  return size * count;
}

// A GET or HEAD drops its body. POST counts even when empty, so it still announces a length of 0,
// while an empty PUT goes out without the POST set-up.
bool SendsBody(const TransferOptions& options) {
  const std::string_view method = options.method;
  if (method.empty() || method == "GET" || method == "HEAD") return false;
  return method == "POST" || !options.body.empty();
}

void SetMethod(CURL* easy, const TransferOptions& options) {
  if (options.method == "HEAD") {
    // NOBODY rather than a custom method word: with "HEAD" as a mere word curl would still wait
    // for the announced body.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  if (SendsBody(options)) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The explicit size lets the body contain null bytes. Curl does not copy POSTFIELDS, so
    // options.body must stay unchanged until the transfer ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, options.body.c_str());
  }
  // Replaces only the word in the request line. A PUT with a body is thus set up as a POST above
  // and then renamed to PUT here.
  if (!options.method.empty() && options.method != "GET" && options.method != "POST") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, options.method.c_str());
  }
}

void SetHeaders(CURL* easy, const TransferOptions& options, TransferState& state) {
  const auto append = [&state](const char* line) {
    // Appending returns the same list grown, or a new one; null keeps the old.
    if (curl_slist* grown = curl_slist_append(state.headers.get(), line)) {
      // Appending usually returns the same head pointer. Without the release, reset would free the
      // very list it is about to keep.
      state.headers.release();
      state.headers.reset(grown);
    }
  };
  for (const std::string& line : options.headers) append(line.c_str());
  // No "Expect: 100-continue" round trip before a body.
  if (SendsBody(options)) append("Expect:");
  if (state.headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state.headers.get());
}

void SetTransferOptions(CURL* easy, const TransferOptions& options, TransferState& state, char* errorBuffer) {
  curl_easy_setopt(easy, CURLOPT_URL, options.url.c_str());
  // Transfers run on worker threads, where curl must not use signals for its time-outs.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR,
                   options.protocols == AllowedProtocols::HttpOnly ? "http,https" : "http,https,ftp,ftps,file");
  // Applies to every redirect whatever the start URL was, so a server cannot send the transfer on
  // to a local file.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // The platform's normal certificate rules; never relaxed.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.responseTimeoutMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.responseTimeoutMs);
  if (options.bufferSize > 0) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(options.bufferSize));
  if (options.http10) curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  // Curl needs both values: below 1 byte/s for stallSeconds in a row it fails the transfer itself,
  // apart from the clocks in Drive.
  if (options.stallSeconds > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
  }
  SetMethod(easy, options);
  SetHeaders(easy, options, state);

  if (IsFtpUrl(options.url)) {
    if (!options.ftpUser.empty()) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, options.ftpUser.c_str());
      curl_easy_setopt(easy, CURLOPT_PASSWORD, options.ftpPassword.c_str());
    }
    if (options.resumeFrom > 0) {
      curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(options.resumeFrom));
    }
  } else if (options.resumeFrom > 0) {
    // An explicit range rather than curl's resume, so a server that ignores
    // it (200 instead of 206) is seen by the caller instead of failing here.
    const std::string range = fmt::format("{}-", options.resumeFrom);
    // With 1000 bytes held this asks for "1000-", everything from offset 1000 on. Curl copies the
    // string, so the local may go out of scope.
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
  }
}

// Runs the transfer until it ends, the sink stops it, or a time-out passes.
void Drive(CURLM* multi, const TransferOptions& options, TransferState& state, CURLcode& code) {
  // Each round lets curl do what it can without blocking, then asks the sink, then checks the
  // clocks. The early returns leave `code` untouched at CURLE_OK; RunTransfer therefore looks at
  // stoppedBySink and the error text before it trusts the code.
  const auto start = SteadyClock::now();
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) break;
    if (!state.sink->KeepGoing()) {
      state.result->stoppedBySink = true;
      return;
    }
    if (!state.headersComplete && options.responseTimeoutMs > 0 &&
        MillisecondsSince(start) > options.responseTimeoutMs) {
      state.result->error = fmt::format("no response within {} ms", options.responseTimeoutMs);
      return;
    }
    if (state.headersComplete && options.readTimeoutMs > 0 &&
        MillisecondsSince(state.lastData) > options.readTimeoutMs) {
      state.result->error = fmt::format("no data for {} ms", options.readTimeoutMs);
      return;
    }
    // Wakes as soon as a socket is ready and after 20 ms at the latest, which bounds how long a
    // stop request or a time-out goes unnoticed.
    curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
  // The outcome of the transfer arrives only as a message on the multi handle; curl_multi_perform
  // reports just its own state.
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE) code = message->data.result;
  }
}

// Why the request cannot be sent as asked; empty when it can. A method or
// header with a line break would let its text write further request lines.
std::string RequestProblem(const TransferOptions& options) {
  if (!options.method.empty() && !IsRequestMethod(options.method)) return "invalid request method";
  if (!std::all_of(options.headers.begin(), options.headers.end(), FitsOneHeaderLine)) return "invalid request header";
  return {};
}

}  // namespace

TransferResult RunTransfer(const TransferOptions& options, TransferSink& sink) {
  InitCurlOnce();
  TransferResult result;
  // Checked before any handle exists, so this return has nothing to release and the sink hears
  // nothing.
  result.error = RequestProblem(options);
  if (!result.error.empty()) return result;
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    result.error = "cannot create a transfer";
    return result;
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  TransferState state{easy, &sink, &result};
  SetTransferOptions(easy, options, state, errorBuffer);
  // The state and errorBuffer are locals that curl points into, so the handle must be cleaned up
  // before this function returns.
  curl_multi_add_handle(multi, easy);

  CURLcode code = CURLE_OK;
  Drive(multi, options, state, code);
  const bool stopped = result.stoppedBySink || !result.error.empty();
  if (!stopped) {
    if (code == CURLE_OK) {
      // An empty body still gets its response reported.
      if (state.ReportResponse()) result.completed = true;
    } else if (!result.stoppedBySink) {
      // A partial file means the connection closed before the announced length, which callers can
      // tell from other failures by this flag.
      result.endedEarly = code == CURLE_PARTIAL_FILE;
      result.error = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
    }
  }
  // The easy handle leaves the multi handle before either is cleaned up, the order libcurl asks
  // for. The header list is freed later still, with `state`.
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  return result;
}

std::string RedactUrl(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const auto hostStart = scheme + 3;
  const auto pathStart = url.find_first_of("/?#", hostStart);
  const auto at = url.substr(0, pathStart).rfind('@');
  if (at == std::string_view::npos || at < hostStart) return std::string(url);
  return std::string(url.substr(0, hostStart)) + std::string(url.substr(at + 1));
}

// Works byte by byte, so "a b" becomes "a%20b" and a UTF-8 letter becomes several escapes. A '%'
// turns into "%25", so encoding a path twice changes it.
std::string PercentEncodePath(std::string_view path) {
  std::string encoded;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      encoded += c;
    } else {
      encoded += fmt::format("%{:02X}", u);
    }
  }
  return encoded;
}

std::string ToUrl(std::string_view pathOrUrl) {
  if (pathOrUrl.find("://") != std::string_view::npos) return std::string(pathOrUrl);
  // A file URL has no working directory to start from, so a relative path is made absolute first.
  return "file://" + PercentEncodePath(fs::absolute(fs::path(std::string(pathOrUrl))).generic_string());
}

bool IsFtpUrl(std::string_view url) { return StartsWithIgnoringCase(url, "ftp"); }

// Empty is not a method here; RequestProblem lets an empty one through before asking, since it
// stands for GET.
bool IsRequestMethod(std::string_view method) {
  return !method.empty() && std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool FitsOneHeaderLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

// ---- WebRequest -------------------------------------------------------------

namespace {

// Writes the body into a temporary file and tracks progress.
class FileSink final : public TransferSink {
 public:
  // The file and both atomics are borrowed; WebRequest::Run closes the file after the transfer.
  FileSink(std::FILE* file, std::atomic<float>& progress, const std::atomic<bool>& abort)
      : file_(file), progress_(progress), abort_(abort) {}

  bool OnResponse(const TransferResponse& response) override {
    // The refusal comes before any body byte, so an error page never reaches the file. File URLs
    // report status 0 and pass.
    if (response.status >= 400) {
      error_ = fmt::format("HTTP error {}", response.status);
      return false;
    }
    expected_ = response.contentLength.value_or(0);
    return true;
  }
  bool OnData(std::string_view bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      error_ = fmt::format("cannot write: {}", std::generic_category().message(errno));
      return false;
    }
    received_ += bytes.size();
    // 512 of 2048 bytes give 0.25. Without an announced length the progress stays at 0 until Run
    // sets it to 1, and more bytes than announced are held at 1.
    if (expected_ > 0) progress_.store(std::min(1.0f, float(double(received_) / double(expected_))));
    return true;
  }
  bool KeepGoing() override { return !abort_.load(std::memory_order_acquire); }
  const std::string& Error() const { return error_; }

 private:
  std::FILE* file_;
  std::atomic<float>& progress_;
  const std::atomic<bool>& abort_;
  std::uint64_t expected_ = 0;
  std::uint64_t received_ = 0;
  std::string error_;
};

}  // namespace

std::shared_ptr<WebRequest> WebRequest::CopyToFile(std::string url, fs::path file) {
  std::shared_ptr<WebRequest> request(new WebRequest(std::move(url), std::move(file)));
  // The thread holds a plain pointer because a shared one would keep the request alive and could
  // make the thread destroy, and so join, itself. The pointer stays valid since the destructor
  // joins.
  request->thread_ = std::thread([raw = request.get()] { raw->Run(); });
  return request;
}

WebRequest::WebRequest(std::string url, fs::path file) : url_(std::move(url)), file_(std::move(file)) {}

WebRequest::~WebRequest() {
  // Abort comes first, or the join would wait for the whole download.
  Abort();
  if (thread_.joinable()) thread_.join();
}

void WebRequest::Run() {
  std::error_code ec;
  // A failure here is not reported by itself; opening the file below then fails and gives the
  // error.
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  fs::path temporary = file_;
  // "a.zip" becomes "a.zip.part" in the same folder, so the final rename does not cross file
  // systems.
  temporary += ".part";
  std::string error;
  if (std::FILE* out = std::fopen(temporary.string().c_str(), "wb")) {
    FileSink sink(out, progress_, abort_);
    TransferOptions options;
    options.url = ToUrl(url_);
    const TransferResult result = RunTransfer(options, sink);
    // Buffered bytes may be written only now, so a full disk can show up here. The file must also
    // be closed before the rename.
    const bool closed = std::fclose(out) == 0;
    // Abort is tested first because it also looks like a stopped transfer. If it arrives after the
    // last byte but before this test, the request still ends as "Aborted" and the old file stays.
    if (abort_.load()) {
      error = "Aborted";
    } else if (!sink.Error().empty()) {
      error = sink.Error();
    } else if (!result.completed) {
      error = result.error.empty() ? "transfer stopped" : result.error;
    } else if (!closed) {
      error = "cannot write " + temporary.string();
    } else {
      if (std::string failure = RenameDurably(temporary, file_); !failure.empty()) {
        error = fmt::format("cannot replace {}: {}", file_.string(), failure);
      }
    }
  } else {
    error = fmt::format("cannot write {}: {}", temporary.string(), std::generic_category().message(errno));
  }
  if (!error.empty()) fs::remove(temporary, ec);
  // The text must be in place before done_ is released, as Error() reads it without a lock once it
  // sees done_. Progress goes to 1 on failure too, so a poller that sees done_ also sees 1.
  error_ = std::move(error);
  progress_.store(1.0f, std::memory_order_release);
  done_.store(true, std::memory_order_release);
}

}  // namespace engine
