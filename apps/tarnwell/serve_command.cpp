// `tarnwell serve`: the development servers, each on 127.0.0.1 until SIGINT or
// SIGTERM. One server per invocation, so each keeps its own log on stdout:
//   tarnwell serve DIR [--http-port P] [--throttle BYTES_PER_S]
//                      [--cut-after BYTES] [--wrong-byte OFFSET] [--fault-file NAME]
//                                                content and account server, with
//                                                faults to rehearse bad networks
//   tarnwell serve --game-port P --replies FILE [--keep-requests N]
//                                                game server (frame protocol),
//                                                keeping the last N requests
//   tarnwell serve --echo-port P                 framework-socket echo server
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "cli.h"
#include "devtools/content_server.h"
#include "devtools/frame_echo_server.h"
#include "devtools/game_server.h"

namespace tarnwell::app {
namespace {

constexpr int kDefaultContentPort = 8080;

template <class N>
std::optional<N> ParseNumber(const std::string& text, N min, N max) {
  N value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

struct ServeOptions {
  std::string dir;
  std::string replies;
  std::optional<int> port, gamePort, echoPort;
  std::optional<std::size_t> keepRequests;
  devtools::ContentFaults faults;
  bool hasFaults = false;
};

// Fills `out` or returns the problem in one line.
std::string ParseServeOptions(const Args& args, ServeOptions& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    auto port = [&](std::optional<int>& into) -> std::string {
      const std::string* v = value();
      if (v == nullptr) return "option " + a + " needs a port number";
      into = ParseNumber<int>(*v, 0, 65535);
      return into ? "" : "bad port '" + *v + "' for " + a;
    };
    auto count = [&](auto& into) -> std::string {
      using N = std::remove_reference_t<decltype(into)>;
      const std::string* v = value();
      if (v == nullptr) return "option " + a + " needs a number";
      std::optional<N> n = ParseNumber<N>(*v, 0, std::numeric_limits<N>::max());
      if (!n) return "bad number '" + *v + "' for " + a;
      into = *n;
      out.hasFaults = true;
      return "";
    };
    std::string problem;
    if (a == "--http-port" || a == "--port") {
      problem = port(out.port);
    } else if (a == "--throttle") {
      problem = count(out.faults.bytesPerSecond);
    } else if (a == "--cut-after") {
      problem = count(out.faults.cutAfterBytes);
    } else if (a == "--wrong-byte") {
      problem = count(out.faults.wrongByteAt);
    } else if (a == "--fault-file") {
      const std::string* v = value();
      if (v == nullptr) return "option --fault-file needs a file name";
      out.faults.onlyFile = *v;
      out.hasFaults = true;
    } else if (a == "--game-port") {
      problem = port(out.gamePort);
    } else if (a == "--echo-port") {
      problem = port(out.echoPort);
    } else if (a == "--keep-requests") {
      const std::string* v = value();
      if (v == nullptr) return "option --keep-requests needs a number";
      out.keepRequests = ParseNumber<std::size_t>(*v, 0, std::numeric_limits<std::size_t>::max());
      if (!out.keepRequests) return "bad number '" + *v + "' for --keep-requests";
    } else if (a == "--replies") {
      const std::string* v = value();
      if (v == nullptr) return "option --replies needs a file";
      out.replies = *v;
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option '" + a + "'";
    } else if (out.dir.empty()) {
      out.dir = a;
    } else {
      return "unexpected argument '" + a + "'";
    }
    if (!problem.empty()) return problem;
  }
  int modes = int(!out.dir.empty()) + int(out.gamePort.has_value()) + int(out.echoPort.has_value());
  if (modes == 0) return "nothing to serve: give a content folder, --game-port or --echo-port";
  if (modes > 1) return "serve one thing per invocation: a content folder, --game-port or --echo-port";
  if (out.gamePort && out.replies.empty()) return "--game-port needs --replies FILE";
  if (!out.gamePort && !out.replies.empty()) return "--replies goes with --game-port";
  if (!out.gamePort && out.keepRequests) return "--keep-requests goes with --game-port";
  if ((out.port || out.hasFaults) && out.dir.empty()) {
    return "--http-port and the fault options go with a content folder";
  }
  return "";
}

}  // namespace

int RunServeCommand(const Args& args) {
  ServeOptions options;
  if (std::string problem = ParseServeOptions(args, options); !problem.empty()) {
    return UsageError("serve", problem);
  }
  if (options.gamePort) {
    return devtools::RunGameServer(*options.gamePort, options.replies,
                                   options.keepRequests.value_or(devtools::GameServer::kDefaultReceivedLimit));
  }
  if (options.echoPort) return devtools::RunFrameEchoServer(*options.echoPort);
  devtools::ContentServerOptions content;
  content.contentDir = options.dir;
  content.faults = options.faults;
  return devtools::RunContentServer(content, options.port.value_or(kDefaultContentPort));
}

}  // namespace tarnwell::app
