#include "content_server.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>

#include <asio.hpp>
#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "assets/manifest.h"
#include "assets/manifest_version_file.h"
#include "assets/utility.h"

namespace Tarnwell::devtools {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 16 * 1024;
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kAccountPath = "/accsvr/urlConfig/getConfig";
constexpr const char* kAccountAction = "9";

// Streams one file (or the requested part of it; the server cuts the
// range) with the faults in force when the request came.
class FileStream {
 public:
  // The faults are a copy taken per request, so SetFaults does not change a reply under way.
  FileStream(const fs::path& file, ContentFaults faults) : in_(file, std::ios::binary), faults_(std::move(faults)) {}

  bool Write(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    std::size_t chunk = std::min(length, kChunk);
    if (faults_.bytesPerSecond > 0)
      chunk = std::min<std::size_t>(chunk, std::max<std::uint64_t>(1, faults_.bytesPerSecond / 20));
    if (faults_.cutAfterBytes >= 0) {
      const auto left =
          static_cast<std::uint64_t>(faults_.cutAfterBytes) - std::min<std::uint64_t>(sent_, faults_.cutAfterBytes);
      if (left == 0) return false;  // the connection is dropped mid-reply
      chunk = std::min<std::size_t>(chunk, left);
    }
    buffer_.resize(chunk);
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    if (!in_.read(buffer_.data(), static_cast<std::streamsize>(chunk))) return false;
    if (faults_.wrongByteAt >= 0) {
      const auto at = static_cast<std::size_t>(faults_.wrongByteAt);
      if (at >= offset && at < offset + chunk) buffer_[at - offset] = static_cast<char>(~buffer_[at - offset]);
    }
    if (!sink.write(buffer_.data(), chunk)) return false;
    sent_ += chunk;
    if (faults_.bytesPerSecond > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(chunk * 1000000 / faults_.bytesPerSecond));
    }
    return true;
  }

 private:
  std::ifstream in_;
  ContentFaults faults_;
  std::vector<char> buffer_;
  std::uint64_t sent_ = 0;
};

// The file `file` names when its real location (links followed) stays inside
// `dir`: a link in the content folder must not serve what lies outside it.
std::optional<fs::path> RealFileInside(const fs::path& dir, const fs::path& file) {
  std::error_code ec;
  const fs::path realDir = fs::canonical(dir, ec);
  if (ec) return std::nullopt;
  // canonical fails for a missing file, which ends as a 404.
  const fs::path realFile = fs::canonical(file, ec);
  if (ec) return std::nullopt;
  const fs::path relative = realFile.lexically_relative(realDir);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return realFile;
}

// Whether some range of the request selects at least one byte of a file of
// `length` bytes. "bytes=409-" on a 409-byte file and "bytes=-0" select none
// and are answered 416, not 206 with an empty body.
bool AnyRangeSatisfiable(const httplib::Ranges& ranges, std::uint64_t length) {
  return std::any_of(ranges.begin(), ranges.end(), [length](const httplib::Range& range) {
    // A missing bound is -1: "bytes=409-" arrives as (409, -1) and "bytes=-5" as (-1, 5).
    const auto [first, last] = range;
    if (first < 0) return last > 0 && length > 0;  // the last `last` bytes
    return static_cast<std::uint64_t>(first) < length && (last < 0 || last >= first);
  });
}

}  // namespace

struct ContentServer::Impl {
  // After construction just the faults change, so the handlers read the other options without the
  // lock.
  ContentServerOptions options;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;  // guards the faults and the request log
  std::vector<ContentRequest> requests;

  explicit Impl(ContentServerOptions o) : options(std::move(o)) {
    server.Get(R"(/([^/]+)/(.+))",
               [this](const httplib::Request& req, httplib::Response& res) { ServeFile(req, res); });
    server.Post(kAccountPath, [this](const httplib::Request& req, httplib::Response& res) { Account(req, res); });
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) { Report(req, res); });
  }

  std::string BaseUrl() const { return fmt::format("http://{}:{}/", kLoopback, port); }

  ContentFaults FaultsFor(const std::string& file) const {
    std::lock_guard lock(mutex);
    const ContentFaults& f = options.faults;
    if (!f.onlyFile.empty() && f.onlyFile != file) return {};
    return f;
  }

  // Noted when the handler starts, so a client that has its answer always
  // finds its request in the log.
  void Record(const httplib::Request& req, int status) {
    std::lock_guard lock(mutex);
    requests.push_back({req.method, req.path, req.get_header_value("Range"), status});
  }

  // The logger runs once a reply is done, with its final status, and also for requests no route
  // matches, which Record does not see.
  void Report(const httplib::Request& req, const httplib::Response& res) {
    if (options.onRequest) options.onRequest({req.method, req.path, req.get_header_value("Range"), res.status});
  }

  void ServeFile(const httplib::Request& req, httplib::Response& res) {
    const std::string platform = req.matches[1];
    const std::string file = req.matches[2];
    const auto inside = Strata::Utility::PathInside(options.contentDir, file);
    const auto path = inside ? RealFileInside(options.contentDir, *inside) : std::nullopt;
    std::uint64_t length = 0;
    bool found = false;
    if (platform == options.platform && path) {
      if (const auto fileLength = Strata::Utility::FileLength(*path)) {
        length = *fileLength;
        found = true;
      }
    }
    if (found && FaultsFor(file).ignoreRanges) {
      // The library answers ranges from the request's list; emptied, the
      // whole file goes out with 200. The request object is the server's own.
      const_cast<httplib::Request&>(req).ranges.clear();
    }
    const bool satisfiable = found && (req.ranges.empty() || AnyRangeSatisfiable(req.ranges, length));
    if (const int forced = FaultsFor(file).answerStatus; forced != 0) {
      Record(req, forced);
      res.status = forced;
      res.set_content("fault\n", "text/plain");
      return;
    }
    Record(req, !found ? 404 : !satisfiable ? 416 : req.ranges.empty() ? 200 : 206);
    if (!found) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    if (!satisfiable) {
      res.status = 416;
      res.set_header("Content-Range", fmt::format("bytes */{}", length));
      return;
    }
    auto stream = std::make_shared<FileStream>(*path, FaultsFor(file));
    res.set_content_provider(static_cast<std::size_t>(length), "application/octet-stream",
                             [stream](std::size_t offset, std::size_t size, httplib::DataSink& sink) {
                               return stream->Write(offset, size, sink);
                             });
  }

  void Account(const httplib::Request& req, httplib::Response& res) {
    Record(req, 200);
    if (!options.accountReply.empty()) {
      res.set_content(options.accountReply, "application/json");
      return;
    }
    nlohmann::ordered_json reply;
    if (req.get_param_value("action") != kAccountAction) {
      reply["code"] = 1;
      reply["msg"] = "unknown action";
    } else {
      const fs::path versionFile =
          fs::path(options.contentDir) / Strata::Manifest::GetVersionFile(options.manifestName);
      const Strata::ManifestVersionFile version = Strata::ManifestVersionFile::Load(versionFile.string());
      reply["code"] = 0;
      reply["updateUrl"] = BaseUrl();
      reply["updateUrl2"] = BaseUrl();
      reply["version_info"] = fmt::format("{} {}", options.manifestName, version.version);
      reply["force_update_url"] = "";
      reply["languageUrl"] = "";
    }
    res.set_content(reply.dump(), "application/json");
  }
};

ContentServer::ContentServer(ContentServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Destroying a joinable thread would end the process, so it is joined here first.
ContentServer::~ContentServer() { Stop(); }

int ContentServer::Start(int port) {
  Stop();
  // The HTTP library listens with a backlog of 5, so ten clients connecting at
  // once (the downloader's limit) overflow it and each dropped connection
  // waits out the kernel's 1 s SYN retry. Remember the socket and listen on it
  // again with the system's full backlog once it is bound.
  int listener = -1;
  impl_->server.set_socket_options([&listener](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    listener = sock;
  });
  const int bound =
      port == 0 ? impl_->server.bind_to_any_port(kLoopback) : (impl_->server.bind_to_port(kLoopback, port) ? port : -1);
  if (bound <= 0) throw std::runtime_error(fmt::format("cannot listen on {}:{}", kLoopback, port));
  if (listener >= 0) ::listen(listener, SOMAXCONN);
  impl_->port = bound;
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // Stop() only reaches a server whose accept loop runs.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

void ContentServer::Stop() {
  // Nothing is left to do before the first Start or after an earlier Stop, so repeated calls have
  // no effect.
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

int ContentServer::Port() const { return impl_->port; }
std::string ContentServer::BaseUrl() const { return impl_->BaseUrl(); }
std::string ContentServer::FileUrl(const std::string& file) const {
  return BaseUrl() + impl_->options.platform + "/" + file;
}

void ContentServer::SetFaults(const ContentFaults& faults) {
  std::lock_guard lock(impl_->mutex);
  impl_->options.faults = faults;
}

std::vector<ContentRequest> ContentServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

void ContentServer::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

int RunContentServer(const std::string& dir, int port) {
  ContentServerOptions options;
  options.contentDir = dir;
  return RunContentServer(options, port);
}

int RunContentServer(const ContentServerOptions& options, int port) {
  std::error_code ec;
  if (!fs::is_directory(options.contentDir, ec)) {
    std::fprintf(stderr, "tarnwell: content folder %s not found\n", options.contentDir.c_str());
    return 2;
  }
  ContentServerOptions logged = options;
  logged.onRequest = [](const ContentRequest& r) {
    std::printf("content server: %s %s%s%s -> %d\n", r.method.c_str(), r.path.c_str(), r.range.empty() ? "" : " ",
                r.range.c_str(), r.status);
    std::fflush(stdout);
  };
  ContentServer server(logged);
  try {
    server.Start(port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnwell: %s\n", e.what());
    return 2;
  }
  std::printf("content server: serving %s at %s%s/ (account server at %saccsvr/urlConfig/getConfig)\n",
              options.contentDir.c_str(), server.BaseUrl().c_str(), options.platform.c_str(), server.BaseUrl().c_str());
  std::fflush(stdout);
  asio::io_context signals;
  asio::signal_set stop(signals, SIGINT, SIGTERM);
  stop.async_wait([](const std::error_code&, int) {});
  signals.run();
  server.Stop();
  std::printf("content server: stopped after %zu requests\n", server.Requests().size());
  return 0;
}

}  // namespace Tarnwell::devtools
