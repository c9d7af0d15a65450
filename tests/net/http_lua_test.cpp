// What the scripts see of web requests, byte buffers, the framework socket's
// manager and the latency probe.

#include "net/http_lua.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_lua.h"
#include "lua/binding.h"
#include "net/http_request.h"
#include "net/http_test_support.h"
#include "net/network_manager.h"
#include "net/url_manager.h"

namespace {

// Gives each test a fresh Lua state with the engine and web bindings registered, plus a loopback
// server. Script errors are collected in errors_ through the state's error sink, which is how Run
// and Fails get at their text.
class HttpLuaTest : public http_test::WebTest {
 protected:
  void SetUp() override {
    http_test::WebTest::SetUp();
    // Read before the bindings are registered, so that TearDown puts back the port from before
    // this test's Lua state came into play.
    savedPort_ = Tarnwell::NetworkManager::ScriptPort();
    engine::RegisterEngineLua(lua_);
    Tarnwell::RegisterHttpLua(lua_);
  }
  void TearDown() override {
    server_.Stop();
    // The port is global while lua_ dies with the fixture, so a port tied to this state must not
    // stay installed.
    Tarnwell::NetworkManager::SetScriptPort(savedPort_);
  }
  // Runs a chunk that must succeed.
  void Run(const std::string& chunk) { ASSERT_TRUE(lua_.DoString(chunk)) << errors_.back(); }
  // Runs a chunk that must raise; returns the error text.
  std::string Fails(const std::string& chunk) {
    // Emptied first, so that the last entry can only come from this chunk.
    errors_.clear();
    EXPECT_FALSE(lua_.DoString(chunk)) << chunk;
    return errors_.empty() ? std::string() : errors_.back();
  }

  // Starts with one empty string, so that Run can call back() even if a chunk fails without
  // reporting an error.
  std::vector<std::string> errors_ = {""};
  // Declared after errors_ because the sink writes there: members are destroyed in reverse order,
  // so the list still exists while the state shuts down.
  lua::State lua_{{.errorSink = [this](std::string_view text) { errors_.emplace_back(text); }}};
  http_test::LoopbackServer server_;
  Tarnwell::NetworkScriptPort savedPort_;
};

TEST_F(HttpLuaTest, ByteBufferRoundTripsEveryTypeFromScripts) {
  // The values are picked to show lost width or sign. Read as signed, 200 would come back as -56
  // and 65000 as -536, and 1234567890123 does not fit in 32 bits. The byte string starts with a
  // zero byte, so its length of 3 shows that zero does not end it.
  Run(R"(
    local w = ByteBuffer.New()
    w:WriteByte(200) w:WriteShort(65000) w:WriteInt(-5) w:WriteLong(1234567890123)
    w:WriteFloat(0.5) w:WriteDouble(-2.25) w:WriteString("ünï") w:WriteBytes("\0\1\2") w:WriteBuffer("xy")
    local r = ByteBuffer(w:ToBytes())
    result = table.concat({r:ReadByte(), r:ReadShort(), r:ReadInt(), r:ReadLong(), r:ReadFloat(),
                           r:ReadDouble(), r:ReadString(), #r:ReadBytes(), r:ReadBuffer()}, ",")
  )");
  EXPECT_EQ(lua_.GetGlobal<std::string>("result"), "200,65000,-5,1234567890123,0.5,-2.25,ünï,3,xy");
}

TEST_F(HttpLuaTest, AReadPastTheEndIsALuaError) {
  const std::vector<std::string> reads = {"ReadByte",   "ReadShort",  "ReadInt",   "ReadLong",  "ReadFloat",
                                          "ReadDouble", "ReadString", "ReadBytes", "ReadBuffer"};
  for (const auto& read : reads) {
    // The buffer holds a single byte, which the first ReadByte uses up, so each tested read starts
    // exactly at the end.
    const std::string error = Fails("local b = ByteBuffer.New('\\1') b:ReadByte() b:" + read + "()");
    EXPECT_NE(error.find("past the end of the buffer"), std::string::npos) << read << ": " << error;
  }
  EXPECT_NE(Fails("local b = ByteBuffer.New() b:Close() b:WriteInt(1)").find("closed"), std::string::npos);
}

TEST_F(HttpLuaTest, ARequestFromScriptsCallsItsFunctionOnceAndReleasesIt) {
  std::string query;
  server_.Routes().Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
    query = req.get_param_value("who");
    res.set_content("hi " + query, "text/plain");
  });
  server_.Start();
  // Baseline for the leak check: the count must rise while the request holds the script function
  // and return to this number after the callback.
  const auto refsBefore = lua_.LiveFunctionRefCount();
  lua_.SetGlobal("url", server_.Url("/hello"));
  Run(R"(
    calls = 0
    local data = HttpData(url)
    data.method = "get"
    data.retryCount = 0
    data:AddGetData("who", "lua")
    HTTPRequest.New(data, function(response)
      calls = calls + 1
      text = response:GetResponseText()
      err = response:Error()
      where = response:Url()
    end):Start()
  )");
  EXPECT_GT(lua_.LiveFunctionRefCount(), refsBefore);
  ASSERT_TRUE(StepUntil([&] { return lua_.GetGlobal<int>("calls") == 1; }));
  // Extra frames give a second, unwanted call the chance to show up.
  StepFrames(10);
  EXPECT_EQ(lua_.GetGlobal<int>("calls"), 1);
  EXPECT_EQ(lua_.GetGlobal<std::string>("text"), "hi lua");
  EXPECT_EQ(lua_.GetGlobal<std::string>("where"), server_.Url("/hello"));
  EXPECT_FALSE(lua_.GetGlobal<std::string>("err").has_value()) << "nil on success";
  EXPECT_EQ(lua_.LiveFunctionRefCount(), refsBefore) << "the function is released after its one call";
}

TEST_F(HttpLuaTest, TheCreateHelperReleasesTheFunctionAfterTheOneCall) {
  server_.Routes().Get("/x", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  server_.Start();
  auto data = std::make_shared<Tarnwell::HttpData>(server_.Url("/x"));
  data->set_method("GET");
  data->set_retryCount(0);
  lua_.SetGlobal("data", data);
  // Taken before the callback function exists, so its reference counts as extra until it is
  // released.
  const auto refsBefore = lua_.LiveFunctionRefCount();
  Run("request = nil calls = 0");
  auto fn = lua_.DoString<lua::FunctionRef>("return function(r) calls = calls + 1 err = r:Error() end");
  ASSERT_TRUE(fn.has_value());
  auto request = Tarnwell::CreateLuaHTTPRequest(data, std::move(*fn));
  // The reference was moved into the request; resetting the emptied optional leaves the request as
  // the one owner.
  fn.reset();
  request->Start();
  ASSERT_TRUE(StepUntil([&] { return lua_.GetGlobal<int>("calls") == 1; }));
  EXPECT_EQ(lua_.GetGlobal<std::string>("err"), "error: StatusCode : InternalServerError");
  // The request object is still alive here, so the function is let go by the completed call and
  // not by the request's destruction.
  EXPECT_EQ(lua_.LiveFunctionRefCount(), refsBefore);
}

TEST_F(HttpLuaTest, SocketMessagesReachNetworkOnSocketAndCallMethodReachesTheModule) {
  auto* manager = E().CreateObject("NetworkManager")->AddComponent<Tarnwell::NetworkManager>();
  Run(R"(
    Network = {}
    received = {}
    function Network.OnSocket(protocol, buffer)
      received[#received + 1] = protocol .. ":" .. buffer:ReadString()
    end
    function Network.Start() started = true end
    function Network.Sum(a, b) return a + b, "two" end
  )");
  // The buffer is rebuilt from its bytes, so that OnSocket reads from the start of the data.
  Run(R"(
    local b = ByteBuffer.New()
    b:WriteString("from script")
    NetworkManager.AddEvent(7, ByteBuffer(b:ToBytes()))
  )");
  auto buffer = std::make_shared<Tarnwell::ByteBuffer>();
  buffer->WriteString("from native");
  Tarnwell::NetworkManager::AddEvent(8, buffer);
  // Both events were queued beforehand, one from a script and one from native code; a single step
  // delivers them in the order they were added.
  E().Step();
  EXPECT_EQ(lua_.DoString<std::string>("return table.concat(received, ',')"), "7:from script,8:from native");

  // Calls the script function Network.Start, which sets the flag checked next.
  manager->OnInit();
  EXPECT_EQ(lua_.GetGlobal<bool>("started"), true);
  lua_.SetGlobal("manager", engine::Handle<Tarnwell::NetworkManager>(manager));
  // Sum returns two values and both must come back to the caller. Run also demands that calling
  // the undefined Nope raises no error.
  Run("sum, second = manager:CallMethod('Sum', 2, 3) missing = manager:CallMethod('Nope')");
  EXPECT_EQ(lua_.GetGlobal<int>("sum"), 5);
  EXPECT_EQ(lua_.GetGlobal<std::string>("second"), "two");
}

TEST_F(HttpLuaTest, UrlManagerAndPingMgrAreReachable) {
  auto* urls = E().CreateObject("Url")->AddComponent<Tarnwell::UrlManager>();
  lua_.SetGlobal("urls", engine::Handle<Tarnwell::UrlManager>(urls));
  Run(R"(
    urls:ParseServerJson({updateUrl = "http://127.0.0.1/u/", notice = "1", code = 0})
    update = urls:GetUpdateUrl(false)
    shown = urls:GetIsShowUpdateView("notice")
    never = urls:GetIsShowUpdateView()
    key = urls:GetGameKey()
  )");
  EXPECT_EQ(lua_.GetGlobal<std::string>("update"), "http://127.0.0.1/u/");
  // The field notice was parsed as "1", which counts as shown; asking without a field name gives
  // false.
  EXPECT_EQ(lua_.GetGlobal<bool>("shown"), true);
  EXPECT_EQ(lua_.GetGlobal<bool>("never"), false);
  // The parsed table has no game key, so the default from a fresh ServerConfig remains.
  EXPECT_EQ(lua_.GetGlobal<std::string>("key"), Tarnwell::ServerConfig{}.gameKey);

  lua_.SetGlobal("closed", "127.0.0.1:" + std::to_string(http_test::ClosedPort()));
  Run(R"(
    local ping = PingMgr.Instance
    ping.MaxPingCount = 777
    ping:SendGamePing(closed, function(ms) pinged = ms end)
  )");
  // The global is nil until the callback runs, so having a value is the sign that it was called.
  ASSERT_TRUE(StepUntil([&] { return lua_.GetGlobal<int>("pinged").has_value(); }));
  // Nothing listens on the port, so the result is the configured MaxPingCount, here 777, and not a
  // measured time.
  EXPECT_EQ(lua_.GetGlobal<int>("pinged"), 777);
}

}  // namespace
