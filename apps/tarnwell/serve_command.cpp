// `tarnwell serve`: the development servers, each on 127.0.0.1 until SIGINT or
// SIGTERM. One server per invocation, so each keeps its own log on stdout:
//   tarnwell serve DIR [--http-port P] [--throttle BYTES_PER_S]
//                      [--cut-after BYTES] [--wrong-byte OFFSET] [--fault-file NAME]
//                      [--answer-status CODE]
//                                                content and account server, with
//                                                faults to rehearse bad networks
//   tarnwell serve --game-port P --replies FILE [--keep-requests N]
//                                                game server (frame protocol),
//                                                keeping the last N requests
//   tarnwell serve --echo-port P                 framework-socket echo server
#include <cstddef>
#include <optional>
#include <string>

#include "cli.h"
#include "devtools/content_server.h"
#include "devtools/frame_echo_server.h"
#include "devtools/game_server.h"

namespace Tarnwell::app {
namespace {

// Used when a content folder is served without --http-port.
constexpr int kDefaultContentPort = 8080;

// Filled by the parser, checked by CheckServeOptions, then read by RunServeCommand to choose the
// server.
struct ServeOptions {
  std::string dir;
  std::string replies;
  // Optional, so that a port that was not given can be told apart from one that was; gamePort and
  // echoPort also select the server to run.
  std::optional<int> port, gamePort, echoPort;
  std::size_t keepRequests = devtools::GameServer::kDefaultReceivedLimit;
  devtools::ContentFaults faults;
};

// The parser keeps references to the fields of `out`, so `out` must outlive the parse. The option
// pointers are kept only to declare which options need or exclude each other.
void AddServeOptions(CLI::App& parser, ServeOptions& out) {
  parser.add_option("DIR", out.dir, "the packed content folder to serve");
  // Two spellings of one option: both fill out.port, and the rules set on this pointer hold for
  // either.
  CLI::Option* port = parser.add_option("--http-port,--port", out.port, "the content server's port (default 8080)")
                          ->check(PortNumber());
  CLI::Option* throttle =
      parser.add_option("--throttle", out.faults.bytesPerSecond, "throttle every reply to B bytes/s")
          ->check(FiniteNonNegative());
  CLI::Option* cut = parser.add_option("--cut-after", out.faults.cutAfterBytes, "close each reply after N body bytes")
                         ->check(FiniteNonNegative());
  CLI::Option* wrong = parser.add_option("--wrong-byte", out.faults.wrongByteAt, "flip the file byte at offset AT")
                           ->check(FiniteNonNegative());
  CLI::Option* only = parser.add_option("--fault-file", out.faults.onlyFile, "apply the faults to this file only");
  CLI::Option* status = parser
                            .add_option("--answer-status", out.faults.answerStatus,
                                        "answer file requests with this HTTP status instead of the file")
                            ->check(CLI::Range(100, 599));
  CLI::Option* game = parser.add_option("--game-port", out.gamePort, "serve the game server on P")->check(PortNumber());
  CLI::Option* replies = parser.add_option("--replies", out.replies, "the game server's JSON replies file");
  CLI::Option* echo =
      parser.add_option("--echo-port", out.echoPort, "serve the framework-socket echo on P")->check(PortNumber());
  CLI::Option* keep = parser.add_option("--keep-requests", out.keepRequests,
                                        "how many received requests the game server keeps (default 1000)");
  // --keep-requests is refused without --game-port, and so, through the next rule, without
  // --replies.
  keep->check(FiniteNonNegative())->needs(game);
  // The two rules together make --game-port and --replies a pair: giving either one alone is a
  // parse error.
  game->needs(replies);
  replies->needs(game);
  game->excludes(echo);
  // The port and fault options act on the content server alone, so each is barred beside
  // --game-port and --echo-port. DIR is not in the list; CheckServeOptions catches it when it is
  // combined with another server.
  for (CLI::Option* contentOnly : {port, throttle, cut, wrong, only, status}) {
    contentOnly->excludes(game)->excludes(echo);
  }
}

// The checks between options CLI11 cannot say; the problem, or empty.
std::string CheckServeOptions(const ServeOptions& out, const CLI::App& parser) {
  // Counts the servers asked for, and exactly one is accepted. A folder together with --echo-port
  // gives 2 and is refused, while no arguments at all give 0.
  const int modes = int(!out.dir.empty()) + int(out.gamePort.has_value()) + int(out.echoPort.has_value());
  if (modes == 0) return "nothing to serve: give a content folder, --game-port or --echo-port";
  if (modes > 1) return "serve one thing per invocation: a content folder, --game-port or --echo-port";
  // The counts are added up before the comparison with 0, so one use of any of these options is
  // enough. Looking up --http-port also counts a use spelled --port.
  const bool contentOptions = parser.count("--http-port") + parser.count("--throttle") + parser.count("--cut-after") +
                                  parser.count("--wrong-byte") + parser.count("--fault-file") +
                                  parser.count("--answer-status") >
                              0;
  if (contentOptions && out.dir.empty()) return "--http-port and the fault options go with a content folder";
  return "";
}

}  // namespace

int RunServeCommand(const Args& args) {
  auto parser = CommandParser("serve",
                              "Serves one development server on 127.0.0.1 until SIGINT or SIGTERM: "
                              "packed content, the game server or the framework-socket echo.");
  ServeOptions options;
  AddServeOptions(*parser, options);
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  // Runs after the parse because it needs both the filled fields and the parser's option counts.
  if (std::string problem = CheckServeOptions(options, *parser); !problem.empty()) {
    return UsageError("serve", problem);
  }
  // The checks have left exactly one mode, so the order of these tests does not matter, and
  // replies is set because the parser ties it to --game-port. The server's return value becomes
  // the exit code.
  if (options.gamePort) return devtools::RunGameServer(*options.gamePort, options.replies, options.keepRequests);
  if (options.echoPort) return devtools::RunFrameEchoServer(*options.echoPort);
  // Neither port option was given, so a content folder must have been.
  devtools::ContentServerOptions content;
  content.contentDir = options.dir;
  content.faults = options.faults;
  return devtools::RunContentServer(content, options.port.value_or(kDefaultContentPort));
}

}  // namespace Tarnwell::app
