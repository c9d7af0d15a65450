// The scene levels as the scripts reach them in the running client
// (LuaHelper.GetLevelManager): the loading bar's values, loading a scene by
// index with its completion, a superseded or impossible load, and a scene
// added beside the shown one by build index.

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "support/shipped_runtime.h"

namespace {

using testsupport::ShippedRuntime;

TEST(RunLevelLua, ScriptsLoadAndAddScenesByIndexAndSetTheLoadingBar) {
  ShippedRuntime client;
  client.WritePackageFile("Assets/Scenes/ScBattle.scene",
                          R"({"name": "ScBattle", "objects": [{"name": "BattleRoot"}]})");
  client.WritePackageFile("Assets/Scenes/ScDungeon.scene",
                          R"({"name": "ScDungeon", "objects": [{"name": "DungeonRoot"}]})");
  client.WriteScript("Main.lua.txt", R"lua(
Levels = {calls = ""}
GlobalFunc = GlobalFunc or {}
function GlobalFunc.UpdateFlag() end
function GlobalFunc.GoToLoginUI()
  local levels = LuaHelper.GetLevelManager()
  levels:SetToProgress(50, 2, 3)
  Levels.bar = string.format("%.4f,%d,%d", levels.m_tempo, levels.m_step, levels.toPercent)
  levels:SetToProgress(10, 0, 1)
  Levels.instant = levels.m_tempo > 1e30 and levels.m_tempo < math.huge
  -- Replaced before it runs: never called, though its own load ends first.
  levels:LoadLevel(9, function() Levels.calls = Levels.calls .. "bad;" end, true)
  levels:SetToProgress(20, 1, 7)
  levels:LoadLevel(2, function()
    Levels.calls = Levels.calls .. levels:GetSceneName() .. ":" .. levels.currentMapID .. ";"
    levels:AddLevel(4)
  end, false)
  Levels.keptBar = levels.m_step
end
)lua");
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  client.StepUntil([&] { return client.Engine().Find("DungeonRoot") != nullptr; }, 200);
  EXPECT_EQ(client.Global<std::string>("Levels.bar").value_or(""), "0.0250,3,50");
  EXPECT_TRUE(client.Global<bool>("Levels.instant").value_or(false));
  EXPECT_EQ(client.Global<int>("Levels.keptBar").value_or(-1), 7);  // no loading screen asked: kept
  EXPECT_EQ(client.Global<std::string>("Levels.calls").value_or(""), "ScBattle:2;");
  // Added beside the battle scene, which stays the active one.
  EXPECT_NE(client.Engine().Find("DungeonRoot"), nullptr);
  EXPECT_NE(client.Engine().Find("BattleRoot"), nullptr);
  EXPECT_EQ(client.Engine().ActiveSceneName(), "ScBattle");
}

}  // namespace
