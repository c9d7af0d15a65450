#include "startup/main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/mina_client.h"
#include "net/mina_main.h"
#include "scripthost/lua_manager.h"
#include "scripthost/runloop.h"
#include "startup/commands.h"
#include "startup/app_facade.h"
#include "startup/health_tips_view.h"
#include "startup_fixture.h"
#include "ui/toolkit.h"

namespace {

using Stage = Tarnwell::Main::Stage;

class MainTest : public startup_test::StartupTest {
 protected:
  MainTest() {
    Mina::RegisterNetComponents();
    WriteHealthTipsPackage();
    WriteScript("Main.lua.txt", R"lua(
      started = 0
      function Main() started = started + 1 end
      GlobalFunc = {GoToLoginUI = function() loginShown = true end,
                    ShowWnd = function(name) shownWnd = name end}
    )lua");
  }
  // The start-up scene: Main on the host object, the network bridge beside it.
  void WriteStartUpScene() const {
    WritePackageFile("StartUp.scene", R"({"objects": [
        {"name": "GameManager", "components": [{"class": "Main", "fields": {"engineLogEnabled": true}}]},
        {"name": "clientMinaApp", "components": [{"class": "clientMinaApp"}]}]})");
  }
  // The update screen is told to skip the update: these tests run no servers.
  void WriteLoginScene() const {
    WritePackageFile("Assets/Scenes/ScLogin.scene", R"({"objects": [
        {"name": "Login", "components": [{"class": "DownloadView"}]}]})");
    WritePackageFile("gameconfig.json", R"({"version": "brindle"})");
  }
  Tarnwell::Main& StartUpScene() {
    WriteStartUpScene();
    EXPECT_TRUE(E().LoadScene("StartUp.scene"));
    main_ = E().Find("GameManager")->GetComponent<Tarnwell::Main>();
    return *main_;
  }
  // Runs frames until `done` or a limit; the frames run.
  int StepUntil(const std::function<bool()>& done, int limit = 600) {
    return testsupport::StepFramesUntil(E(), done, limit);
  }
  Tarnwell::LuaManager* Scripts() { return AppFacade::Instance().GetManager<Tarnwell::LuaManager>("LuaManager"); }

  Tarnwell::Main* main_ = nullptr;
};

TEST_F(MainTest, CreationConfiguresTheApplication) {
  // Written before StartUpScene(), which creates the engine. The 3000 MB given here lead to level
  // 3 for both settings checked below.
  root_.Write("device.json", R"({"platform": "Android", "ramMb": 3000})");
  StartUpScene();
  engine::Device& device = E().GetDevice();
  EXPECT_EQ(device.SleepTimeout(), engine::Device::kSleepNever);
  EXPECT_FALSE(device.MultiTouchEnabled());
  EXPECT_FLOAT_EQ(E().GetTime().FixedDeltaTime(), 0.033f);
  EXPECT_FLOAT_EQ(ui::Toolkit::Default().GetRoot().Width(), 1080);
  EXPECT_NE(Runloop::Instance(), nullptr);
  // The path form finds the run loop's object as a child of the host.
  EXPECT_NE(E().Find("GameManager/Runloop"), nullptr);
  EXPECT_EQ(E().GetSettings().GetInt("memoryLv"), 3);
  EXPECT_EQ(E().GetSettings().GetInt("loadResLv"), 3);
  EXPECT_EQ(main_->CurrentStage(), Stage::Configured);
  EXPECT_TRUE(engine::Log::Enabled());  // the scene keeps it on
}

TEST_F(MainTest, ShippedBuildSwitchesTheEngineLogOff) {
  // The same host object without the log field, which leaves the default: off. The fixture's
  // destructor switches the log on again for later tests.
  WritePackageFile("StartUp.scene", R"({"objects": [{"name": "GameManager", "components": [{"class": "Main"}]}]})");
  ASSERT_TRUE(E().LoadScene("StartUp.scene"));
  EXPECT_FALSE(engine::Log::Enabled());
}

TEST_F(MainTest, WalksStagesOneToThreeOnTheVirtualClock) {
  WriteLoginScene();
  Tarnwell::Main& main = StartUpScene();
  EXPECT_TRUE(E().Find("GameManager")->SendMessage("GameStartUp"));
  EXPECT_EQ(main.CurrentStage(), Stage::SplashShown);
  EXPECT_TRUE(main.HealthTipsShown());
  ASSERT_NE(main.StartUpViewGO(), nullptr);
  auto* splash = main.StartUpViewGO()->GetComponent<Tarnwell::HealthTipsView>();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->OpenWindow()->IsShowing());
  EXPECT_EQ(E().GetDevice().TargetFrameRate(), 60);
  EXPECT_TRUE(Facade::ManagerNames().empty());

  // 0.1 s at 60 frames per second: six frames, then stage 3 in the seventh.
  StepFrames(5);
  EXPECT_EQ(main.CurrentStage(), Stage::SplashShown);
  const int frames = StepUntil([&] { return main.CurrentStage() == Stage::LoginSceneLoaded; });
  EXPECT_LE(frames, 3);
  std::vector<std::string> expected;
  for (std::string_view name : StartUpCommand::ManagerOrder()) expected.emplace_back(name);
  EXPECT_EQ(Facade::ManagerNames(), expected);
  EXPECT_EQ(E().ActiveSceneName(), "ScLogin");

  // The end of that frame destroys the start-up scene's objects; the host survives.
  StepUntil([&] { return Scripts() != nullptr && Scripts()->IsStarted(); }, 5);
  EXPECT_EQ(E().Find("StartUpViewGO"), nullptr);
  EXPECT_NE(E().Find("GameManager"), nullptr);
  EXPECT_EQ(ui::Toolkit::Default().GetPackageByName("健康游戏公告"), nullptr);
  // The bus delivered "onResourceInitFinish": the network bridge made the socket client.
  EXPECT_NE(Mina::MinaClient::app(), nullptr);
  // The login scene's hand-over started the scripts and showed the login screen.
  ASSERT_NE(Scripts(), nullptr);
  EXPECT_TRUE(Scripts()->IsStarted());
  EXPECT_EQ(Scripts()->State()->GetGlobal<int>("started"), 1);
  EXPECT_EQ(Scripts()->State()->GetGlobal<bool>("loginShown"), true);

  const std::vector<std::string> logged = log_.Messages(engine::LogType::Log);
  for (const char* line :
       {"show StartHealthTips cost time: ", "StartUp before cost time: ", "StartUp after cost time: ",
        "LoadNextScene before cost time: ", "GlobalFunc GoToLoginUI cost time: "}) {
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; }))
        << line;
  }
}

TEST_F(MainTest, TheSplashWaitIsRealTime) {
  Tarnwell::Main& main = StartUpScene();
  main.GameStartUp();
  // Scale 0 stops scaled game time, so a wait counted in that time would never end. The 30 frames
  // allowed are half a second, five times the splash wait.
  E().GetTime().SetTimeScale(0);
  StepUntil([&] { return main.CurrentStage() != Stage::SplashShown; }, 30);
  EXPECT_NE(main.CurrentStage(), Stage::SplashShown);
}

TEST_F(MainTest, AMissingLoginSceneLeavesTheHolderObject) {
  Tarnwell::Main& main = StartUpScene();
  main.GameStartUp();
  StepUntil([&] { return main.CurrentStage() == Stage::FrameworkStarted; });
  // Two more frames show that the sequence rests at this stage and does not merely pass through
  // it.
  StepFrames(2);
  EXPECT_EQ(main.CurrentStage(), Stage::FrameworkStarted);
  // The holder goes away with the start-up scene, and no new scene replaced that one here.
  EXPECT_NE(E().Find("StartUpViewGO"), nullptr);
  const auto errors = log_.Messages(engine::LogType::Error);
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                          [](const std::string& e) { return e.find("Assets/Scenes/ScLogin") != std::string::npos; }));
}

TEST_F(MainTest, GameStartUpRunsOnce) {
  Tarnwell::Main& main = StartUpScene();
  main.GameStartUp();
  engine::Object* holder = main.StartUpViewGO();
  main.GameStartUp();
  // The second call keeps the first holder object and leaves one warning.
  EXPECT_EQ(main.StartUpViewGO(), holder);
  EXPECT_EQ(log_.Of(engine::LogType::Warning).size(), 1u);
}

TEST_F(MainTest, SceneInitFinishOfMapTwoShowsTheBattleWindow) {
  Tarnwell::Main& main = StartUpScene();
  lua::State& lua = Lua();
  // The main script has not been started in this test, so the function table that the window call
  // needs is defined by hand.
  ASSERT_TRUE(lua.DoString("GlobalFunc = {ShowWnd = function(name) shownWnd = name end}"));
  main.onSceneInitFinish(1);
  // Map 1 shows no window, so the global is still unset; map 2 sets it to the battle window's
  // name.
  EXPECT_FALSE(lua.GetGlobal<std::string>("shownWnd").has_value());
  main.onSceneInitFinish(2);
  EXPECT_EQ(lua.GetGlobal<std::string>("shownWnd"), "WndBattleMain");
  EXPECT_TRUE(AppFacade::Instance().ContainManager("LevelManager"));
}

}  // namespace
