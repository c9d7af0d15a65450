#include "net/mina_client.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devtools/game_server.h"
#include "net/mina_client_cache.h"
#include "net_test_support.h"

namespace {

using Json = nlohmann::ordered_json;
using Mina::MakeArgList;
using Mina::MinaClient;
using net_test::PumpUntil;
using net_test::ServerEvent;

// These two log texts tell apart connection losses that look the same as events: a failed read or
// decode, and a peer that closes in the middle of a frame.
const char* const READ_ERROR = "=====--------- OnRead 断开连接 Error ";
const char* const PEER_CLOSED = "====----MinaClient: 包尺寸有问题,断线处理";

// A real game server on loopback, one client, and what reached the bus.
class ClientWithServer : public ::testing::Test {
 protected:
  // The expected cache indexes start from 1, which holds only when the cache was reset before the
  // first request.
  void SetUp() override {
    Mina::Event::clear();
    Mina::MinaClientCache::ResetForTesting();
    server.Start();
    client = MinaClient::Create();
    events = std::make_unique<net_test::ClientEvents>();
  }

  // MinaClient::Create throws while another client exists, so a client left behind here would make
  // the next SetUp fail.
  void TearDown() override {
    client->destroy();
    client.reset();
    events.reset();
    server.Stop();
    Mina::Event::clear();
    Mina::MinaClientCache::ResetForTesting();
  }

  // Waits for one status more than there was before the call, so a reconnecting test does not take
  // the status of an earlier connection for the new one. A failed ASSERT leaves only this helper;
  // the calling test runs on.
  void Connect() {
    const std::size_t before = events->statuses.size();
    client->ConnectServer("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { return events->statuses.size() > before; }));
    ASSERT_TRUE(events->statuses.back());
  }

  // Sends one request for which the server has `replies`; waits for `count` events.
  std::vector<ServerEvent> Exchange(const Json& replies, std::size_t count, std::int32_t eventId = 1001) {
    server.SetReplies(Json{{"replies", {{std::to_string(eventId), replies}}}});
    // Leftover events would count towards `count` and end the wait too early.
    events->events.clear();
    client->SendClientCall(0, eventId, MakeArgList());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    // On a timeout the caller gets the events that did arrive.
    EXPECT_TRUE(PumpUntil([&] { return events->events.size() >= count; }));
    return events->events;
  }

  // Gives a null JSON value when the server has read nothing, so a comparison fails instead of
  // reading past an empty list.
  Json LastRequest() {
    const auto received = server.Received();
    return received.empty() ? Json() : received.back();
  }

  Tarnwell::devtools::GameServer server;
  std::shared_ptr<MinaClient> client;
  std::unique_ptr<net_test::ClientEvents> events;
  net_test::LogLines log;
};

TEST_F(ClientWithServer, OnlyOneClientAtATime) {
  EXPECT_EQ(MinaClient::app(), client.get());
  // Caught by hand because the text is compared too; EXPECT_THROW alone would look only at the
  // type.
  try {
    MinaClient::Create();
    FAIL() << "a second client was created";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Only one instance of MinaClient!");
  }
}

TEST_F(ClientWithServer, RequestEncoding) {
  Connect();
  server.SetReplies(Json::object());
  const auto list =
      net_test::ArrayTable({1.5, std::string("s"), std::monostate{}, net_test::MapTable({{std::string("x"), 2.5}})});
  struct Case {
    const char* name;
    std::int32_t index;
    std::int32_t eventId;
    Mina::ArgListPtr arguments;
    std::string expected;  // the request as the server read it
  };
  const std::vector<Case> cases = {
      {"halfway values go to the even neighbour", 0, 2000,
       MakeArgList(std::string("a"), 1.5, std::string("b"), 2.5, std::string("c"), -0.5),
       R"({"e":2000,"c":1,"k":1,"p":{"a":2,"b":2,"c":0}})"},
      {"strings, integers and tables", 0, 2000,
       MakeArgList(std::string("name"), std::string("é"), std::string("n"), std::int32_t{7}, std::string("list"), list),
       R"({"e":2000,"c":2,"k":2,"p":{"name":"é","n":7,"list":[2,"s",{"x":2}]}})"},
      {"no arguments, no \"p\"; never-cached id sends index 0", 0, 9998, MakeArgList(), R"({"e":9998,"c":3,"k":0})"},
      {"an index given by the caller is sent as it is", 42, 2000, nullptr, R"({"e":2000,"c":4,"k":42})"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    client->SendClientCall(cases[i].index, cases[i].eventId, cases[i].arguments);
    ASSERT_TRUE(server.WaitForReceived(i + 1, net_test::NETWORK_WAIT));
    EXPECT_EQ(LastRequest().dump(), cases[i].expected);
  }
}

// Five calls are refused in two ways: an odd argument count, a nil value and a boolean return
// without sending, while a key that is no string and a number out of range throw. The valid call
// after them still gets "c":1 and "k":1, which shows that none of the five used up a number.
TEST_F(ClientWithServer, RefusedRequestsSendNothingAndTakeNoCallNumber) {
  Connect();
  server.SetReplies(Json::object());
  client->SendClientCall(0, 1001, MakeArgList(std::string("odd")));
  client->SendClientCall(0, 1001, MakeArgList(std::string("a"), 1.0, std::string("b"), std::monostate{}));
  client->SendClientCall(0, 1001, MakeArgList(std::string("flag"), true));
  EXPECT_THROW(client->SendClientCall(0, 1001, MakeArgList(1.0, 2.0)), std::invalid_argument);
  // 3e9 lies above the largest 32-bit signed integer, 2147483647.
  EXPECT_THROW(client->SendClientCall(0, 1001, MakeArgList(std::string("big"), 3e9)), std::out_of_range);
  EXPECT_EQ(log.Count("1001 param is null : 2"), 1u);
  EXPECT_EQ(log.Count("=====----不支持的数据对象类型 boolean"), 1u);
  client->SendClientCall(0, 1001, MakeArgList());
  // One connection keeps its order, so a refused request that had been sent would be read ahead of
  // this one and upset the count or the text.
  ASSERT_TRUE(server.WaitForReceived(1, net_test::NETWORK_WAIT));
  EXPECT_EQ(server.Received().size(), 1u);
  EXPECT_EQ(LastRequest().dump(), R"({"e":1001,"c":1,"k":1})");
}

TEST_F(ClientWithServer, ReplyFraming) {
  Connect();
  const Json padded = {{"p", {{"a", 1}}}, {"padNul", 5}};
  Json paddedGzip = padded;
  paddedGzip["gzip"] = true;
  struct Case {
    const char* name;
    Json replies;
    std::vector<ServerEvent> expected;
  };
  // Each request takes the next cache index, which the replies carry back.
  const std::vector<Case> cases = {
      {"two frames in one write",
       Json::array({{{"p", {{"n", 1}}}}, {{"e", 7}, {"r", 3}, {"p", {{"n", 2}}}}}),
       {{1, 1001, 0, R"({"n":1})"}, {1, 7, 3, R"({"n":2})"}}},
      {"one frame written byte by byte",
       Json::array({{{"p", {{"s", "split"}}}, {"split", 1}}}),
       {{2, 1001, 0, R"({"s":"split"})"}}},
      {"gzip body; the reserved byte is ignored",
       Json::array({{{"p", {{"z", "zip"}}}, {"gzip", true}, {"reserved", 9}}}),
       {{3, 1001, 0, R"({"z":"zip"})"}}},
      {"trailing NUL bytes", Json::array({padded}), {{4, 1001, 0, R"({"a":1})"}}},
      {"NUL bytes inside a gzip body", Json::array({paddedGzip}), {{5, 1001, 0, R"({"a":1})"}}},
      {"no \"p\" is a nil payload, \"id\" as text", Json::array({{{"id", "123456789012"}}}), {{6, 1001, 0, "null"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exchange(c.replies, c.expected.size()), c.expected);
  }
  EXPECT_EQ(events->Disconnects(), 0u);
  EXPECT_EQ(client->TcpIndex(), 6);
}

// Each case breaks a fresh connection of the same client and expects one disconnect event; the log
// line tells the causes apart. Connecting again at the top of the loop also proves that the
// previous failure left the client usable.
TEST_F(ClientWithServer, BadInputDisconnectsOnceAndTheClientCanConnectAgain) {
  struct Case {
    const char* name;
    Json replies;
    const char* errorLine;
  };
  // The empty body needs a frame behind it, because the splitter handles an empty body only when a
  // further byte has arrived. The mid-frame case announces 100 bytes and sends 2 before the server
  // disconnects, so the frame stays incomplete.
  const std::vector<Case> cases = {
      {"malformed JSON", Json::array({{{"body", "{\"e\":1,"}}}), READ_ERROR},
      {"not an object", Json::array({{{"body", "[1,2]"}}}), READ_ERROR},
      {"missing \"e\"", Json::array({{{"omit", {"e"}}}}), READ_ERROR},
      {"missing \"r\"", Json::array({{{"omit", {"r"}}}}), READ_ERROR},
      {"missing \"k\"", Json::array({{{"omit", {"k"}}}}), READ_ERROR},
      {"\"id\" not a number", Json::array({{{"id", "12x"}}}), READ_ERROR},
      {"bad gzip data", Json::array({{{"body", "not gzip at all"}, {"flag", 1}}}), READ_ERROR},
      {"a negative length", Json::array({{{"body", "{}"}, {"length", -5}}}), READ_ERROR},
      {"a length beyond the maximum", Json::array({{{"body", "{}"}, {"length", 1 << 30}}}), READ_ERROR},
      {"an empty body followed by a frame", Json::array({{{"body", ""}}, {{"p", 1}}}), READ_ERROR},
      {"a peer that closes mid-frame", Json::array({{{"body", "{}"}, {"length", 100}}, {{"disconnect", true}}}),
       PEER_CLOSED},
      {"a peer that resets", Json::array({{{"reset", true}}}), READ_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    // Cleared after connecting, so that the count below covers this case alone.
    log.Clear();
    const auto received = Exchange(c.replies, 1);
    ASSERT_EQ(received.size(), 1u);
    // A lost connection is delivered like a server message: index 0, event id -1, return code 1
    // and an empty object.
    EXPECT_EQ(received[0], (ServerEvent{0, -1, 1, "{}"}));
    EXPECT_EQ(log.Count(c.errorLine), 1u);
    EXPECT_FALSE(client->IsConnecting());
  }
  Connect();
  EXPECT_EQ(Exchange(Json::array({{{"p", 2}}}), 1).back().payload, "2");
}

TEST_F(ClientWithServer, ConnectionFailuresReportFalse) {
  Tarnwell::devtools::GameServer closed;
  const int refusedPort = closed.Start();
  closed.Stop();
  client->ConnectServer("127.0.0.1", refusedPort);
  ASSERT_TRUE(PumpUntil([&] { return events->statuses.size() == 1; }));
  EXPECT_FALSE(events->statuses[0]);
  client->ConnectServer("127.0.0.1", 70000);
  ASSERT_TRUE(PumpUntil([&] { return events->statuses.size() == 2; }));
  EXPECT_FALSE(events->statuses[1]);
  EXPECT_FALSE(client->IsConnecting());
  EXPECT_TRUE(events->events.empty());
}

// Of the three calls only the middle one finds a connection, so a single event is expected.
TEST_F(ClientWithServer, DisconnectIsReportedOnlyWhenConnected) {
  client->OnDisconnected("not connected");
  Connect();
  client->OnDisconnected("by the scripts");
  client->OnDisconnected("again");
  // Reported synchronously, so one pass delivers everything there is.
  Mina::Event::processOutEvents();
  EXPECT_EQ(events->events, (std::vector<ServerEvent>{{0, -1, 1, "{}"}}));
}

TEST_F(ClientWithServer, ReconnectingDropsTheOldConnectionsQueuedEvents) {
  server.SetReplies(Json{{"onConnect", Json::array({{{"e", 5}, {"k", 77}}, {{"e", 6}, {"k", 78}}})}});
  // The Connect helper would pump the bus and deliver the very events that must stay queued here.
  client->ConnectServer("127.0.0.1", server.Port());
  // The old connection's status and messages reach the bus but are not handled.
  ASSERT_TRUE(net_test::WaitUntil([&] { return client->TcpIndex() == 78; }));
  // Without this the new connection would be greeted with events 5 and 6 too, and the empty list
  // below could not tell old from new.
  server.SetReplies(Json::object());
  Connect();
  Mina::Event::processOutEvents();
  // Two connections succeeded but one status arrives: that of the first was still queued when the
  // second began.
  EXPECT_EQ(events->statuses, std::vector<bool>{true});
  EXPECT_TRUE(events->events.empty());
  EXPECT_TRUE(server.WaitForOpenConnections(1, net_test::NETWORK_WAIT));
  // The call counter survives the reconnection.
  client->SendClientCall(0, 9998, MakeArgList());
  client->ConnectServer("127.0.0.1", server.Port());
  ASSERT_TRUE(PumpUntil([&] { return events->statuses.size() == 2; }));
  client->SendClientCall(0, 9998, MakeArgList());
  ASSERT_TRUE(server.WaitForReceived(2, net_test::NETWORK_WAIT));
  // The second request went over a new connection and still carries 2, not 1.
  EXPECT_EQ(LastRequest().value("c", 0), 2);
}

// Event 1001 is stored with 1, then again with 3. The later arguments replace the earlier ones but
// keep the place, so 1001 goes out with 3 ahead of 1002.
TEST_F(ClientWithServer, OfflineRequestsAreSentOncePerEventIdInFirstStoredOrder) {
  client->SendClientCall(0, 1001, MakeArgList(std::string("v"), 1.0));
  client->SendClientCall(0, 1002, MakeArgList(std::string("v"), 2.0));
  client->SendClientCall(0, 1001, MakeArgList(std::string("v"), 3.0));
  client->SendClientCall(0, 15, MakeArgList());  // never stored offline
  ASSERT_EQ(client->OfflineRequests().size(), 2u);
  client->SendRequestToCache();  // not connected: kept
  ASSERT_EQ(client->OfflineRequests().size(), 2u);
  Connect();
  server.SetReplies(Json::object());
  client->SendRequestToCache();
  ASSERT_TRUE(server.WaitForReceived(2, net_test::NETWORK_WAIT));
  const auto received = server.Received();
  EXPECT_EQ(received[0].dump(), R"({"e":1001,"c":1,"k":1,"p":{"v":3}})");
  EXPECT_EQ(received[1].dump(), R"({"e":1002,"c":2,"k":2,"p":{"v":2}})");
  EXPECT_TRUE(client->OfflineRequests().empty());
}

TEST_F(ClientWithServer, DuplicateRepliesAreDroppedOnceHandledAndLoadingRequestsAreResent) {
  // Declares 1001 as a loading event completed by a reply with its own id; without this its
  // requests would not be cached and its replies not filtered.
  client->SendClientCallReConnect(*net_test::MapTable({{1001.0, net_test::ArrayTable({0.0})}}));
  Connect();
  const Json reply = Json::array({{{"id", 500}, {"p", "first"}}});
  const auto first = Exchange(reply, 1);
  ASSERT_EQ(first.size(), 1u);
  // The pushed copies must repeat this index, since a reply counts as a duplicate only when event
  // id, index and reply id all match.
  const std::int32_t index = first[0].index;
  EXPECT_GT(index, 0);
  // Not yet handled by the scripts: the same reply is delivered again.
  server.Push(Json::array({{{"e", 1001}, {"k", index}, {"id", 500}, {"p", "again"}}}));
  ASSERT_TRUE(PumpUntil([&] { return events->events.size() == 2; }));
  EXPECT_TRUE(client->CheckCIsBack(1001));
  // Takes the request out of the cache and marks its reply as handled; from here on an identical
  // reply is dropped.
  EXPECT_EQ(client->RemoveLoadingIndex(index, 1001), 1001);
  // Handled: a third copy is dropped; the marker behind it arrives.
  server.Push(Json::array({{{"e", 1001}, {"k", index}, {"id", 500}, {"p", "third"}}, {{"e", 3}, {"p", "marker"}}}));
  ASSERT_TRUE(PumpUntil([&] { return events->events.size() == 3; }));
  EXPECT_EQ(events->events.back().payload, "\"marker\"");

  // Two cached loading requests are both resent with their own indexes.
  server.SetReplies(Json::object());
  const std::size_t before = server.Received().size();
  client->SendClientCall(0, 1001, MakeArgList(std::string("n"), 1.0));
  client->SendClientCall(0, 1001, MakeArgList(std::string("n"), 2.0));
  ASSERT_TRUE(server.WaitForReceived(before + 2, net_test::NETWORK_WAIT));
  Connect();
  // False means cached requests were found and sent again; 4242 has none and gives true.
  EXPECT_FALSE(client->SendClientCallLose(1001));
  EXPECT_TRUE(client->SendClientCallLose(4242));
  ASSERT_TRUE(server.WaitForReceived(before + 4, net_test::NETWORK_WAIT));
  const auto received = server.Received();
  EXPECT_EQ(received[before + 2].value("k", 0), received[before].value("k", 0));
  EXPECT_EQ(received[before + 3].value("k", 0), received[before + 1].value("k", 0));
  // A missing "k" reads as 0 on both sides and would satisfy the two comparisons above; different
  // indexes rule that out.
  EXPECT_NE(received[before + 2].value("k", 0), received[before + 3].value("k", 0));
}

TEST_F(ClientWithServer, AWriteThatMakesNoProgressForTheWriteWaitDisconnects) {
  // A peer that accepts and never reads, so the socket buffers fill up.
  asio::io_context io;
  asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  asio::ip::tcp::socket peer(io);
  std::thread acceptor([&] { silent.accept(peer); });
  const auto writer = MinaClient::CreateOwned({.writeWait = std::chrono::milliseconds(200)});
  writer->ConnectServer("127.0.0.1", silent.local_endpoint().port());
  ASSERT_TRUE(PumpUntil([&] { return !events->statuses.empty(); }));
  acceptor.join();
  ASSERT_TRUE(events->statuses[0]);
  const std::string huge(32u << 20, 'x');
  writer->SendClientCall(0, 9998, MakeArgList(std::string("blob"), huge));
  writer->SendClientCall(0, 9998, MakeArgList(std::string("small"), 1));  // waits behind the first
  EXPECT_EQ(log.Count("BeginWrite Exception"), 0u) << "a send only queues its frame";

  // The caller's clock decides; 50 ms a check, as frames would.
  double now = 0;
  ASSERT_TRUE(PumpUntil([&] {
    writer->CheckWriteProgress(now += 0.05);
    return !events->events.empty();
  }));
  EXPECT_EQ(events->events[0], (ServerEvent{0, -1, 1, "{}"}));
  EXPECT_EQ(log.Count("====------MinaClient  BeginWrite Exception >>>The write made no progress for 200 ms"), 1u);
  EXPECT_FALSE(writer->IsConnecting());
  writer->CheckWriteProgress(now += 1);
  Mina::Event::processOutEvents();
  EXPECT_EQ(events->events.size(), 1u) << "one disconnect";
  writer->destroy();
}

TEST_F(ClientWithServer, AClientOwnedBesideAppKeepsItsOwnLimitsAndLeavesAppAlone) {
  MinaClient::netDatas = {Json(1)};
  const auto owned = MinaClient::CreateOwned({.maxBodyBytes = 64});
  EXPECT_EQ(MinaClient::app(), client.get()) << "an owned client is neither refused nor made app";
  EXPECT_EQ(MinaClient::netDatas.size(), 1u) << "the scripts' list is app's";

  // A 100-byte body is over the owned client's limit, not over app's.
  const Json bigReply = Json::array({{{"p", std::string(100, 'x')}}});
  server.SetReplies(Json{{"replies", {{"1001", bigReply}}}});
  owned->ConnectServer("127.0.0.1", server.Port());
  ASSERT_TRUE(PumpUntil([&] { return events->statuses.size() == 1; }));
  ASSERT_TRUE(events->statuses[0]);
  owned->SendClientCall(0, 1001, MakeArgList());
  ASSERT_TRUE(PumpUntil([&] { return !events->events.empty(); }));
  EXPECT_EQ(events->events[0], (ServerEvent{0, -1, 1, "{}"}));
  EXPECT_EQ(log.Count(READ_ERROR), 1u);
  owned->destroy();
  EXPECT_EQ(MinaClient::app(), client.get());

  Connect();
  const auto received = Exchange(bigReply, 1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].eventId, 1001);
}

}  // namespace
