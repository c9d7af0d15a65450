// The development servers stay up through failed accepts and keep a bounded
// record of what they received.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devtools/frame_echo_server.h"
#include "devtools/game_server.h"
#include "net/framework_frames.h"
#include "net/mina_frame.h"
#include "support/frames.h"
#include "support/used_up_descriptors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr auto kBound = std::chrono::seconds(5);

// A plain loopback client: a socket made before it connects, so it can
// connect while the process has no descriptor left.
class Client {
 public:
  Client() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Connect(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  bool Send(const Bytes& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Whatever arrives within the bound, until at least `count` bytes are in.
  Bytes Receive(std::size_t count) {
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      std::uint8_t buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

 private:
  int fd_;
};

Bytes GameRequest(int eventId) {
  const std::string body =
      R"({"e":)" + std::to_string(eventId) + R"(,"k":1,"p":{"n":)" + std::to_string(eventId) + "}}";
  return Mina::BuildMinaFrame(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

// Connects while the process has no descriptor left, so the server's accept
// fails; then checks that the server still answers that connection and a
// new one. Each server runs in a test of its own: a server closing sockets
// in the background would free descriptors for another.
void ExpectAnswersAfterRunningOut(int port, const std::function<std::uint64_t()>& failures, const Bytes& request,
                                  std::size_t answerBytes) {
  if (!testsupport::kDescriptorsMayRunOut) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  Client client;
  {
    testsupport::UsedUpDescriptors usedUp;
    ASSERT_TRUE(client.Connect(port));  // the kernel completes it; the accept has no descriptor
    ASSERT_TRUE(testsupport::WaitUntil([&] { return failures() > 0; }, kBound));
  }
  ASSERT_TRUE(client.Send(request));
  EXPECT_GE(client.Receive(answerBytes).size(), answerBytes);
  Client later;
  ASSERT_TRUE(later.Connect(port));
  ASSERT_TRUE(later.Send(request));
  EXPECT_GE(later.Receive(answerBytes).size(), answerBytes);
}

TEST(DevServerAccept, TheGameServerAnswersAgainAfterRunningOutOfDescriptors) {
  Tarnwell::devtools::GameServer game(nlohmann::ordered_json::parse(R"({"replies": {"*": [{"echo": true}]}})"));
  const int port = game.Start();
  ExpectAnswersAfterRunningOut(
      port, [&] { return game.AcceptFailures(); }, GameRequest(7), Mina::MINA_HEADER_BYTES + 1);
  game.Stop();
}

TEST(DevServerAccept, TheEchoServerAnswersAgainAfterRunningOutOfDescriptors) {
  Tarnwell::devtools::FrameEchoServer echo;
  const int port = echo.Start();
  const Bytes body = {0x34, 0x12, 'h', 'i'};
  ExpectAnswersAfterRunningOut(
      port, [&] { return echo.AcceptFailures(); }, *Tarnwell::BuildFrame(body),
      Tarnwell::FRAME_HEADER_BYTES + body.size());
  echo.Stop();
}

TEST(DevServerAccept, TheGameServerKeepsOnlyTheLastRequests) {
  Tarnwell::devtools::GameServer game;
  game.SetReceivedLimit(3);
  Client client;
  ASSERT_TRUE(client.Connect(game.Start()));
  Bytes all;
  for (int e = 1; e <= 5; ++e) {
    const Bytes frame = GameRequest(e);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  all.push_back(0);  // a frame is cut out once a byte follows it
  ASSERT_TRUE(client.Send(all));
  ASSERT_TRUE(game.WaitForReceived(5, kBound));
  EXPECT_EQ(game.ReceivedCount(), 5u);
  const auto kept = game.Received();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0]["e"], 3);
  EXPECT_EQ(kept[2]["e"], 5);
  game.SetReceivedLimit(1);
  ASSERT_EQ(game.Received().size(), 1u);
  EXPECT_EQ(game.Received()[0]["e"], 5);
  game.Stop();
}

}  // namespace
