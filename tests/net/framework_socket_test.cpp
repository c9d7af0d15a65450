/*
 * Drives a NetworkManager over a real loopback socket against an echo server and checks what would
 * reach the scripts. The fixture replaces the script port with a recorder, so what the manager
 * dispatches lands in dispatched_ as a protocol number and its buffer. Tests first connect, which
 * also empties the recording, then send from one side and step the engine until the expected
 * events have come through. Extra frames after that show that nothing more follows. The script
 * port and the AppConst address are global state, so the fixture puts both back.
 */
#include "net/network_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devtools/frame_echo_server.h"
#include "net/framework_frames.h"
#include "net/http_test_support.h"
#include "net/net_test_support.h"
#include "framework/app_const.h"

namespace {

using Tarnwell::ByteBuffer;
using Tarnwell::NetworkManager;
using Tarnwell::Protocal;
using Bytes = std::vector<std::uint8_t>;

struct Dispatched {
  int protocol;
  std::shared_ptr<ByteBuffer> buffer;
};

// A body as the server sends it: protocol number, then one string field.
Bytes Body(int protocol, const std::string& text) {
  ByteBuffer b;
  b.WriteShort(static_cast<std::uint16_t>(protocol));
  b.WriteString(text);
  return b.ToBytes();
}

class FrameworkSocketTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    // The port is process-wide, so the previous one is kept here for TearDown to restore.
    saved_ = NetworkManager::ScriptPort();
    Tarnwell::NetworkScriptPort recorder;
    // The recorder captures this fixture, so it must not stay installed after the fixture is gone.
    recorder.dispatch = [this](int protocol, std::shared_ptr<ByteBuffer> buffer) {
      dispatched_.push_back({protocol, std::move(buffer)});
    };
    NetworkManager::SetScriptPort(std::move(recorder));
    manager_ = E().CreateObject("GameManager")->AddComponent<NetworkManager>();
    server_.Start();
  }
  void TearDown() override {
    server_.Stop();
    NetworkManager::SetScriptPort(saved_);
    Tarnwell::AppConst::ResetRuntimeValues();
  }

  bool StepUntil(const std::function<bool()>& done) {
    return testsupport::StepUntil(E(), done, http_test::NETWORK_BOUND);
  }
  // Adds each comparison as 0 or 1, so the result is the number of recorded events with that
  // protocol.
  std::size_t Count(int protocol) const {
    std::size_t n = 0;
    for (const auto& d : dispatched_) n += d.protocol == protocol;
    return n;
  }
  // Connects where the scripts point the framework socket.
  void Connect() {
    Tarnwell::AppConst::SocketAddress = "127.0.0.1";
    Tarnwell::AppConst::SocketPort = server_.Port();
    manager_->SendConnect();
    // Waits for both ends: the client has reported the connect and the server has counted it. The
    // server must hold exactly one connection, so a leftover from an earlier round has to be gone
    // before this is called.
    ASSERT_TRUE(StepUntil([&] { return Count(Protocal::Connect) == 1 && server_.ConnectionCount() == 1; }));
    // Drops the Connect event, so that tests count from an empty recording.
    dispatched_.clear();
  }
  // Sends raw bytes from the server and waits until the client has them.
  void ServerSends(Bytes bytes) {
    // Read before sending, because the bytes may arrive at once. The wait below takes no engine,
    // which leaves the received frames undispatched until the test steps.
    const auto before = manager_->socket().BytesReceived();
    // Taken before the move below, after which the vector's size can no longer be relied on.
    const auto size = bytes.size();
    server_.SendRaw(std::move(bytes));
    ASSERT_TRUE(http_test::WaitFor([&] { return manager_->socket().BytesReceived() >= before + size; }));
  }

  Tarnwell::devtools::FrameEchoServer server_;
  NetworkManager* manager_ = nullptr;
  std::vector<Dispatched> dispatched_;
  Tarnwell::NetworkScriptPort saved_;
  net_test::LogLines log_;
};

TEST_F(FrameworkSocketTest, ConnectsAndGetsItsMessageEchoedWithEveryFieldIntact) {
  Connect();
  ByteBuffer message;
  message.WriteShort(2001);
  message.WriteInt(-7);
  message.WriteFloat(2.5f);
  message.WriteString("héllo");
  manager_->SendMessage(message);
  EXPECT_TRUE(message.IsClosed()) << "a sent buffer is closed";
  ASSERT_TRUE(StepUntil([&] { return !dispatched_.empty(); }));
  ASSERT_EQ(dispatched_[0].protocol, 2001);
  ByteBuffer& reply = *dispatched_[0].buffer;
  EXPECT_EQ(reply.ReadInt(), -7) << "handed on positioned after the protocol number";
  EXPECT_EQ(reply.ReadFloat(), 2.5f);
  EXPECT_EQ(reply.ReadString(), "héllo");
  // An empty result shows that the echo carries nothing beyond the three fields.
  EXPECT_FALSE(reply.ReadByte().has_value());
}

TEST_F(FrameworkSocketTest, AFrameSplitAcrossReadsIsDispatchedOnceComplete) {
  Connect();
  const Bytes frame = *Tarnwell::BuildFrame(Body(3001, "split"));
  // Two places to split: after the first byte, and after five bytes. The second round reuses the
  // connection, so it also shows that no leftover of the first frame remains.
  for (std::size_t cut : {std::size_t{1}, std::size_t{5}}) {
    dispatched_.clear();
    ServerSends(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut)));
    StepFrames(3);
    EXPECT_TRUE(dispatched_.empty()) << "cut at " << cut;
    ServerSends(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(cut), frame.end()));
    ASSERT_TRUE(StepUntil([&] { return dispatched_.size() == 1; })) << "cut at " << cut;
    EXPECT_EQ(dispatched_[0].protocol, 3001);
    EXPECT_EQ(dispatched_[0].buffer->ReadString(), "split");
  }
}

TEST_F(FrameworkSocketTest, TwoFramesInOneReadAreDispatchedInOrderInTheSameFrame) {
  Connect();
  Bytes both = *Tarnwell::BuildFrame(Body(4001, "one"));
  const Bytes second = *Tarnwell::BuildFrame(Body(4002, "two"));
  both.insert(both.end(), second.begin(), second.end());
  ServerSends(both);
  // One single step must deliver both frames, since ServerSends has already waited for all the
  // bytes.
  E().Step();
  ASSERT_EQ(dispatched_.size(), 2u);
  EXPECT_EQ(dispatched_[0].protocol, 4001);
  EXPECT_EQ(dispatched_[1].protocol, 4002);
}

TEST_F(FrameworkSocketTest, APeerThatClosesGivesOneDisconnect) {
  Connect();
  server_.DisconnectAll();
  ASSERT_TRUE(StepUntil([&] { return Count(Protocal::Disconnect) == 1; }));
  StepFrames(10);
  EXPECT_EQ(dispatched_.size(), 1u);
  // Unlike an echoed message, this buffer still starts with the protocol number, so the first
  // short read gives Disconnect.
  EXPECT_EQ(dispatched_[0].buffer->ReadShort(), Protocal::Disconnect);
  EXPECT_FALSE(manager_->socket().IsConnected());
  EXPECT_EQ(log_.Count("Connection was closed by the server:>bytesRead < 1 Distype:>Disconnect"), 1u);
}

TEST_F(FrameworkSocketTest, AFrameTooShortForItsProtocolNumberIsAReadError) {
  // A protocol number takes two bytes, so bodies of zero and one byte are both too short.
  for (const Bytes& body : {Bytes{}, Bytes{0x07}}) {
    // The read error of the previous round closes its connection, but the server notices a little
    // later. Connect expects a count of exactly one, so the old connection must be gone first.
    ASSERT_TRUE(StepUntil([&] { return server_.ConnectionCount() == 0; }));
    dispatched_.clear();
    Connect();
    // A good frame before the bad one is still delivered; one after it is not.
    Bytes stream = *Tarnwell::BuildFrame(Body(6001, "before"));
    const Bytes bad = *Tarnwell::BuildFrame(body);
    const Bytes after = *Tarnwell::BuildFrame(Body(6002, "after"));
    stream.insert(stream.end(), bad.begin(), bad.end());
    stream.insert(stream.end(), after.begin(), after.end());
    ServerSends(stream);
    ASSERT_TRUE(StepUntil([&] { return Count(Protocal::Exception) == 1; })) << body.size() << " body bytes";
    StepFrames(3);
    // Two events are 6001 and the Exception; 6002 was already received but is dropped with the
    // connection.
    ASSERT_EQ(dispatched_.size(), 2u) << body.size() << " body bytes";
    EXPECT_EQ(dispatched_[0].protocol, 6001);
    EXPECT_EQ(dispatched_[1].buffer->ReadShort(), Protocal::Exception);
    EXPECT_FALSE(manager_->socket().IsConnected());
    EXPECT_EQ(log_.Count("too short for its protocol number Distype:>Exception"), 1u);
    // Each round expects exactly one log line, so the first round's line must not be counted
    // again.
    log_.Clear();
  }
}

TEST_F(FrameworkSocketTest, AFailedConnectIsReportedAsAnException) {
  manager_->ConnectServer("127.0.0.1", http_test::ClosedPort());
  ASSERT_TRUE(StepUntil([&] { return Count(Protocal::Exception) == 1; }));
  StepFrames(10);
  EXPECT_EQ(dispatched_.size(), 1u);
  EXPECT_EQ(Count(Protocal::Connect), 0u);
  EXPECT_EQ(log_.Count("Distype:>Exception"), 1u);

  manager_->ConnectServer("", 0);
  // The recording was not cleared, so the second failure brings the count from 1 to 2.
  ASSERT_TRUE(StepUntil([&] { return Count(Protocal::Exception) == 2; }));
  EXPECT_EQ(log_.Count("host invalid"), 1u);
}

TEST_F(FrameworkSocketTest, SendingWhileNotConnectedOrTooLongSendsNothing) {
  ByteBuffer early;
  early.WriteShort(1);
  manager_->SendMessage(early);
  EXPECT_EQ(log_.Count("client.connected----->>false"), 1u);

  Connect();
  ByteBuffer huge;
  // At 70000 bytes the message must be refused before any of it is written. A partial write would
  // make the server read the next message's bytes as part of this one.
  huge.WriteBytes(Bytes(70000, 1));
  manager_->SendMessage(huge);
  EXPECT_EQ(log_.Count("longer than a frame can carry"), 1u);
  ByteBuffer small;
  small.WriteShort(5005);
  manager_->SendMessage(small);
  ASSERT_TRUE(StepUntil([&] { return !dispatched_.empty(); }));
  EXPECT_EQ(dispatched_[0].protocol, 5005) << "the stream is still in step after the refused message";
  EXPECT_EQ(server_.FramesEchoed(), 1u);
}

TEST_F(FrameworkSocketTest, AnOldConnectionReportsNothingOnceReplaced) {
  Connect();
  // Reconnecting closes the first connection; its read ends, but that must
  // not be reported as a disconnect of the new one.
  manager_->ConnectServer("127.0.0.1", server_.Port());
  // Connect cleared the first connection's event, so this one can come only from the replacement.
  ASSERT_TRUE(StepUntil([&] { return Count(Protocal::Connect) == 1; }));
  StepFrames(10);
  EXPECT_EQ(Count(Protocal::Exception) + Count(Protocal::Disconnect), 0u);
  manager_->socket().Close();
  StepFrames(10);
  EXPECT_EQ(Count(Protocal::Exception) + Count(Protocal::Disconnect), 0u) << "Close reports nothing";
}

}  // namespace
