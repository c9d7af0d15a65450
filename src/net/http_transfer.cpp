#include "net/http_transfer.h"

#include <map>
#include <string_view>

#include "engine/web_request.h"

namespace Tarnwell {
namespace {

constexpr long kHttpOk = 200;

// Keeps the attempt's status current and collects the body of a 200 reply;
// the body of any other reply is dropped, as its status alone decides.
class AttemptSink final : public engine::TransferSink {
 public:
  explicit AttemptSink(HttpTransfer& transfer) : transfer_(transfer) {}

  void OnAnswerBegins() override { transfer_.SetStatus(RequestStatus::ReadRead); }
  bool OnResponse(const engine::TransferResponse& response) override {
    status_ = response.status;
    if (status_ == kHttpOk && response.contentLength) {
      transfer_.bytesExpected.store(static_cast<std::int64_t>(*response.contentLength));
    }
    return true;
  }
  bool OnData(std::string_view bytes) override {
    if (status_ != kHttpOk) return true;
    std::vector<std::uint8_t>& body = transfer_.responseBody;
    if (body.size() + bytes.size() > transfer_.maxBody) {
      transfer_.error = "response larger than " + std::to_string(transfer_.maxBody) + " bytes";
      return false;
    }
    transfer_.SetStatus(RequestStatus::Reading);
    body.insert(body.end(), bytes.begin(), bytes.end());
    transfer_.bytesReceived.store(static_cast<std::int64_t>(body.size()));
    return true;
  }
  bool KeepGoing() override { return !transfer_.ShouldEnd(); }

 private:
  HttpTransfer& transfer_;
  long status_ = 0;
};

engine::TransferOptions OptionsOf(const HttpTransfer& transfer) {
  engine::TransferOptions options;
  options.url = transfer.url;
  // The URL may come from a server reply: it must not reach files or other schemes.
  options.protocols = engine::AllowedProtocols::HttpOnly;
  options.method = transfer.method;
  if (transfer.method == "POST") {
    // The comparison is exact, so the method must already be upper case; for any other method the
    // body and content type are ignored.
    options.body = transfer.body;
    options.headers.push_back("Content-Type: " + transfer.contentType);
  }
  // The wait for the headers is timed by the request on the engine clock.
  options.responseTimeoutMs = 0;
  options.stallSeconds = transfer.stallSeconds;
  return options;
}

}  // namespace

void PerformHttpTransfer(HttpTransfer& transfer) {
  transfer.SetStatus(RequestStatus::ReadWrite);
  // An attempt abandoned before its worker ran sends nothing.
  if (transfer.ShouldEnd()) {
    transfer.aborted = true;
    return;
  }
  AttemptSink sink(transfer);
  const engine::TransferResult result = engine::RunTransfer(OptionsOf(transfer), sink);
  transfer.statusCode = result.response.status;
  // Back to -1 whatever the outcome, as no body is being collected any more; the final size is
  // that of responseBody.
  transfer.bytesReceived.store(-1);
  // The sink's own error comes first: going over the size limit also stops the transfer from the
  // sink and would otherwise be marked as an abort. A completed 404 leaves `error` empty, so the
  // caller has to look at statusCode too.
  if (!transfer.error.empty() || result.completed) return;
  if (result.stoppedBySink) {
    transfer.aborted = true;
  } else {
    transfer.error = result.error;
  }
}

std::string HttpStatusName(long code) {
  static const std::map<long, const char*> kNames = {
      {100, "Continue"},
      {101, "SwitchingProtocols"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "NonAuthoritativeInformation"},
      {204, "NoContent"},
      {205, "ResetContent"},
      {206, "PartialContent"},
      {300, "MultipleChoices"},
      {301, "MovedPermanently"},
      {302, "Found"},
      {303, "SeeOther"},
      {304, "NotModified"},
      {305, "UseProxy"},
      {307, "TemporaryRedirect"},
      {308, "PermanentRedirect"},
      {400, "BadRequest"},
      {401, "Unauthorized"},
      {402, "PaymentRequired"},
      {403, "Forbidden"},
      {404, "NotFound"},
      {405, "MethodNotAllowed"},
      {406, "NotAcceptable"},
      {407, "ProxyAuthenticationRequired"},
      {408, "RequestTimeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "LengthRequired"},
      {412, "PreconditionFailed"},
      {413, "RequestEntityTooLarge"},
      {414, "RequestUriTooLong"},
      {415, "UnsupportedMediaType"},
      {416, "RequestedRangeNotSatisfiable"},
      {417, "ExpectationFailed"},
      {426, "UpgradeRequired"},
      {429, "TooManyRequests"},
      {500, "InternalServerError"},
      {501, "NotImplemented"},
      {502, "BadGateway"},
      {503, "ServiceUnavailable"},
      {504, "GatewayTimeout"},
      {505, "HttpVersionNotSupported"},
  };
  const auto found = kNames.find(code);
  return found != kNames.end() ? found->second : std::to_string(code);
}

}  // namespace Tarnwell
