#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app_const.h"
#include "startup/game_manager.h"
#include "startup_fixture.h"

namespace {

class StartupLuaTest : public startup_test::StartupTest {};

TEST_F(StartupLuaTest, ScriptsReadTheApplicationConstants) {
  root_.Write("package/.keep", "");
  lua::State& lua = Lua();
  struct Case {
    const char* expression;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"AppConst.DebugMode", "false"},
      {"AppConst.UpdateMode", "true"},
      {"AppConst.GameFrameRate", "60"},
      {"AppConst.StrataName", "QV"},
      {"AppConst.AppName", "Code/Tarnwell"},
      {"AppConst.ShowVersionInfo", "1.0."},
      {"AppConst.isMajia", "false"},
      {"AppConst.FrameworkRoot", E().GetDevice().DataPath() + "/Code/Tarnwell"},
      {"PathConst.GAME_CONFIG_FILE_NAME", "gameconfig.json"},
      {"PathConst.LUA_CORE_FOR_AB_DIR", "LuaAssetBundle/Core"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lua.DoString<std::string>(std::string("return tostring(") + c.expression + ")").value_or("?"), c.expected)
        << c.expression;
  }
}

TEST_F(StartupLuaTest, ScriptsSetTheRunTimeValues) {
  lua::State& lua = Lua();
  ASSERT_TRUE(lua.DoString(R"lua(
    AppConst.SocketAddress = "127.0.0.1"
    AppConst.SocketPort = 7001
    AppConst.UserId = "u1"
  )lua"));
  EXPECT_EQ(Tarnwell::AppConst::RuntimeValues(),
            (Tarnwell::AppRuntimeValues{.UserId = "u1", .SocketPort = 7001, .SocketAddress = "127.0.0.1"}));
  EXPECT_EQ(lua.GetGlobal<int>("AppConst.SocketPort"), 7001);
  EXPECT_FALSE(lua.DoString("AppConst.DebugMode = true"));  // read-only
  // A new run in the same process starts from the defaults again.
  Tarnwell::AppConst::ResetRuntimeValues();
  EXPECT_EQ(Tarnwell::AppConst::RuntimeValues(), Tarnwell::AppRuntimeValues{});
  EXPECT_EQ(lua.GetGlobal<std::string>("AppConst.SocketAddress"), "");
}

TEST_F(StartupLuaTest, ScriptsUseTheGameManager) {
  lua::State& lua = Lua();
  // Lua() above already made the host object, which this add requires.
  AppFacade::Instance().AddManager<Tarnwell::GameManager>("GameManager");
  // Two of these calls leave something to check, the quality level and `actionRan`. For the others
  // it is enough that the chunk runs to its end.
  ASSERT_TRUE(lua.DoString(R"lua(
    local gm = Object.Find("GameManager"):GetComponent("GameManager")
    gm:SetQualityLevel(1)
    gm:TestAction(function() actionRan = true end)
    gm:GCCollect()
    gm:GCCount()
    gm:FirstLoginInit()
    gm:TestLuaFunc(function() end)
  )lua"));
  EXPECT_EQ(E().GetDevice().QualityLevel(), 1);
  EXPECT_EQ(lua.GetGlobal<bool>("actionRan"), true);
  // Wrong argument types name the class and the operation.
  EXPECT_FALSE(lua.DoString(R"lua(Object.Find("GameManager"):GetComponent("GameManager"):SetQualityLevel("high"))lua"));
  const auto errors = log_.Messages(engine::LogType::Error);
  // Fatal on purpose, because back() on an empty vector is undefined behaviour.
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("SetQualityLevel"), std::string::npos) << errors.back();
}

}  // namespace
