// What a content author's scripts meet in the shipped runtime: each test runs
// the client through `tarnwell run`'s start-up (the demo package, the real
// start-up scene and login scene, scripts from a folder) with a Lua script,
// so a driver, manager or folder that start-up forgets to install fails here.

#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/log.h"
#include "framework/app_const.h"
#include "support/log_recorder.h"
#include "support/shipped_runtime.h"
#include "util/tip_center.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ShippedRuntime;

// Every script here starts the same way: the update screen starts the
// scripts and calls GlobalFunc.GoToLoginUI.
std::string Script(const std::string& body) { return "GlobalFunc = {}\nResult = {}\n" + body; }

TEST(ShippedRuntime, TweensAdvanceAndCompleteEveryFrame) {
  ShippedRuntime client;
  client.WriteScript("Main.lua.txt", Script(R"lua(
function Main()
  Result.steps = 0
  TweenUtils.TweenFloat(0, 10, 0.5, function(v) Result.steps = Result.steps + 1; Result.last = v end,
                        function() Result.completedAt = Time.Time end)
  Result.startedAt = Time.Time
end
)lua"));
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  client.Frames(60);  // one second of game time
  ASSERT_TRUE(client.Global<double>("Result.completedAt").has_value()) << "the tween never completed";
  // Started before the frame's tween update, so that frame is its first step.
  EXPECT_GE(*client.Global<double>("Result.completedAt") - *client.Global<double>("Result.startedAt"),
            0.5 - 1.0 / 60 - 1e-4);
  EXPECT_GE(client.Global<int>("Result.steps").value_or(0), 25);  // about 30 frames of 1/60 s
  EXPECT_FLOAT_EQ(client.Global<float>("Result.last").value_or(0), 10);
}

TEST(ShippedRuntime, AnHttpRequestReachesALoopbackServerAndAnswersTheScript) {
  httplib::Server server;
  server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("hi there", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  ShippedRuntime client;
  std::string main = Script(R"lua(
function Main()
  local data = HttpData.New("http://127.0.0.1:PORT/hello")
  data.method = "GET"
  Result.request = HTTPRequest.New(data, function(response)
    Result.text = response:GetResponseText()
    Result.error = response:Error()
  end)
  Result.request:Start()
end
)lua");
  main.replace(main.find("PORT"), 4, std::to_string(port));
  client.WriteScript("Main.lua.txt", main);
  testsupport::LogRecorder log;
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  client.StepUntil([&] { return client.Global<std::string>("Result.text").has_value(); });
  server.stop();
  serving.join();
  EXPECT_EQ(client.Global<std::string>("Result.text").value_or("(no answer)"), "hi there");
  EXPECT_EQ(client.Global<std::string>("Result.error").value_or(""), "");
  EXPECT_FALSE(log.Contains("no main-thread dispatcher"));
}

// A dispatcher added while the game clock is well past 0 (here a fresh one
// after the script removed the start-up's) measures a delay from the time
// the action is queued, not from 0.
TEST(ShippedRuntime, ADelayedActionOnAFreshDispatcherWaitsItsDelayFromNow) {
  ShippedRuntime client;
  client.WriteScript("Main.lua.txt", Script(R"lua(
function LateUpdate()
  if Result.queuedAt ~= nil or Time.Time < 3 then return end
  AppFacade.Instance:RemoveManager(ManagerName.Loom)
  local loom = InstanceManager.Loom()
  Result.queuedAt = Time.Time
  loom:QueueOnMainThread(function() Result.ranAt = Time.Time end, 2)
end
)lua"));
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  client.StepUntil([&] { return client.Global<double>("Result.ranAt").has_value(); }, 60 * 8);
  const auto queuedAt = client.Global<double>("Result.queuedAt");
  const auto ranAt = client.Global<double>("Result.ranAt");
  ASSERT_TRUE(queuedAt && ranAt) << "the delayed action never ran";
  EXPECT_GE(*queuedAt, 3.0);
  EXPECT_GE(*ranAt - *queuedAt, 2.0 - 1e-3);
  EXPECT_LE(*ranAt - *queuedAt, 2.0 + 2.0 / 60);
}

TEST(ShippedRuntime, AScriptsFirstWriteToTheDataFolderSucceeds) {
  ShippedRuntime client;
  client.WriteScript("Main.lua.txt", Script(R"lua(
function Main()
  local file, problem = io.open(Util.DataPath .. "first.txt", "w")
  Result.problem = problem
  if file then file:write("written"); file:close() end
end
)lua"));
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  EXPECT_FALSE(client.Global<std::string>("Result.problem").has_value())
      << *client.Global<std::string>("Result.problem");
  const std::string dataPath = client.Scripts()->DoString<std::string>("return Util.DataPath").value_or("");
  std::ifstream written(dataPath + "first.txt");
  std::string text;
  written >> text;
  EXPECT_EQ(text, "written");
}

// A catalogue that only a built-in bundle holds (as the demo ships it) is
// read once the version registry knows the bundles: the texts are there and
// `isMajia` follows its date before any script runs.
TEST(ShippedRuntime, TheTipsCatalogueIsReadFromItsBuiltInBundle) {
  ShippedRuntime client;
  // The demo content as it ships, with a catalogue whose date lies ahead.
  const fs::path source = client.Root() / "source";
  fs::copy(ShippedRuntime::DemoContent(), source, fs::copy_options::recursive);
  std::ofstream(source / "package" / Tarnwell::TipCenter::kConfigPath) << R"({"date": "2999-01-01 00:00:00",
      "tips": [{"name": "retry", "en": "Try again"}]})";
  ASSERT_EQ(client.InstallBuiltInBundles(source), "");
  ASSERT_FALSE(fs::exists(client.Root() / "package" / Tarnwell::TipCenter::kConfigPath)) << "not only in a bundle";
  client.WriteScript("Main.lua.txt", Script("function Main() Result.isMajia = AppConst.isMajia end\n"));
  testsupport::LogRecorder log;
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  EXPECT_EQ(client.Global<bool>("Result.isMajia"), true);
  EXPECT_EQ(Tarnwell::TipCenter::Instance().GetTipStr("retry"), "Try again");
  EXPECT_FALSE(log.Contains("FileNotFoundException"));
  Tarnwell::AppConst::ResetRuntimeValues();
}

}  // namespace

namespace {

// The framework core, the loadable and operation steps and a pool's
// template, used as a script uses them; the script lists what went wrong.
TEST(ShippedRuntime, ScriptsUseTheFrameworkCoreLoadablesOperationsAndPools) {
  ShippedRuntime client;
  ASSERT_EQ(client.InstallBuiltInBundles(ShippedRuntime::DemoContent()), "");
  client.WriteScript("Main.lua.txt", Script(R"lua(
local problems = {}
local function Check(ok, what) if not ok then problems[#problems + 1] = what end end
function Main()
  local facade = AppFacade.Instance
  local got = {}
  facade:RegisterCommand("Ping", function(message) got[#got + 1] = message end)
  Check(facade:HasCommand("Ping") and Controller.Instance:HasCommand("Ping"), "command registered")
  facade:SendMessageCommand("Ping", {hits = 3})
  Check(#got == 1 and got[1].Name == "Ping" and got[1].Body.hits == 3, "command ran with the message")
  Controller.Instance:ExecuteCommand(Message("Ping", "text", "kind"))
  Check(#got == 2 and got[2].Body == "text" and got[2].Type == "kind", "controller executed a message")
  facade:RemoveCommand("Ping")
  facade:SendMessageCommand("Ping")
  Check(#got == 2 and not facade:HasCommand("Ping"), "removed command stays silent")
  Check(facade:GetManager(ManagerName.Lua) == InstanceManager.Lua(), "registry and InstanceManager agree")
  Check(facade:ContainManager(ManagerName.Loom), "the dispatcher is registered")
  Check(Facade.AppGameManager.Name == "GameManager", "host object")

  local asset = Asset.Load("Assets/ResSource/Effects/DemoHit.prefab", AssetType.Template)
  Check(asset ~= nil and asset.referenceCount == 1, "asset loaded once")
  asset:Load()
  Check(asset.referenceCount == 2, "Load adds a reference")
  asset:Release()
  asset:Release()
  Check(asset.referenceCount == 0, "Release drops them")

  local operation = InstantiateObject.InstantiateAsync("Assets/ResSource/Effects/DemoHit.prefab")
  local completions = 0
  operation:AddCompleted(function() completions = completions + 1 end)
  operation:Finish("stopped by the script")
  operation:Complete()
  Check(operation.status == OperationStatus.Failed and operation.error == "stopped by the script", "Finish fails it")
  Check(completions == 1, "Complete runs the callbacks once")

  Result.pool = LuaHelper.GetObjectPoolManager():CreatePool("reach_pool", "Assets/ResSource/Effects/DemoHit.prefab")
end
function LateUpdate()
  if Result.pool ~= nil and Result.pool.PoolIsReady and Result.prefab == nil then
    local prefab = Result.pool.PoolObjectPrefab
    Result.prefab = prefab ~= nil and prefab.Name or "nil"
  end
  Result.problems = table.concat(problems, "; ")
end
)lua"));
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  client.StepUntil([&] { return client.Global<std::string>("Result.prefab").has_value(); }, 600);
  EXPECT_EQ(client.Global<std::string>("Result.problems").value_or("(no report)"), "");
  EXPECT_EQ(client.Global<std::string>("Result.prefab").value_or("(never ready)"),
            "Assets/ResSource/Effects/DemoHit.prefab");
}

}  // namespace
