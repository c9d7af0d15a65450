#pragma once

// A development content server for packed content (the output of `tarnwell
// pack`), on 127.0.0.1:
//
//   GET  /<platform>/<file>             a file of the content folder, with
//                                       byte ranges (206) for resumed downloads
//   POST /accsvr/urlConfig/getConfig    the account server's answer:
//                                       {"code": 0, "updateUrl": "<base URL>",
//                                        "updateUrl2": ..., "version_info": ...}
//
// The base URL is "http://127.0.0.1:<port>/", so a file's URL is base +
// "Android" + "/" + file name, as the client builds it. Faults can be switched
// on to rehearse bad networks: a slow line, a transfer cut after some bytes,
// a wrong byte in what is served. Tests start it in-process on an ephemeral
// port; `tarnwell serve DIR` runs it until interrupted.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwell::devtools {

// One request as the server saw it.
struct ContentRequest {
  std::string method;
  std::string path;
  std::string range;  // the Range header, empty when none
  int status = 0;
};

struct ContentFaults {
  std::uint64_t bytesPerSecond = 0;  // throttle every reply; 0 = full speed
  std::int64_t cutAfterBytes = -1;   // close each reply after this many body bytes; -1 = never
  std::int64_t wrongByteAt = -1;     // flip the bits of the file byte at this offset; -1 = never
  std::string onlyFile;              // apply the faults to this file name only; empty = every file
  int answerStatus = 0;              // answer file requests with this status and no file; 0 = serve
  bool ignoreRanges = false;         // answer a ranged request with the whole file (200), as some servers do
};

struct ContentServerOptions {
  std::string contentDir;            // the packed content
  std::string platform = "Android";  // the URL folder the files appear under
  std::string manifestName = "qv";   // whose version the account reply reports
  ContentFaults faults;
  // When set, the account server answers this body as is (rehearsing a
  // broken or hostile account server).
  std::string accountReply;
  // Called on a server thread after each request.
  std::function<void(const ContentRequest&)> onRequest;
};

class ContentServer {
 public:
  explicit ContentServer(ContentServerOptions options);
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Listens on 127.0.0.1:port (0: a free port) on a thread of its own and
  // returns the bound port; throws std::runtime_error when it cannot bind.
  // A server is started once.
  int Start(int port = 0);
  void Stop();
  int Port() const;
  // "http://127.0.0.1:<port>/".
  std::string BaseUrl() const;
  // base URL + platform + "/" + file.
  std::string FileUrl(const std::string& file) const;

  void SetFaults(const ContentFaults& faults);
  // Every request so far, in arrival order; and forgetting them.
  std::vector<ContentRequest> Requests() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Serves `dir` on 127.0.0.1:port until SIGINT or SIGTERM, logging each
// request to stdout. Returns 0, or 2 after one error line when the folder is
// missing or the port cannot be bound.
int RunContentServer(const std::string& dir, int port);
int RunContentServer(const ContentServerOptions& options, int port);

}  // namespace Tarnwell::devtools
