// `tarnwell run` on the demo package with a script that talks to the
// development game server: it connects, sends one request, receives the reply
// in its registered callback, logs it and ends the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"
#include "devtools/game_server.h"
#include "engine/log.h"
#include "support/log_recorder.h"

namespace {

namespace fs = std::filesystem;

// The socket client appears when the bus delivers "onResourceInitFinish",
// which may be a frame after the scripts start, so the script connects from
// `LateUpdate` once it is there.
constexpr const char* kGameServerScript = R"(
GlobalFunc = {}
local connecting = false
function LateUpdate()
  if connecting or MinaClient.app == nil then return end
  connecting = true
  local bridge = Object.Find("MinaMain"):GetComponent("clientMinaApp")
  bridge:SetNetPacketCall(function(index, id, ret, result)
    Util.Log("reply " .. id .. " ret " .. ret .. " gold " .. tostring(result.gold))
    SDKHelper.ExitGame()
  end)
  bridge:SetConnectStateCall(function(connected)
    if connected then MinaClient.app:SendClientCall(0, 1001, "hello", 7) end
  end)
  MinaClient.app:ConnectServer("127.0.0.1", GAME_PORT)
end
)";

class RunAgainstGameServer : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsoleOutput(false);
    fs::create_directories(root_);
    fs::copy(fs::path(TARNWELL_CONTENT_DIR) / "demo" / "package", root_ / "package", fs::copy_options::recursive);
    fs::create_directories(root_ / "lua");
  }

  void WriteScript(int port, std::string script = kGameServerScript) {
    script.replace(script.find("GAME_PORT"), 9, std::to_string(port));
    std::ofstream(root_ / "lua" / "Main.lua.txt") << script;
  }

  int Run(int frames) {
    std::vector<std::string> words = {
        "run", "--root", root_.string(), "--lua-dir", (root_ / "lua").string(), "--frames", std::to_string(frames)};
    return testsupport::RunTarnwell(std::move(words));
  }

  testsupport::TempFolder temp_{"tw_run_game"};
  fs::path root_ = temp_.Path();
  testsupport::LogRecorder log_;
};

TEST_F(RunAgainstGameServer, AScriptConnectsSendsAndReceivesItsReply) {
  Tarnwell::devtools::GameServer server(nlohmann::ordered_json::parse(R"({
    "replies": {"1001": [{"r": 0, "p": {"gold": 5}}]}
  })"));
  WriteScript(server.Start());

  // Ten seconds of frames at most; the script ends the run on the reply.
  EXPECT_EQ(Run(600), 0);

  ASSERT_EQ(server.Received().size(), 1u);
  EXPECT_EQ(server.Received()[0]["e"], 1001);
  EXPECT_TRUE(log_.Contains("reply 1001 ret 0 gold 5")) << "no reply reached the script";
}

// The scripts hand the same table twice for a declared loading request and
// then ask for a resend: one cache index for both sends, and the resend sends
// the one cached request once.
constexpr const char* kSameTableTwice = R"(
GlobalFunc = {}
local connecting = false
local replies = 0
function LateUpdate()
  if connecting or MinaClient.app == nil then return end
  connecting = true
  local bridge = Object.Find("MinaMain"):GetComponent("clientMinaApp")
  bridge:SetNetPacketCall(function()
    replies = replies + 1
    if replies == 3 then SDKHelper.ExitGame() end
  end)
  bridge:SetConnectStateCall(function(connected)
    if not connected then return end
    MinaClient.app:SendClientCallReConnect({[1001] = {0}})
    local request = {"hello", 7}
    MinaClient.app:SendClientCall(0, 1001, request)
    MinaClient.app:SendClientCall(0, 1001, request)
    MinaClient.app:SendClientCallLose(1001)
  end)
  MinaClient.app:ConnectServer("127.0.0.1", GAME_PORT)
end
)";

TEST_F(RunAgainstGameServer, TheSameTableSentTwiceIsOneCachedRequest) {
  Tarnwell::devtools::GameServer server(nlohmann::ordered_json::parse(R"({"replies": {"1001": [{"r": 0}]}})"));
  WriteScript(server.Start(), kSameTableTwice);

  EXPECT_EQ(Run(600), 0);

  const auto received = server.Received();
  ASSERT_EQ(received.size(), 3u) << "two sends and one resend";
  for (const auto& request : received) {
    EXPECT_EQ(request["k"], received[0]["k"]) << request.dump();
    EXPECT_EQ(request["p"], (nlohmann::ordered_json{{"hello", 7}})) << request.dump();
  }
  EXPECT_NE(received[0]["k"], 0);
}

}  // namespace
