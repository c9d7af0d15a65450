#include "net/http_transfer.h"

#include <map>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace Tarnwell {
namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyCloser {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCloser {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiCloser {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// How often a waiting transfer looks at its abort flag.
constexpr int kAbortCheckMs = 20;

struct TransferContext {
  HttpTransfer& transfer;
  CURL* easy;
};

long ResponseCode(CURL* easy) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::size_t OnHeader(char*, std::size_t size, std::size_t count, void* user) {
  auto& transfer = static_cast<TransferContext*>(user)->transfer;
  if (transfer.Status() < RequestStatus::ReadRead) transfer.SetStatus(RequestStatus::ReadRead);
  return size * count;
}

// Only the body of a 200 reply is collected; others (redirects, errors) are
// read and dropped, as their status alone decides the outcome.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& context = *static_cast<TransferContext*>(user);
  auto& transfer = context.transfer;
  const std::size_t bytes = size * count;
  if (ResponseCode(context.easy) != 200) return bytes;
  if (transfer.responseBody.size() + bytes > transfer.maxBody) {
    transfer.error = "response larger than " + std::to_string(transfer.maxBody) + " bytes";
    return 0;  // makes libcurl end the transfer with a write error
  }
  transfer.SetStatus(RequestStatus::Reading);
  transfer.responseBody.insert(transfer.responseBody.end(), data, data + bytes);
  transfer.bytesReceived.store(static_cast<std::int64_t>(transfer.responseBody.size()));
  return bytes;
}

// Drives the transfer, waking at least every kAbortCheckMs to honour an abort
// promptly (libcurl's own progress callback may wait a second when idle).
CURLcode RunUntilDone(CURLM* multi, CURL* easy, const HttpTransfer& transfer) {
  curl_multi_add_handle(multi, easy);
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      break;
    }
    if (transfer.ShouldEnd()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kAbortCheckMs, nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

void ConfigureMethod(CURL* easy, const HttpTransfer& transfer) {
  if (transfer.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.c_str());
  } else if (transfer.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (transfer.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer.method.c_str());
  }
}

}  // namespace

void PerformHttpTransfer(HttpTransfer& transfer) {
  InitCurlOnce();
  transfer.SetStatus(RequestStatus::ReadWrite);
  if (transfer.ShouldEnd()) {
    transfer.aborted = true;
    return;
  }
  std::unique_ptr<CURL, EasyCloser> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiCloser> multi(curl_multi_init());
  if (!easy || !multi) {
    transfer.error = "could not create the web request";
    return;
  }
  CURL* h = easy.get();
  TransferContext context{transfer, h};
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_URL, transfer.url.c_str());
  // Only web protocols, also after a redirect: a URL from a server reply must
  // not reach files or other schemes.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, transfer.stallSeconds);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &context);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &context);

  std::unique_ptr<curl_slist, ListCloser> headers;
  if (transfer.method == "POST") {
    const std::string line = "Content-Type: " + transfer.contentType;
    headers.reset(curl_slist_append(nullptr, line.c_str()));
    // No "Expect: 100-continue" round trip before the body.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  }
  ConfigureMethod(h, transfer);

  const CURLcode result = RunUntilDone(multi.get(), h, transfer);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.statusCode);
  transfer.bytesReceived.store(-1);
  if (result == CURLE_ABORTED_BY_CALLBACK) {
    transfer.aborted = true;
  } else if (result != CURLE_OK && transfer.error.empty()) {
    transfer.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
  }
}

std::string HttpStatusName(long code) {
  static const std::map<long, const char*> kNames = {
      {100, "Continue"}, {101, "SwitchingProtocols"}, {201, "Created"}, {202, "Accepted"},
      {203, "NonAuthoritativeInformation"}, {204, "NoContent"}, {205, "ResetContent"},
      {206, "PartialContent"}, {300, "MultipleChoices"}, {301, "MovedPermanently"}, {302, "Found"},
      {303, "SeeOther"}, {304, "NotModified"}, {305, "UseProxy"}, {307, "TemporaryRedirect"},
      {308, "PermanentRedirect"}, {400, "BadRequest"}, {401, "Unauthorized"}, {402, "PaymentRequired"},
      {403, "Forbidden"}, {404, "NotFound"}, {405, "MethodNotAllowed"}, {406, "NotAcceptable"},
      {407, "ProxyAuthenticationRequired"}, {408, "RequestTimeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "LengthRequired"}, {412, "PreconditionFailed"}, {413, "RequestEntityTooLarge"},
      {414, "RequestUriTooLong"}, {415, "UnsupportedMediaType"}, {416, "RequestedRangeNotSatisfiable"},
      {417, "ExpectationFailed"}, {426, "UpgradeRequired"}, {429, "TooManyRequests"},
      {500, "InternalServerError"}, {501, "NotImplemented"}, {502, "BadGateway"},
      {503, "ServiceUnavailable"}, {504, "GatewayTimeout"}, {505, "HttpVersionNotSupported"},
  };
  const auto found = kNames.find(code);
  return found != kNames.end() ? found->second : std::to_string(code);
}

}  // namespace Tarnwell
