#include "scripthost/lua_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "script_host_support.h"
#include "scripthost/loom_manager.h"
#include "scripthost/script_call.h"
#include "scripthost/util.h"

namespace {

using scripthost_test::ScriptHostTest;

// Counts the calls the host makes, so the tests can tell what ran.
constexpr const char* kCountingMain = R"lua(
calls = calls or {}
local function count(name) calls[name] = (calls[name] or 0) + 1 end
count("file")
function Main() count("Main") end
function restart() count("restart") end
function UpdateAllToRestart() count("UpdateAllToRestart") end
function Fun_OpenToolFrame() count("Fun_OpenToolFrame") end
deltas = {}
function LateUpdate(dt) deltas[#deltas + 1] = dt end
)lua";

class LuaManagerTest : public ScriptHostTest {
 protected:
  // The name is looked up as a dotted path, such as calls.Main. A function never called and a main
  // file never run both give 0.
  int Calls(const std::string& name) { return Global<int>("calls." + name).value_or(0); }
  // Without a loaded main script, #deltas raises and the result is -1; 0 means the script is
  // loaded but no frame has reached it.
  int DeltaCount() { return Lua().State()->DoString<int>("return #deltas").value_or(-1); }
  std::vector<std::string> ErrorMessages() { return log_.Messages(engine::LogType::Error); }
};

TEST_F(LuaManagerTest, CreationBuildsTheStateButRunsNoScript) {
  WriteScript("Main.lua.txt", kCountingMain);
  Lua();
  ASSERT_NE(Lua().State(), nullptr);
  EXPECT_FALSE(Lua().IsStarted());
  EXPECT_EQ(Calls("file"), 0);
  // Every class of the script host, and the other subsystems' classes, are
  // bound before any script runs.
  const std::vector<std::string> classes = {
      "LuaManager",   "Util",           "LuaHelper",     "LuaBehaviour", "DelegateDisposeManager",
      "TimerManager", "TimerInfo",      "ThreadManager", "ThreadEvent",  "NotiData",
      "Yielders",     "WaitForSeconds", "LoomManager",   "Runloop",      "Object",
      "Component",    "AppConst",       "GameManager",   "HTTPRequest",  "MinaClient",
      "SDKCenter",    "TweenUtils"};
  for (const std::string& name : classes) {
    EXPECT_EQ(Lua().State()->DoString<std::string>("return type(" + name + ")"), "table") << name;
  }
  EXPECT_TRUE(ErrorMessages().empty());
}

// The script host binds what the application installed into each new state;
// with nothing installed it still binds the stand-ins' classes and its own,
// never those of the layers above it it cannot see.
TEST_F(LuaManagerTest, NewStatesBindTheInstalledScriptClassesOrTheHostsOwn) {
  struct Case {
    const char* name;
    Tarnwell::LuaManager::ScriptModules modules;
    const char* seen;  // Component (stand-in), Util (script host), ByteBuffer (net)
  };
  const Case cases[] = {
      {"nothing installed", {}, "true true false"},
      {"every subsystem's, as the application installs", &Tarnwell::RegisterScriptModules, "true true true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tarnwell::LuaManager::SetScriptModules(c.modules);
    auto* host = E().CreateObject(c.name)->AddComponent<Tarnwell::LuaManager>();
    ASSERT_NE(host->State(), nullptr);
    EXPECT_EQ(
        host->State()->DoString<std::string>(
            "return tostring(Component ~= nil) .. ' ' .. tostring(Util ~= nil) .. ' ' .. tostring(ByteBuffer ~= nil)"),
        c.seen);
  }
  Tarnwell::LuaManager::SetScriptModules(&Tarnwell::RegisterScriptModules);
}

TEST_F(LuaManagerTest, ScriptsQueueMainThreadActionsWithADelay) {
  WriteScript("Main.lua.txt", R"lua(
ran = {}
function Main()
  local loom = Object.Find('GameManager'):GetComponent('LoomManager')
  loom:QueueOnMainThread(function() ran[#ran + 1] = 'next' end)
  loom:QueueOnMainThread(function() ran[#ran + 1] = 'later' end, 0.25)
  ok, problem = pcall(loom.RunAsync, loom, function() end)
end
)lua");
  // Main looks this component up with GetComponent, so it has to be on the host object before
  // InitStart runs the scripts.
  AddManager<LoomManager>(Tarnwell::ManagerName::Loom);
  Lua().InitStart(false);
  // RunAsync can be reached from Lua but raises when called; pcall turns that into ok = false and
  // an error text that names the operation.
  EXPECT_EQ(Global<bool>("ok"), false);
  EXPECT_NE(Global<std::string>("problem").value_or("").find("LoomManager.RunAsync"), std::string::npos);
  StepFrames(1);  // game time 0.1
  EXPECT_EQ(Lua().State()->DoString<std::string>("return table.concat(ran, ',')"), "next");
  // The delayed action is due at 0.25, which falls between the frames at 0.2 and 0.3, so the third
  // frame is the first that may run it.
  StepFrames(2);  // 0.3: past 0.25
  EXPECT_EQ(Lua().State()->DoString<std::string>("return table.concat(ran, ',')"), "next,later");
}

// The three InitStart cases, in the order a game meets them.
TEST_F(LuaManagerTest, InitStartStartsOnceThenRestartsOnlyAfterNewFiles) {
  WriteScript("Main.lua.txt", kCountingMain);
  struct Step {
    bool isDownNewFile;
    bool returns;
    int mains, updates;
  };
  const std::vector<Step> steps = {
      {true, true, 1, 0},   // before any start: starts the scripts
      {true, false, 1, 1},  // after start, new files: the scripts reload themselves
      {false, true, 1, 1},  // after start, nothing new: nothing happens
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(Lua().InitStart(steps[i].isDownNewFile), steps[i].returns);
    EXPECT_EQ(Calls("Main"), steps[i].mains);
    EXPECT_EQ(Calls("UpdateAllToRestart"), steps[i].updates);
    EXPECT_TRUE(Lua().IsStarted());
  }
  EXPECT_EQ(Calls("file"), 1);
  EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(LuaManagerTest, LateUpdateGetsTheFrameTimeEveryFrame) {
  WriteScript("Main.lua.txt", kCountingMain);
  Lua().InitStart(false);
  StepFrames(3);
  EXPECT_EQ(DeltaCount(), 3);
  EXPECT_NEAR(Lua().State()->DoString<double>("return deltas[1]").value_or(0), 0.1, 1e-6);
  // LateUpdate receives scaled time: 0.1 * 0.5 = 0.05. Three frames have already been recorded, so
  // the first scaled one is deltas[4].
  E().GetTime().SetTimeScale(0.5f);
  StepFrames(1);
  EXPECT_NEAR(Lua().State()->DoString<double>("return deltas[4]").value_or(0), 0.05, 1e-6);
}

TEST_F(LuaManagerTest, ALuaErrorInLateUpdateIsLoggedWithItsTracebackAndFramesGoOn) {
  WriteScript("Main.lua.txt", R"lua(
frames = 0
function LateUpdate(dt)
  frames = frames + 1
  if frames == 2 then error("broken frame") end
end
)lua");
  Lua().InitStart(false);
  StepFrames(4);
  // The counter is raised before the error, so the broken second frame counts as well, and frames
  // 3 and 4 show that LateUpdate is still being called.
  EXPECT_EQ(Global<int>("frames"), 4);
  const auto errors = log_.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("Main.lua.txt:5: broken frame"), std::string::npos) << errors[0].message;
  EXPECT_NE(errors[0].stackTrace.find("stack traceback:"), std::string::npos);
}

// Bad main scripts: one clear error line naming the file (and the line
// where there is one); the frames keep running.
TEST_F(LuaManagerTest, ABadMainScriptGivesOneClearErrorLineAndFramesKeepRunning) {
  struct Case {
    const char* name;
    std::optional<std::string> main;  // none: no Main.lua.txt at all
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, "Main.lua.txt: the script file was not found"},
      {"syntax error", "local x = = 1\n", "Main.lua.txt:1:"},
      {"Main raises", "function Main()\n  error('no start')\nend\n", "Main.lua.txt:2: no start"},
      {"file raises", "\n\nerror('at load')\n", "Main.lua.txt:3: at load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs a first start, so it gets its own folder, log and engine; the fixture's
    // engine is never created in this test.
    enginetest::TempRoot root;
    std::filesystem::create_directories(root.Path() / "lua");
    if (c.main) root.Write("lua/Main.lua.txt", *c.main);
    // Declared outside the inner block so that it outlives the engine: an error logged during
    // shutdown would also count against the single line expected below.
    scripthost_test::LogRecorder log;
    {
      engine::Engine e({.root = root.Path(), .launchArguments = {{"lua-dir", (root.Path() / "lua").string()}}});
      e.CreateObject("GameManager");
      auto* host = AppFacade::Instance().AddManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
      ASSERT_NE(host, nullptr);
      // True says that this call was the one that started the scripts, not that they loaded
      // without error.
      EXPECT_TRUE(host->InitStart(false));
      e.RunFrames(5);
      EXPECT_EQ(e.GetTime().FrameCount(), 5);
    }
    // The registry is a singleton and outlives the engine. Emptying it keeps the next case from
    // meeting the manager of the engine just destroyed.
    AppFacade::Reset();
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find(c.expected), std::string::npos) << errors[0].message;
  }
}

TEST_F(LuaManagerTest, CallingANativeOperationWithWrongTypesNamesClassOperationAndTypes) {
  WriteScript("Main.lua.txt", "");
  Lua().InitStart(false);
  struct Case {
    const char* call;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"Util.md5({})", {"Util.md5", "bad argument #1", "string expected, got table"}},
      {"Util.Child(5, 'x')", {"Util.Child", "Object or Transform expected, got number"}},
      {"Util.Random('a', 2)", {"Util.Random", "number expected, got string"}},
      {"Util.CallMethod(nil, 'f')", {"Util.CallMethod", "string expected, got nil"}},
      {"Object.Find('GameManager'):GetComponent('LuaManager'):DoFile({})",
       {"LuaManager.DoFile", "string expected, got table"}},
      {"TimerInfo.New('t', 42)", {"TimerInfo.New", "function expected, got number"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string chunk =
        std::string("local ok, e = pcall(function() ") + c.call + " end) return ok and 'no error' or tostring(e)";
    const std::string message = Lua().State()->DoString<std::string>(chunk).value_or("(failed)");
    for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

TEST_F(LuaManagerTest, CallFunctionAndGetLuaFunctionSkipMissingFunctionsSilently) {
  WriteScript("Main.lua.txt", "Tools = {} function Tools.Add(a, b) return a + b end");
  Lua().InitStart(false);
  // The result is an optional: it holds 5 here and is empty below, where the function is missing.
  EXPECT_EQ(Lua().CallFunction<int>("Tools.Add", 2, 3), 5);
  EXPECT_FALSE(Lua().CallFunction<int>("Tools.Missing", 2, 3));
  // Here the table in the path is missing too; the lookup has to stop there without raising.
  EXPECT_FALSE(Lua().CallFunction("NoSuchTable.Fn"));
  EXPECT_TRUE(Lua().GetLuaFunction("Tools.Add"));
  EXPECT_FALSE(Lua().GetLuaFunction("Tools.Missing"));
  EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(LuaManagerTest, DoFileAndDoStringRunThroughTheLoader) {
  WriteScript("Main.lua.txt", "");
  WriteScript("Logic/Extra.lua.txt", "extra = (extra or 0) + 1 return extra");
  Lua().InitStart(false);
  // The name carries no extension; the loader finds Logic/Extra.lua.txt. DoFile runs the file on
  // every call, so extra goes 1, then 10 by the next line, 11 by require and 12 by the last
  // DoFile.
  EXPECT_TRUE(Lua().DoFile("Logic/Extra"));
  EXPECT_TRUE(Lua().DoString("extra = extra * 10"));
  EXPECT_EQ(Global<int>("extra"), 10);
  // require goes through the same loader.
  EXPECT_EQ(Lua().State()->DoString<int>("return require('Logic.Extra')"), 11);
  // And so does the scripts' own view of the host.
  EXPECT_EQ(Lua().State()->DoString<int>(
                "return Object.Find('GameManager'):GetComponent('LuaManager'):DoFile('Logic/Extra')"),
            12);
  EXPECT_FALSE(Lua().DoFile("Logic/Missing"));
}

TEST_F(LuaManagerTest, ReStartBuildsANewStateRunsMainFileAndRestartButNotMain) {
  WriteScript("Main.lua.txt", kCountingMain);
  Lua().InitStart(false);
  Lua().State()->DoString("leftover = true");
  lua::State* before = Lua().State();
  Lua().ReStart();
  ASSERT_NE(Lua().State(), nullptr);
  EXPECT_NE(Lua().State(), before);
  // The global was set in the old state only, so an empty result shows that nothing was carried
  // over.
  EXPECT_FALSE(Global<bool>("leftover"));
  // This is 1 and not 2 because the calls table starts anew with the new state. For the same
  // reason Main counts 0 below, although InitStart ran it in the old state.
  EXPECT_EQ(Calls("file"), 1);
  EXPECT_EQ(Calls("restart"), 1);
  EXPECT_EQ(Calls("Main"), 0);
  EXPECT_TRUE(Lua().IsStarted());
  StepFrames(2);
  EXPECT_EQ(DeltaCount(), 2);  // the new state's LateUpdate
  // One entry after two states: a restart must not add its search path to an earlier list.
  ASSERT_EQ(Lua().Loader()->SearchPaths().size(), 1u);
  EXPECT_EQ(Lua().Loader()->SearchPaths()[0], Tarnwell::Util::DataPath() + "lua/?.lua");
}

// A script cannot close the state it runs in: ReStart and Close asked from
// Lua happen once the frame's script calls have returned.
TEST_F(LuaManagerTest, ReStartAndCloseFromAScriptWaitForTheEndOfTheScriptCall) {
  WriteScript("Main.lua.txt", R"lua(
host = Object.Find('GameManager'):GetComponent('LuaManager')
frames = 0
function LateUpdate(dt)
  frames = frames + 1
  if frames == 2 and wanted == 'restart' then host:ReStart() end
  if frames == 2 and wanted == 'close' then host:Close() end
  marker = 'still running'
end
function restart() restarted = true end
)lua");
  for (const char* wanted : {"restart", "close"}) {
    SCOPED_TRACE(wanted);
    // Gives each round a fresh state with frames at 0, and works although InitStart was never
    // called.
    Lua().ReStart();
    // Must follow ReStart, since a global set earlier would be lost with the old state.
    Lua().State()->SetGlobal("wanted", std::string(wanted));
    StepFrames(1);
    EXPECT_EQ(Global<int>("frames"), 1);
    StepFrames(1);  // asks during LateUpdate; done after it returned
    if (std::string(wanted) == "restart") {
      // The new state has run its main file but has not had a LateUpdate yet; the old state would
      // show 2 here.
      EXPECT_EQ(Global<int>("frames"), 0);
      EXPECT_EQ(Global<bool>("restarted"), true);
    } else {
      EXPECT_EQ(Lua().State(), nullptr);
    }
  }
  // The last round left the host without a state, and frames without one must pass without an
  // error line.
  StepFrames(2);
  EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(LuaManagerTest, CloseDropsTheStateAndLaterCallsDoNothing) {
  WriteScript("Main.lua.txt", kCountingMain);
  Lua().InitStart(false);
  Lua().Close();
  // Only the state and its loader go; the manager component stays alive, so the calls below reach
  // it and must each cope with a null state.
  EXPECT_EQ(Lua().State(), nullptr);
  EXPECT_EQ(Lua().Loader(), nullptr);
  EXPECT_FALSE(Lua().DoString("x = 1"));
  EXPECT_FALSE(Lua().CallFunction("Main"));
  EXPECT_FALSE(Lua().GetLuaFunction("Main"));
  Lua().LuaGC();
  StepFrames(2);
  EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(LuaManagerTest, OpenToolInLuaRunsTheMainFileAndTheToolFunction) {
  WriteScript("Main.lua.txt", kCountingMain);
  // InitStart is not called first: this call has to load the main file itself before it can find
  // the tool function.
  Lua().OpenToolInLua();
  EXPECT_EQ(Calls("file"), 1);
  EXPECT_EQ(Calls("Fun_OpenToolFrame"), 1);
  const auto lines = log_.Messages(engine::LogType::Log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ToOpenToolInLua"), lines.end());
}

TEST_F(LuaManagerTest, StartMainLogsItsCostTimes) {
  WriteScript("Main.lua.txt", "");
  Lua().InitStart(false);
  const auto lines = log_.Messages(engine::LogType::Log);
  ASSERT_GE(lines.size(), 2u);
  // The times differ from run to run, so only the start of each line is compared; rfind with
  // position 0 matches nowhere else.
  EXPECT_EQ(lines[0].rfind("Lua.DoFile main before cost time: ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("Lua.DoFile main after cost time: ", 0), 0u);
}

TEST_F(LuaManagerTest, LuaGCCollectsGarbage) {
  WriteScript("Main.lua.txt", "");
  Lua().InitStart(false);
  // Setting junk to nil makes the 100000 small tables unreachable, but their memory still counts
  // until a collection frees it.
  Lua().DoString("junk = {} for i = 1, 100000 do junk[i] = {i} end junk = nil");
  const std::size_t before = Lua().State()->MemoryBytes();
  Lua().LuaGC();
  EXPECT_LT(Lua().State()->MemoryBytes(), before);
}

TEST_F(LuaManagerTest, FunctionsDroppedOffThreadOrLaterAreReleasedByTheFrame) {
  WriteScript("Main.lua.txt", "function f() end");
  Lua().InitStart(false);
  lua::FunctionRef f = Lua().GetLuaFunction("f");
  // This count already includes f, so releasing it must lower the number by exactly one.
  const auto refs = Lua().State()->LiveFunctionRefCount();
  // Only queues the release. The reference stays counted until the next frame, which lets a thread
  // that must not touch the Lua state drop a function.
  f.DisposeLater();
  EXPECT_EQ(Lua().State()->LiveFunctionRefCount(), refs);
  StepFrames(1);
  EXPECT_EQ(Lua().State()->LiveFunctionRefCount(), refs - 1);
}

}  // namespace

namespace {

// Native code may keep a script function after the host is gone (a timer, a
// queued action): calling it then fails cleanly.
TEST_F(LuaManagerTest, AFunctionKeptAfterTheHostIsDestroyedFailsCleanly) {
  WriteScript("Main.lua.txt", "function f() return 1 end");
  Lua().InitStart(false);
  lua::FunctionRef kept = Lua().GetLuaFunction("f");
  Lua().Destroy();
  StepFrames(1);
  // The manager is gone after that frame. Without this line Lua() would go on handing out the old
  // pointer.
  lua_ = nullptr;
  // The reference has to notice that its state is closed and return an empty result instead of
  // calling into it.
  EXPECT_FALSE(kept.Call<int>());
  EXPECT_FALSE(Tarnwell::CallWhileOpen(kept));
  // Disposing must work as well when there is no state left to release the reference in.
  kept.Dispose();
}

}  // namespace
