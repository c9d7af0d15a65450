#pragma once

// A development game server: speaks the game's frame protocol on 127.0.0.1
// and answers each request with the replies a JSON file lists for its event
// id. Tests start it in-process on an ephemeral port; `tarnwell serve
// --game-port P --replies FILE` runs it until interrupted.
//
// Replies file:
//
//   {
//     "replies": {
//       "1001": [ { "r": 0, "p": { "gold": 5 } } ],
//       "1002": [ { "p": { "a": 1 }, "gzip": true }, { "e": 1003, "p": {} } ],
//       "9998": [ { "r": 1, "p": { "1001": { "x": 1 }, "1002": { "y": 2 } } } ],
//       "2000": [ { "disconnect": true } ],
//       "*":    [ { "echo": true } ]
//     },
//     "onConnect": [ { "e": 5, "k": 0, "p": { "hello": true } } ]
//   }
//
// "replies" maps a request event id (decimal text) to the list of replies
// sent for every request of that id; "*" serves any id without its own
// entry; an id without an entry gets no reply. "onConnect" lists replies
// sent to each client as soon as it connects. All frames of one list go out
// in one write unless an entry says "split".
//
// A reply entry builds the body {"e", "r", "k", "p", "id"} from its members:
//   "e"        event id (default: the request's "e")
//   "r"        return code (default 0)
//   "k"        cache index (default: the request's "k")
//   "p"        payload (left out when absent)
//   "echo"     true: the payload is the request's "p"
//   "id"       reply id, a number or a string of digits (left out when absent)
//   "omit"     list of member names to leave out, e.g. ["k"]
// and shapes the frame:
//   "body"     text sent as the body instead (for malformed replies)
//   "padNul"   number of NUL bytes appended to the body
//   "gzip"     true: the body is gzip-compressed and flagged so
//   "flag"     the compression-flag byte, overriding the one "gzip" implies
//   "reserved" the reserved header byte (default 0)
//   "length"   the header's length field, overriding the true length
//   "split"    write this frame in pieces of that many bytes, each its own write
// or is an action instead of a reply:
//   "disconnect" true: close the connection after what was written before
//   "reset"      true: abort the connection (the peer sees a reset)
//
// Every received request is logged through the log callback as "game
// server: received <request JSON>"; the last few (SetReceivedLimit, 1000 by
// default) are kept for Received.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tarnwell::devtools {

class GameServer {
 public:
  using LogFunction = std::function<void(const std::string& line)>;
  static constexpr std::size_t kDefaultReceivedLimit = 1000;

  // Parses a replies file; throws std::runtime_error naming what is wrong.
  static nlohmann::ordered_json LoadRepliesFile(const std::string& path);
  // Checks the shape of a replies document; throws std::runtime_error.
  static void ValidateReplies(const nlohmann::ordered_json& replies);

  explicit GameServer(nlohmann::ordered_json replies = nlohmann::ordered_json::object(), LogFunction log = {});
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Listens on 127.0.0.1:port (0: a free port chosen by the system) on a
  // thread of its own and returns the bound port. Throws std::system_error
  // when the port cannot be bound.
  int Start(int port = 0);
  // Closes the listener and every connection and waits for the thread.
  void Stop();
  int Port() const;

  // Replaces the replies for requests that arrive from now on.
  void SetReplies(nlohmann::ordered_json replies);
  // Sends the reply entries (with request defaults "e" 0 and "k" 0) to every
  // open connection.
  void Push(const nlohmann::ordered_json& entries);

  // The requests received last (at most the limit), in arrival order.
  std::vector<nlohmann::ordered_json> Received() const;
  // Every request received so far, kept or not.
  std::uint64_t ReceivedCount() const;
  // How many received requests are kept; 0 keeps none.
  void SetReceivedLimit(std::size_t limit);
  // Waits (bounded) until at least `count` requests have arrived in all.
  bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
  // Connections accepted so far, and those still open.
  int AcceptedConnections() const;
  // Accepts that failed (and were tried again).
  std::uint64_t AcceptFailures() const;
  int OpenConnections() const;
  bool WaitForOpenConnections(int count, std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Serves the replies file on 127.0.0.1:port until SIGINT or SIGTERM; logs to
// stdout. Returns 0, or 2 after one error line when the file is bad or the
// port cannot be bound.
int RunGameServer(int port, const std::string& repliesFile,
                  std::size_t receivedLimit = GameServer::kDefaultReceivedLimit);

}  // namespace Tarnwell::devtools
