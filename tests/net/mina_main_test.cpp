#include "net/mina_main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "devtools/game_server.h"
#include "engine/engine.h"
#include "engine/engine_lua.h"
#include "lua/binding.h"
#include "net/event_manager.h"
#include "net/mina_client.h"
#include "net/mina_client_cache.h"
#include "net/net_lua.h"
#include "net_test_support.h"
#include "support/temp_folder.h"

namespace {

using Json = nlohmann::ordered_json;
using Mina::clientMinaApp;
using Mina::MinaClient;
using net_test::ServerEvent;

using TempRoot = testsupport::TempFolder;

// An engine with the network host component on its own object, a real game
// server, and what reached the bridge's callbacks.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    Mina::Event::clear();
    Mina::MinaClientCache::ResetForTesting();
    server.Start();
    engine = std::make_unique<engine::Engine>(engine::EngineOptions{.root = root.Path()});
    host = engine->CreateObject("MinaHost");
    app = host->AddComponent<clientMinaApp>();
    // After this frame the component has started and can react to events that the test fires.
    engine->Step();
  }

  void TearDown() override {
    engine.reset();  // destroys the component, and the client with it
    // A client that outlived the component would make the next creation throw.
    if (MinaClient* client = MinaClient::app()) client->destroy();
    server.Stop();
    Mina::Event::clear();
    Mina::MinaClientCache::ResetForTesting();
  }

  // Steps frames until `done`, waiting for the real network in between.
  bool StepUntil(const std::function<bool()>& done) {
    // Steps before asking, because the callbacks that fill the recorded lists run inside the step.
    return net_test::WaitUntil([&] {
      engine->Step();
      return done();
    });
  }

  // Not part of SetUp, since some tests need the bridge without callbacks or with their own. A
  // null payload pointer is recorded as "null", the same text as a JSON null.
  void RecordCallbacks() {
    app->SetNetPacketCall([this](std::int32_t index, std::int32_t id, std::int32_t ret, const Mina::JsonPtr& result) {
      packets.push_back(ServerEvent{index, id, ret, result ? result->dump() : "null"});
      callbackThreads.push_back(std::this_thread::get_id());
    });
    app->SetConnectStateCall([this](bool success) { statuses.push_back(success); });
  }

  // Call RecordCallbacks first: the wait below watches `statuses`, which only the recorded
  // callback fills.
  void CreateClientAndConnect() {
    Mina::Event::fireIn("onResourceInitFinish");
    engine->Step();
    ASSERT_NE(MinaClient::app(), nullptr);
    MinaClient::app()->ConnectServer("127.0.0.1", server.Port());
    ASSERT_TRUE(StepUntil([&] { return !statuses.empty(); }));
    ASSERT_TRUE(statuses[0]);
  }

  net_test::LogLines log;
  TempRoot root;
  Tarnwell::devtools::GameServer server;
  std::unique_ptr<engine::Engine> engine;
  // Both raw pointers belong to the engine and dangle once the host is destroyed or the engine is
  // reset.
  engine::Object* host = nullptr;
  clientMinaApp* app = nullptr;
  std::vector<ServerEvent> packets;
  std::vector<std::thread::id> callbackThreads;
  std::vector<bool> statuses;
};

TEST_F(Bridge, ServerMessagesReachTheCallbacksOnTheMainThread) {
  EXPECT_EQ(log.Count("===--- 222 clientapp::start()"), 1u);
  EXPECT_TRUE(host->SurvivesSceneLoads());
  RecordCallbacks();
  std::vector<std::int32_t> managerSeen;
  const auto listener = Mina::MakeEventDelegate<Mina::NetMessageEvent>(
      [&](Mina::NetMessageEvent& e) { managerSeen.push_back(e.m_Retcode); });
  Mina::EventManager::Instance().AddListener(1001, listener);

  EXPECT_EQ(MinaClient::app(), nullptr);  // created only when resources are ready
  CreateClientAndConnect();
  EXPECT_EQ(log.Count("===--- clientMinaApp onConnectStatus True"), 1u);

  server.SetReplies(Json{{"replies",
                          {{"2000",
                            {{{"e", 9998}, {"r", 1}, {"p", {{"1001", {{"x", 1}}}, {"1002", {{"y", 2}}}}}},
                             {{"e", 9998}, {"r", 0}, {"p", {{"z", 3}}}}}}}}});
  MinaClient::app()->SendClientCall(0, 2000, Mina::MakeArgList());
  ASSERT_TRUE(StepUntil([&] { return packets.size() >= 3; }));
  EXPECT_EQ(packets, (std::vector<ServerEvent>{{1, 1001, 1, R"({"x":1})"},
                                               {1, 1002, 1, R"({"y":2})"},
                                               {1, 9998, 0, R"({"z":3})"}}));
  EXPECT_EQ(callbackThreads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
  EXPECT_EQ(managerSeen, std::vector<std::int32_t>{1});
  Mina::EventManager::Instance().RemoveListener(1001, listener);
}

// The second event tries to create another client, which throws; the bus logs the exception under
// the event's name and the first client stays in place.
TEST_F(Bridge, ASecondResourceReadyKeepsTheFirstClient) {
  Mina::Event::fireIn("onResourceInitFinish");
  engine->Step();
  MinaClient* first = MinaClient::app();
  ASSERT_NE(first, nullptr);
  Mina::Event::fireIn("onResourceInitFinish");
  engine->Step();
  EXPECT_EQ(MinaClient::app(), first);
  EXPECT_EQ(log.Count("Event::processInEvents: event=onResourceInitFinish\nOnly one instance of MinaClient!"), 1u);
}

TEST_F(Bridge, BatchMembersThatAreNotEventIdsAreSkipped) {
  RecordCallbacks();
  const auto batch = std::make_shared<const Json>(Json{{"1001", 1}, {"oops", 2}, {"1002", 3}});
  // Called directly, without network or bus. Both valid members inherit index 4 and return code 1,
  // and the bad one between them does not stop the rest.
  app->onEventBackFromServer(4, 9998, 1, batch);
  EXPECT_EQ(packets, (std::vector<ServerEvent>{{4, 1001, 1, "1"}, {4, 1002, 1, "3"}}));
  EXPECT_EQ(log.Count("batch member \"oops\" is not an event id"), 1u);
}

TEST_F(Bridge, WithoutACallbackMessagesStillReachTheEventManager) {
  int seen = 0;
  const auto listener = Mina::MakeEventDelegate<Mina::NetMessageEvent>([&](Mina::NetMessageEvent&) { ++seen; });
  Mina::EventManager::Instance().AddListener(-1, listener);
  // Only queued here; the step below delivers it.
  Mina::Event::fireOut("onEventBackFromServer",
                       Mina::MakeEventArgs(0, -1, 1, std::make_shared<const Json>(Json::object())));
  engine->Step();
  EXPECT_EQ(seen, 1);
  Mina::EventManager::Instance().RemoveListener(-1, listener);
}

TEST_F(Bridge, CallbacksAreReleasedWhenReplacedAndMayRemoveThemselves) {
  auto firstToken = std::make_shared<int>(1);
  app->SetConnectStateCall([firstToken](bool) {});
  // One reference is held here and one by the function stored in the bridge; falling back to 1
  // later shows that the replaced function was destroyed.
  EXPECT_EQ(firstToken.use_count(), 2);
  int secondCalls = 0;
  app->SetConnectStateCall([this, &secondCalls](bool) {
    ++secondCalls;
    // Clears the slot of the very function that is running. Its captures must live until it
    // returns, so the bridge cannot run it from the slot alone.
    app->RemoveConnectStateCall();  // while it runs
  });
  EXPECT_EQ(firstToken.use_count(), 1);
  app->onConnectStatus(true);
  app->onConnectStatus(true);
  EXPECT_EQ(secondCalls, 1);
  EXPECT_FALSE(app->HasConnectStateCall());
}

TEST_F(Bridge, DestroyingTheHostDestroysTheClientAndLeavesTheBus) {
  RecordCallbacks();
  CreateClientAndConnect();
  host->Destroy();
  // The destruction takes effect in this frame; `host` and `app` must not be used after it.
  engine->Step();
  EXPECT_EQ(MinaClient::app(), nullptr);
  EXPECT_EQ(log.Count("clientapp::OnDestroy(): begin"), 1u);
  EXPECT_EQ(log.Count("clientapp::OnDestroy(): end"), 1u);
  // The component is gone; its registrations went with it, so this calls nothing.
  Mina::Event::fireOut("onConnectStatus", Mina::MakeEventArgs(true));
  Mina::Event::processOutEvents();
  EXPECT_EQ(statuses.size(), 1u);
}

// Connects by hand, because the shared helper would reach the game server, which does read. The
// write wait is left at its default of 5000 ms.
TEST_F(Bridge, AScriptWritingToAPeerThatDoesNotReadKeepsFramesRunningUntilTheWriteWaitEnds) {
  // A peer that accepts and never reads, so the socket buffers fill up.
  asio::io_context io;
  asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  asio::ip::tcp::socket peer(io);
  std::thread acceptor([&] { silent.accept(peer); });
  RecordCallbacks();
  Mina::Event::fireIn("onResourceInitFinish");
  engine->Step();
  ASSERT_NE(MinaClient::app(), nullptr);
  MinaClient::app()->ConnectServer("127.0.0.1", silent.local_endpoint().port());
  ASSERT_TRUE(StepUntil([&] { return !statuses.empty(); }));
  acceptor.join();
  ASSERT_TRUE(statuses[0]);

  lua::State state;
  engine::RegisterEngineLua(state);
  Mina::RegisterNetLua(state);
  ASSERT_TRUE(state.DoString("MinaClient.app:SendClientCall(0, 9998, 'blob', string.rep('x', 32 * 1024 * 1024))"));
  EXPECT_EQ(log.Count("BeginWrite Exception"), 0u) << "the send only queues its frame";
  // Taken right after the send, so the differences below cover only the time spent waiting.
  const double sentAt = engine->GetTime().RealtimeSinceStartupExact();
  const auto framesAtSend = engine->GetTime().FrameCount();

  // Frames go on at 1/60 s of virtual time each; the write wait is measured on that clock.
  ASSERT_TRUE(StepUntil([&] { return !packets.empty(); }));
  EXPECT_GE(engine->GetTime().RealtimeSinceStartupExact() - sentAt, 5.0);
  // 5 s at 1/60 s a frame are 300 frames; had the send blocked the main thread, no frames would
  // have passed meanwhile.
  EXPECT_GE(engine->GetTime().FrameCount() - framesAtSend, 300);
  EXPECT_EQ(packets[0], (ServerEvent{0, -1, 1, "{}"}));
  EXPECT_EQ(log.Count("====------MinaClient  BeginWrite Exception >>>The write made no progress for 5000 ms"), 1u);
  EXPECT_FALSE(MinaClient::app()->IsConnecting());
}

TEST_F(Bridge, ScriptsDriveTheClientAndGetTheirCallbacks) {
  // Declared before the Lua state, whose error sink refers to it and so must not outlive it.
  std::vector<std::string> scriptErrors;
  lua::State state({.errorSink = [&](std::string_view text) { scriptErrors.emplace_back(text); }});
  engine::RegisterEngineLua(state);
  Mina::RegisterNetLua(state);
  state.SetGlobal("bridge", engine::Handle<clientMinaApp>(app));
  state.SetGlobal("port", server.Port());
  // The echo reply returns the request's own arguments as payload, so the scripts see their
  // numbers as they were encoded.
  server.SetReplies(Json{{"replies", {{"1001", {{{"echo", true}}}}}}});

  Mina::Event::fireIn("onResourceInitFinish");
  engine->Step();
  // The global `connected` stays unset until the status callback runs, hence the value_or in the
  // wait below.
  ASSERT_TRUE(state.DoString(R"(
    packets = {}
    bridge:SetNetPacketCall(function(index, id, ret, result)
      packets[#packets + 1] = string.format("%d/%d/%d/%s", index, id, ret, result and tostring(result.v) or "nil")
    end)
    bridge:SetConnectStateCall(function(ok) connected = ok end)
    bridge:SetWindEventCall(function(id, ...) wind = id .. ":" .. table.concat({...}, ",") end)
    bridge:onWindEventToLua("w", {"a", 1, "b"})
    MinaClient.app:ConnectServer("127.0.0.1", port)
  )"));
  // The number between the two strings is not passed on to the script.
  EXPECT_EQ(state.GetGlobal<std::string>("wind"), "w:a,b");
  ASSERT_TRUE(StepUntil([&] { return state.GetGlobal<bool>("connected").value_or(false); }));

  // Arguments may be given one by one or as a single table. Halves go to the even neighbour, so
  // 2.5 comes back as 2 and 3.5 as 4.
  ASSERT_TRUE(state.DoString(R"(
    MinaClient.app:SendClientCall(0, 1001, "v", 2.5)
    MinaClient.app:SendClientCall(0, 1001, {"v", 3.5})
  )"));
  ASSERT_TRUE(StepUntil([&] { return state.DoString<int>("return #packets").value_or(0) == 2; }));
  EXPECT_EQ(state.DoString<std::string>("return packets[1] .. ' ' .. packets[2]"), "1/1001/0/2 2/1001/0/4");
  EXPECT_EQ(state.DoString<std::string>("return MinaClient.AnalyzeTableToJson({a = 1.5}).a .. ''"), "2");

  // A failing script callback is logged and the bus goes on.
  ASSERT_TRUE(state.DoString(R"(bridge:SetNetPacketCall(function() error("boom") end))"));
  // Both events are delivered in one step: the first callback fails, and `connected` turning false
  // shows that the second still ran.
  Mina::Event::fireOut("onEventBackFromServer", Mina::MakeEventArgs(0, 5, 0, Mina::JsonPtr()));
  Mina::Event::fireOut("onConnectStatus", Mina::MakeEventArgs(false));
  engine->Step();
  EXPECT_EQ(log.Count("Event::processOutEvents: event=onEventBackFromServer"), 1u);
  EXPECT_EQ(state.GetGlobal<bool>("connected"), false);
  ASSERT_EQ(scriptErrors.size(), 1u);
  EXPECT_NE(scriptErrors[0].find("boom"), std::string::npos);

  // Replacing a function releases the one held before.
  const auto held = state.LiveFunctionRefCount();
  ASSERT_TRUE(state.DoString("bridge:SetNetPacketCall(function() end)"));
  EXPECT_EQ(state.LiveFunctionRefCount(), held);
  ASSERT_TRUE(state.DoString("bridge:RemoveNetPacketCall()"));
  EXPECT_EQ(state.LiveFunctionRefCount(), held - 1);
}

}  // namespace
