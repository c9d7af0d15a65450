#include "net/ping_mgr.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/ping.h"
#include "net/http_test_support.h"

namespace {

// A listening socket on 127.0.0.1. With `stalled`, its accept queue is full
// (backlog 0 plus one connection nobody accepts), so a further connect gets
// no answer at all: an address that never replies, without leaving loopback.
class Listener {
 public:
  explicit Listener(bool stalled = false) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system for a free one; getsockname then writes the chosen number
    // into the same address, which both Port() and the filler's connect depend on.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, stalled ? 0 : 16);
    if (stalled) {
      // Non-blocking, so that the constructor cannot hang in connect. The descriptor is kept until
      // destruction, since the connection has to go on occupying the queue.
      filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
  }
  ~Listener() {
    if (filler_ >= 0) ::close(filler_);
    ::close(fd_);
  }
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

TEST(EnginePing, TimesATcpConnectAndFailsWithoutAnAnswer) {
  Listener listening;
  struct Case {
    std::string address;
    int port;
    bool answers;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", listening.Port(), true},  {"127.0.0.1", http_test::ClosedPort(), false},
      {"localhost", listening.Port(), false},  // names are not looked up
      {"", listening.Port(), false},          {"127.0.0.1", 0, false},
  };
  for (const auto& c : cases) {
    engine::Ping ping(c.address, c.port);
    ASSERT_TRUE(http_test::WaitFor([&] { return ping.isDone(); })) << c.address;
    EXPECT_EQ(ping.time() >= 0, c.answers) << c.address << ":" << c.port;
  }
}

TEST(EnginePing, DestroyingARunningProbeReturnsPromptly) {
  Listener stalled(true);
  // Declared after the listener, so the peer is still stalled while the probe is torn down.
  auto ping = std::make_unique<engine::Ping>("127.0.0.1", stalled.Port());
  EXPECT_FALSE(ping->isDone());
  ping.reset();  // must not wait for the connect's own limit
}

TEST(PingMgr, SplitsAPortOffTheAddress) {
  struct Case {
    const char* address;
    std::string host;
    int port;
  };
  const std::vector<Case> cases = {
      {"10.1.2.3", "10.1.2.3", 80}, {"10.1.2.3:8001", "10.1.2.3", 8001}, {"[::1]:9", "::1", 9},
      {"::1", "::1", 80},           {"10.1.2.3:x", "10.1.2.3", 80},      {"10.1.2.3:70000", "10.1.2.3", 80},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tarnwell::PingMgr::SplitAddress(c.address, 80), std::make_pair(c.host, c.port)) << c.address;
  }
}

class PingMgrTest : public http_test::WebTest {
 protected:
  // Sends one probe and steps frames until its callback came.
  std::optional<int> Probe(const std::string& address) {
    std::optional<int> reported;
    int calls = 0;
    Tarnwell::PingMgr::Instance()->SendGamePing(address, [&](int ms) {
      reported = ms;
      ++calls;
    });
    EXPECT_TRUE(StepUntil([&] { return reported.has_value(); }));
    // A few frames more, to catch a callback that would come a second time.
    StepFrames(5);
    EXPECT_LE(calls, 1);
    return reported;
  }
};

TEST_F(PingMgrTest, ReportsTheEchoTimeOfAListeningPort) {
  Listener listening;
  const auto ms = Probe(listening.Address());
  ASSERT_TRUE(ms.has_value());
  EXPECT_GE(*ms, 0);
  EXPECT_LT(*ms, Tarnwell::PingMgr::Instance()->MaxPingCount);
}

TEST_F(PingMgrTest, AFailedProbeReportsTheLimitValue) {
  EXPECT_EQ(Probe("127.0.0.1:" + std::to_string(http_test::ClosedPort())), 9999);
  EXPECT_EQ(Probe("not-an-address"), 9999);
}

TEST_F(PingMgrTest, AnUnansweredProbeReportsTheLimitValueAfterTheWaitingLimit) {
  Listener stalled(true);
  struct Case {
    int maxTimeCount;
    int maxPingCount;
    float timeScale;
  };
  // Counted in real time, so a paused game still hears back.
  const std::vector<Case> cases = {{3, 9999, 1.0f}, {1, 500, 1.0f}, {1, 500, 0.0f}};
  for (const auto& c : cases) {
    auto* mgr = Tarnwell::PingMgr::Instance();
    // The limits are set before the probe is sent, and anew for each case, because the cases share
    // one manager.
    mgr->MaxTimeCount = c.maxTimeCount;
    mgr->MaxPingCount = c.maxPingCount;
    E().GetTime().SetTimeScale(c.timeScale);
    std::optional<int> reported;
    const float started = E().GetTime().UnscaledTime();
    mgr->SendGamePing(stalled.Address(), [&](int ms) { reported = ms; });
    while (!reported && E().GetTime().UnscaledTime() - started < c.maxTimeCount + 1.0f) E().Step();
    ASSERT_TRUE(reported.has_value()) << c.maxTimeCount;
    EXPECT_EQ(*reported, c.maxPingCount);
    // The first step counts the frame it starts in.
    EXPECT_GE(E().GetTime().UnscaledTime() - started, c.maxTimeCount - 1.5f / 60);
  }
}

TEST_F(PingMgrTest, InstanceIsRecreatedAfterItsObjectWasDestroyed) {
  auto* first = Tarnwell::PingMgr::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetObject().Name(), "PingMgr");
  EXPECT_EQ(Tarnwell::PingMgr::Instance(), first);
  first->GetObject().Destroy();
  // The frame lets the destruction run its course before the manager is asked for again. The new
  // pointer is not compared with the old one, since a new object may get the same address.
  E().Step();
  auto* second = Tarnwell::PingMgr::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(E().Find("PingMgr"), nullptr);
}

}  // namespace
