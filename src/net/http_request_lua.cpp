#include "lua/binding.h"
#include "net/http_data.h"
#include "net/http_lua.h"
#include "net/http_request.h"

namespace Tarnwell {

std::shared_ptr<HTTPRequest> CreateLuaHTTPRequest(std::shared_ptr<HttpData> data, lua::FunctionRef done) {
  // The request drops its completion callback after the one call, which
  // releases the Lua function with it.
  HTTPRequest::DoneCallback callback;
  // Without a function the callback stays empty, so Create receives an empty callback rather than
  // one that would call into nothing.
  if (done) callback = [done = std::move(done)](const HTTPResponse& response) { done.Call(response); };
  return HTTPRequest::Create(std::move(data), std::move(callback));
}

void RegisterHttpLua(lua::State& state) {
  RegisterHttpRequestLua(state);
  RegisterUrlManagerLua(state);
  RegisterByteBufferLua(state);
  RegisterPingMgrLua(state);
  RegisterNetworkManagerLua(state);
}

namespace {

void RegisterHttpData(lua::State& state) {
  // Always held through a shared pointer: a request keeps the same data the
  // script goes on changing.
  lua::ClassBuilder<HttpData>(state, "HttpData")
      .Static("New", [](std::string url) { return std::make_shared<HttpData>(std::move(url)); })
      .Property("timeout", &HttpData::timeout, &HttpData::set_timeout)
      .Property(
          "contentType", [](const HttpData& d) { return d.contentType(); },
          [](HttpData& d, std::string v) { d.set_contentType(std::move(v)); })
      .Property("retryCount", &HttpData::maxRetryCount, &HttpData::set_retryCount)
      .Property(
          "method", [](const HttpData& d) { return d.method(); },
          [](HttpData& d, const std::string& v) { d.set_method(v); })
      .Property("body", &HttpData::body)
      .Property("IsPost", &HttpData::IsPost)
      .Method("AddPostData", lua::Overload<const std::string&, const std::string&>(&HttpData::AddPostData),
              lua::Overload<const std::string&, const std::string&, const std::string&>(&HttpData::AddPostData),
              lua::Overload<const std::string&, const std::string&, const std::string&, const std::string&>(
                  &HttpData::AddPostData))
      .Method("AddGetData",
              [](HttpData& d, const std::string& key, const std::string& value) { d.AddGetData(key, value); })
      .Method("AddCandidateUrl", [](HttpData& d, std::string url) { d.AddCandidateUrl(std::move(url)); })
      .Static("UrlEncode", [](const std::string& text) { return HttpData::UrlEncode(text); })
      .Method("CheckRetryUrl", &HttpData::CheckRetryUrl)
      .Method("GetCurUrl", [](const HttpData& d) { return d.GetCurUrl(); })
      .Method("GetSB", [](const HttpData& d) { return d.GetSB(); });
}

void RegisterHttpResponse(lua::State& state) {
  // Scripts get getters only, each returning a copy, so they cannot change a response. The text
  // and the error can be read both as a method and as a property.
  lua::ClassBuilder<HTTPResponse>(state, "HTTPResponse")
      .Method("GetResponseText", [](const HTTPResponse& r) { return r.responseStr; })
      .Method("Error", [](const HTTPResponse& r) { return r.error; })
      .Method("Url", [](const HTTPResponse& r) { return r.Url; })
      .Property("responseStr", [](const HTTPResponse& r) { return r.responseStr; })
      .Property("error", [](const HTTPResponse& r) { return r.error; });
}

void RegisterHttpRequest(lua::State& state) {
  lua::ClassBuilder<HTTPRequest>(state, "HTTPRequest")
      .Static("New",
              [](std::shared_ptr<HttpData> data, lua::FunctionRef done) {
                if (!data) throw lua::Error("an HttpData is needed");
                return CreateLuaHTTPRequest(std::move(data), std::move(done));
              })
      .Constant("ERR_EXCEPTION", HTTPRequest::ERR_EXCEPTION)
      .Method("SetDownloadEvent",
              [](HTTPRequest& r, lua::FunctionRef progress) {
                HTTPRequest::ProgressCallback callback;
                if (progress) callback = [progress = std::move(progress)](std::int64_t bytes) { progress.Call(bytes); };
                r.SetDownloadEvent(std::move(callback));
              })
      .Method("Start", &HTTPRequest::Start)
      .Method("Retry", &HTTPRequest::Retry)
      .Method("Clear", &HTTPRequest::Clear)
      .Field("isZip", &HTTPRequest::isZip);
}

}  // namespace

void RegisterHttpRequestLua(lua::State& state) {
  // These three helpers are local to this file, so other code can reach them only through this
  // function.
  RegisterHttpData(state);
  RegisterHttpResponse(state);
  RegisterHttpRequest(state);
}

}  // namespace Tarnwell
