// The battle presentation classes as the scripts reach them through
// `tarnwell run`: each script writes what it saw as key=value lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/tarnwell_command.h"
#include "cli.h"
#include "engine/log.h"
#include "scripthost/script_host_components.h"
#include "support/log_recorder.h"
#include "support/script_starter.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The class names are looked up among the registered components, so "ScriptStarter" has to be the
// name the fixture registers it under.
constexpr const char* kStartUp = R"({"objects": [
  {"name": "GameManager", "components": [{"class": "LuaManager"}, {"class": "ScriptStarter"}]}
]})";

// Helpers every script below starts with: say(key, value) collects a line,
// and the lines are written on the frame named by `finish_at`.
constexpr const char* kBattlePrelude = R"lua(
local out = {}
function say(key, value) out[#out + 1] = key .. "=" .. tostring(value) end
function finish()
  local file = io.open(Util.DataPath .. "battle.txt", "w")
  file:write(table.concat(out, "\n"), "\n")
  file:close()
end
)lua";

// Each test runs one script through a whole `tarnwell run` and reads the script's findings from a
// file afterwards. The script has to call finish() within the frames it is given; otherwise there
// is no output to compare.
class RunBattleLuaTest : public ::testing::Test {
 protected:
  RunBattleLuaTest() {
    engine::Log::SetConsoleOutput(false);
    Tarnwell::RegisterScriptHostComponents();
    engine::ComponentClasses::Register<testsupport::ScriptStarter>("ScriptStarter");
    fs::create_directories(root_ / "package");
    fs::create_directories(root_ / "scripts");
    // The prelude's io.open creates a file but no folders, so without this folder it would return
    // nil and finish() would fail on the write.
    fs::create_directories(root_ / "data" / "code" / "tarnwell");
    // The stream is a temporary that closes at the end of the statement, so the scene is complete
    // on disk before any run reads it.
    std::ofstream(root_ / "package" / "StartUp.scene") << kStartUp;
  }
  // On the virtual clock each frame is 1/60 s, so scripts can count on times.
  int Run(const std::string& main, int frames, bool virtualClock = false) {
    // The prelude comes first in the same file, so say and finish exist by the time Main is called
    // and share its local list of lines.
    std::ofstream(root_ / "scripts" / "Main.lua.txt") << kBattlePrelude << main;
    std::vector<std::string> args{
        "run", "--root", root_.string(), "--lua-dir", (root_ / "scripts").string(), "--frames", std::to_string(frames)};
    if (virtualClock) args.push_back("--virtual");
    return testsupport::RunTarnwell(args);
  }
  std::map<std::string, std::string> Said() const {
    return testsupport::ReadKeyValues(root_ / "data" / "code" / "tarnwell" / "battle.txt");
  }
  // Keys that the script said but the test does not list are ignored. An ASSERT in here leaves
  // only this helper, not the test that called it.
  void ExpectSaid(const std::map<std::string, std::string>& expected, const testsupport::LogRecorder& log) const {
    const auto said = Said();
    // A script that fails before finish() leaves no file, so the first logged error is shown here
    // as the likely cause.
    ASSERT_FALSE(said.empty()) << (log.Errors().empty() ? "no output" : log.Errors().front().message);
    for (const auto& [key, value] : expected) {
      ASSERT_TRUE(said.contains(key)) << key;
      EXPECT_EQ(said.at(key), value) << key;
    }
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front().message;
  }

  // Declared ahead of root_, whose initializer reads this folder's path.
  testsupport::TempFolder temp_{"tw_run_battle"};
  fs::path root_ = temp_.Path();
};

// The battle is paused with unit 7 exempt and unit 8 not, and -1 asks about the battle as a whole.
// The exemption shows only during the pause: after SetPause(31, false), CheckUnscale gives false
// although nobody withdrew it. A battle that was removed counts as not paused.
TEST_F(RunBattleLuaTest, ScriptsPauseABattleWithAnExemptUnit) {
  // The recorder has to exist before the run, so that errors logged by the script are there for
  // ExpectSaid.
  testsupport::LogRecorder log;
  ASSERT_EQ(Run(R"lua(
function Main()
  local pause = BattlePauseCtrl.Instance
  pause:AddBattle(31)
  pause:AddBattleUnit(31, 7)
  pause:AddBattleUnit(31, 8)
  pause:SetUnitUnscale(31, 7, true)
  pause:SetPause(31, true)
  say("exempt", pause:CheckPause(31, 7))
  say("frozen", pause:CheckPause(31, 8))
  say("battle", pause:CheckPause(31, -1))
  say("unscaled", BattlePauseCtrl.Instance:CheckUnscale(31, 7))
  pause:SetPause(31, false)
  say("resumed", pause:CheckUnscale(31, 7))
  pause:RemoveBattle(31)
  say("removed", pause:CheckPause(31, -1))
  finish()
end
)lua",
                2),
            0);
  ExpectSaid({{"exempt", "false"},
              {"frozen", "true"},
              {"battle", "true"},
              {"unscaled", "true"},
              {"resumed", "false"},
              {"removed", "false"}},
             log);
}

// A heading of 90 is bent only by a unit in the tree that was inserted under the side named in the
// last argument: with 2 the unit ahead turns it, with 1 it stays 90. Removing the unit restores
// 90, and a unit inserted after ClearTree no longer bends it either. The three calls before
// finish() have no result to compare; they only must not log an error.
TEST_F(RunBattleLuaTest, ScriptsIndexUnitsAndSteerAroundThem) {
  testsupport::LogRecorder log;
  ASSERT_EQ(Run(R"lua(
function Main()
  local mgr = Object.Create("Battle", nil):AddComponent("BattleObjMgr")
  say("class", tostring(mgr.InitQuadTree ~= nil))
  mgr:InitQuadTree(-10, -10, 100, 100)
  say("free", mgr:GetMoveDegree(0, 0, 0, 5, 0, 1, 99, 2))
  -- A defending unit centred at (1, 0) stands in the way east.
  mgr:InsertTree(7, 2, false, 0.5, -0.5, 1, 1)
  local around = mgr:GetMoveDegree(90, 0, 0, 5, 0, 1, 99, 2)
  say("around", around ~= 90)
  say("ownSide", mgr:GetMoveDegree(90, 0, 0, 5, 0, 1, 99, 1))
  mgr:RemoveTreeObj(7, 2)
  say("removed", mgr:GetMoveDegree(90, 0, 0, 5, 0, 1, 99, 2))
  mgr:InitQuadTree(0, 0, 100, 100, 2)
  mgr:ClearTree()
  mgr:InsertTree(7, 2, false, 0.5, -0.5, 1, 1)
  say("cleared", mgr:GetMoveDegree(90, 0, 0, 5, 0, 1, 99, 2))
  mgr:SetMaxStrategyDetect(3)
  mgr:SetIsBreak(true)
  mgr:ShowTree(0)
  finish()
end
)lua",
                2),
            0);
  ExpectSaid(
      {{"class", "true"}, {"free", "90"}, {"around", "true"}, {"ownSide", "90"}, {"removed", "90"}, {"cleared", "90"}},
      log);
}

// The list keeps duplicates and RemoveAgent takes out one entry: a, b, a less one a leaves 2. So
// agent a is still listed, and by frame 10 the two have been pushed apart, a below x = 0 and b
// beyond x = 1, without leaving the ground plane or changing b's destination.
TEST_F(RunBattleLuaTest, ScriptsListAgentsThatAvoidanceKeepsApart) {
  testsupport::LogRecorder log;
  ASSERT_EQ(Run(R"lua(
local frame = 0
function Main()
  avoid = Object.Create("Crowd", nil):AddComponent("Avoidance")
  a = Object.Create("A", nil):AddComponent("NavMeshAgent")
  b = Object.Create("B", nil):AddComponent("NavMeshAgent")
  b.Transform.Position = Vector3(1, 0, 0)
  b.destination = Vector3(5, 0, 0)
  avoid:AddAgent(a)
  avoid:AddAgent(b)
  avoid:AddAgent(a)
  avoid:RemoveAgent(a)
  say("listed", #avoid.agents)
  avoid.maxAvoidanceDistance = 2
  say("square", avoid.sqrMaxAvoidanceDistance)
end
function LateUpdate(dt)
  frame = frame + 1
  if frame == 10 then
    say("apart", a.position.x < 0 and b.position.x > 1)
    say("level", a.position.y == 0 and a.position.z == 0)
    avoid.agents = {}
    say("replaced", #avoid.agents)
    say("destination", b.destination.x)
    finish()
  end
end
)lua",
                12),
            0);
  ExpectSaid(
      {{"listed", "2"}, {"square", "4"}, {"apart", "true"}, {"level", "true"}, {"replaced", "0"}, {"destination", "5"}},
      log);
}

// Both summons fly from the origin towards x = 100 over 1000 seconds, so neither can have arrived
// by frame 10. With the time scale at 0 the one of unit 1 stays at exactly 0, while the one of the
// exempt unit 2 moves. DestroySummon leaves the object readable but inactive, and after ClearAll
// the battle is no longer known as paused.
TEST_F(RunBattleLuaTest, ScriptsFlySummonsThatAPauseFreezesExceptForTheExemptOwner) {
  testsupport::LogRecorder log;
  ASSERT_EQ(Run(R"lua(
local frame = 0
function Main()
  mgr = Object.Create("Battle", nil):AddComponent("BattleObjMgr")
  local effects = Object.Create("Effects", nil)
  mgr:SetRoot(nil, effects.Transform)
  mgr:InitBattle(61)
  mgr:AddUnitPauseCtrl(1)
  mgr:AddUnitPauseCtrl(2)
  mgr:Enable()
  frozen = mgr:CreateSummonToPos(10, 1, 1, 0, 0, 0, 100, 0, 0, 1000)
  exempt = mgr:CreateSummonToPos(20, 2, 1, 0, 0, 0, 100, 0, 0, 1000)
  say("parent", frozen.Parent.Object.Name)
  BattlePauseCtrl.Instance:SetUnitUnscale(61, 2, true)
  mgr:SetBattleTimeScale(0)
end
function LateUpdate(dt)
  frame = frame + 1
  if frame == 10 then
    say("frozen", frozen.Position.x == 0)
    say("exempt", exempt.Position.x > 0)
    mgr:DestroySummon(20)
    say("recycled", exempt.Object.ActiveSelf)
    mgr:ClearAll()
    say("forgotten", BattlePauseCtrl.Instance:CheckPause(61, -1))
    finish()
  end
end
)lua",
                12),
            0);
  ExpectSaid(
      {{"parent", "Effects"}, {"frozen", "true"}, {"exempt", "true"}, {"recycled", "false"}, {"forgotten", "false"}},
      log);
}

// All timed flights last 0.5 s. On the virtual clock frame 17 comes about 0.28 s after the start,
// near the middle of a flight, and frame 45 at 0.75 s, when all have ended. On the real clock
// these frame numbers would mean nothing.
TEST_F(RunBattleLuaTest, ScriptsFlyEveryKindOfSummonFromUnitsAndPoints) {
  testsupport::LogRecorder log;
  ASSERT_EQ(Run(R"lua(
local frame = 0
local flights = {}
local function r(v)
  v = math.floor(v * 100 + 0.5) / 100
  if v == 0 then v = 0 end  -- no "-0.00"
  return string.format("%.2f", v)
end
local function at(tr)
  local p = tr.Position
  return r(p.x) .. "," .. r(p.y) .. "," .. r(p.z)
end
function Main()
  mgr = Object.Create("Battle", nil):AddComponent("BattleObjMgr")
  mgr:SetRoot(nil, Object.Create("Effects", nil).Transform)
  mgr:InitBattle(62)
  mgr:AddUnitPauseCtrl(1)
  mgr:Enable()
  mgr:CreateAndGetUnitGO(1, 1, 0, 0, 0, 0, 1, 0)
  mgr:CreateAndGetUnitGO(2, 2, 8, 0, 0, 180, 1, 0)
  flights.onPos = mgr:CreateSummonOnPos(1, 1, 3, 0, 3)
  flights.onTarget = mgr:CreateSummonOnTarget(2, 1, 2, 2, "Hit")
  flights.moveBy = mgr:CreateSummonMoveBy(3, 1, 1, "Muzzle", 90, 16, 0.5, 0, 1, 0)
  flights.moveTo = mgr:CreateSummonMoveTo(4, 1, 1, 1, "Muzzle", 0, 1, 0, 2, 2, "Hit", 0, 1, 2, 0.5)
  flights.u2p = mgr:CreateSummonU2P(5, 1, 1, "Muzzle", 4, 0, -4, 0.5)
  flights.toPos = mgr:CreateSummonToPos(6, 1, 1, 1, 1, 1, 5, 1, -3, 0.5)
  flights.radianTo = mgr:CreateSummonRadianTo(7, 1, 1, 1, "Muzzle", 2, 2, "Hit", 0, 0, 0, 4, 0.5)
  flights.radianToPos = mgr:CreateSummonRadianToPos(8, 1, 1, "Muzzle", 0, 0, 8, 2, 0.5, true)
  flights.missile = mgr:CreateSummonMissile(9, 1, "Muzzle", 2, "Hit", 2, 0.5, 90, 0.5, true)
  say("missingUnit", tostring(mgr:CreateSummonMoveBy(10, 99, 1, "", 0, 1, 1, 0, 0, 0)))
  mgr:CreateSummonRender(3, 1, "noSuchPool", "", 1)
  mgr:DestroySummonRender(3)
end
function LateUpdate(dt)
  frame = frame + 1
  if frame == 17 then
    -- About half way (the frame order within a frame may shift it by one): at the top of the arc.
    local p = flights.radianTo.Position
    say("halfwayHeight", string.format("%.1f", p.y))
    say("halfwayAhead", p.x > 3.5 and p.x < 4.5)
  end
  if frame == 45 then
    for name, tr in pairs(flights) do say(name, at(tr)) end
    mgr:DestroySummon(9)
    say("destroyed", flights.missile.Object.ActiveSelf)
    mgr:ClearAll()
    finish()
  end
end
)lua",
                47, true),
            0);
  // The end points follow from the arguments. moveBy goes in direction 90, along x, at 16 for 0.5
  // s: 8, at a height of 1. moveTo ends at unit 2, which stands at (8, 0, 0), plus its offset (0,
  // 1, 2). The units have no renders here, so the names "Muzzle" and "Hit" find no bind point and
  // the units' own positions count. An unknown unit, 99, gives nil instead of a summon.
  ExpectSaid({{"onPos", "3.00,0.00,3.00"},
              {"onTarget", "8.00,0.00,0.00"},
              {"moveBy", "8.00,1.00,0.00"},
              {"moveTo", "8.00,1.00,2.00"},
              {"u2p", "4.00,0.00,-4.00"},
              {"toPos", "5.00,1.00,-3.00"},
              {"radianTo", "8.00,0.00,0.00"},
              {"radianToPos", "0.00,0.00,8.00"},
              {"missile", "8.00,0.00,0.00"},
              {"halfwayHeight", "2.0"},
              {"halfwayAhead", "true"},
              {"missingUnit", "nil"},
              {"destroyed", "false"}},
             log);
}

}  // namespace
