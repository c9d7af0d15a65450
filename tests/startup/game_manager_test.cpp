/*
 * Engine notifications, the back key and shutdown are fed to the game manager, and the tests check
 * what reaches the Lua functions, the Lua callbacks and the native callbacks. Game() adds the
 * manager to the host object on first use, and Lua() supplies the script state in which hooks are
 * defined and recorded. A back-key release is followed by a frame before its effect is read,
 * whereas pause and low memory are read straight after the notification.
 */
#include "startup/game_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripthost/lua_manager.h"
#include "startup/app_facade.h"
#include "startup_fixture.h"

namespace {

// Records each hook the native side calls, with its argument.
constexpr const char* kHookScript = R"lua(
calls = {}
local function record(text) calls[#calls + 1] = text end
function OnGoogleReturn() record("OnGoogleReturn") end
function OnApplicationPause(paused) record("OnApplicationPause " .. tostring(paused)) end
function OnLowMemoryWarning() record("OnLowMemoryWarning") end
)lua";

class GameManagerTest : public startup_test::StartupTest {
 protected:
  Tarnwell::GameManager& Game() {
    // AddManager needs the host object, so it is made first. The manager is then kept, and later
    // calls return the same one.
    Host();
    if (game_ == nullptr) game_ = AppFacade::Instance().AddManager<Tarnwell::GameManager>("GameManager");
    return *game_;
  }
  // An empty record gives "", while a script that fails gives "?", so an error cannot pass for
  // "nothing was called".
  std::string Calls() { return Lua().DoString<std::string>("return table.concat(calls, ',')").value_or("?"); }

  Tarnwell::GameManager* game_ = nullptr;
};

TEST_F(GameManagerTest, HooksCallTheScriptsFunctionsWhenPresent) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas in the table capture nothing and
    // take the engine and manager as arguments.
    void (*act)(engine::Engine&, Tarnwell::GameManager&);
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"pause", [](engine::Engine& e, Tarnwell::GameManager&) { e.NotifyPause(true); }, "OnApplicationPause true"},
      {"resume", [](engine::Engine& e, Tarnwell::GameManager&) { e.NotifyPause(false); }, "OnApplicationPause false"},
      {"low memory", [](engine::Engine& e, Tarnwell::GameManager&) { e.NotifyLowMemory(); }, "OnLowMemoryWarning"},
      {"back key",
       [](engine::Engine& e, Tarnwell::GameManager& g) {
         // The release is reported to the script with the help of a frame, so the case steps once
         // before the calls are read.
         g.OnBackKeyReleased();
         e.Step();
       },
       "OnGoogleReturn"},
      {"back key message",
       [](engine::Engine& e, Tarnwell::GameManager& g) {
         // The same release, but sent to the object by method name instead of called directly.
         g.GetObject().SendMessage("OnBackKeyReleased");
         e.Step();
       },
       "OnGoogleReturn"},
  };
  Lua();
  Game();
  for (const Case& c : cases) {
    // Running the script again sets `calls` back to an empty table, so each case sees just its own
    // record.
    ASSERT_TRUE(Lua().DoString(kHookScript));
    c.act(E(), Game());
    EXPECT_EQ(Calls(), c.expected) << c.what;
  }
  // The back key is reported once per release.
  ASSERT_TRUE(Lua().DoString(kHookScript));
  // The earlier releases were already reported, so further frames must add nothing.
  StepFrames(2);
  EXPECT_EQ(Calls(), "");
}

TEST_F(GameManagerTest, WithoutTheScriptsFunctionsTheHooksDoNothing) {
  Lua();
  Game();
  // Earlier set-up lines are dropped, so the error checks below cover the hooks alone.
  log_.Clear();
  Game().OnBackKeyReleased();
  StepFrames(1);
  E().NotifyPause(true);
  EXPECT_TRUE(log_.Errors().empty());
  // Without any script host at all, too.
  AppFacade::Instance().RemoveManager("LuaManager");
  StepFrames(1);
  Game().OnBackKeyReleased();
  StepFrames(1);
  E().NotifyLowMemory();
  ASSERT_EQ(log_.Errors().size(), 1u);  // the low-memory line itself
  // A search from the end limited to position 0 tests for a prefix; the number after it differs
  // from run to run.
  EXPECT_EQ(log_.Errors()[0].message.rfind("OnLowMemory() GetTotalAllocatedMemoryLong = ", 0), 0u);
}

TEST_F(GameManagerTest, PauseAndQuitReachTheCallbacksTheScriptsSet) {
  Game();
  ASSERT_TRUE(Lua().DoString(R"lua(
    local gm = Object.Find("GameManager"):GetComponent("GameManager")
    gm.onApplicationPauseCallback = function(p) Log.Info("script pause " .. tostring(p)) end
    gm.onApplicationQuitCallback = function() Log.Info("script quit") end
    callbackKept = type(gm.onApplicationQuitCallback) == "function"
  )lua"));
  EXPECT_TRUE(Lua().GetGlobal<bool>("callbackKept").value_or(false));
  log_.Clear();
  E().NotifyPause(true);
  // Shutdown happens inside the test so that its lines can be compared. The native line comes
  // before the script's own each time, and the destruction line is last.
  E().Shutdown();
  EXPECT_EQ(log_.Messages(engine::LogType::Log),
            (std::vector<std::string>{"OnApplicationPause = True", "script pause true", "OnApplicationQuit",
                                      "script quit", "~GameManager was destroyed"}));
}

TEST_F(GameManagerTest, CallbacksRunFromNativeSide) {
  Game();
  std::vector<std::string> got;
  // The list is a local captured by reference, so the quit callback is made to run by Shutdown
  // below, while the list is still in scope.
  Game().onApplicationPauseCallback = [&](bool paused) { got.push_back(paused ? "pause" : "resume"); };
  Game().onApplicationQuitCallback = [&] { got.push_back("quit"); };
  E().NotifyPause(true);
  E().NotifyPause(false);
  E().Shutdown();
  EXPECT_EQ(got, (std::vector<std::string>{"pause", "resume", "quit"}));
}

TEST_F(GameManagerTest, DestroyingTheManagerClosesTheScriptHost) {
  Host();
  Tarnwell::LuaManager* host = AppFacade::Instance().AddManager<Tarnwell::LuaManager>("LuaManager");
  ASSERT_NE(host, nullptr);
  Game().Destroy();
  StepFrames(1);
  // Only the game manager was destroyed. The script host component is still there to be asked, and
  // its state is closed.
  EXPECT_EQ(host->State(), nullptr);
}

TEST_F(GameManagerTest, SetsTheQualityLevel) {
  Game().SetQualityLevel(4);
  EXPECT_EQ(E().GetDevice().QualityLevel(), 4);
}

}  // namespace
