// The set pieces and camera components as the scripts reach them through
// the shipped start-up of `tarnwell run` (its Main, the demo's start-up
// scene, the update screen starting the scripts): each script writes what it
// saw as key=value lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/log.h"
#include "scripthost/script_host_components.h"
#include "support/log_recorder.h"
#include "support/script_starter.h"
#include "support/shipped_runtime.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// say(key, value) collects a line; finish() writes them.
constexpr const char* kPrelude = R"lua(
GlobalFunc = {}
local out = {}
function say(key, value) out[#out + 1] = key .. "=" .. tostring(value) end
function finish()
  local file = io.open(Util.DataPath .. "setpieces.txt", "w")
  file:write(table.concat(out, "\n"), "\n")
  file:close()
end
function vec(v) return string.format("%.2f,%.2f,%.2f", v.x, v.y, v.z) end
)lua";

// Each test passes its script to Run and then compares what the script wrote with ExpectSaid. All
// of them share one output file name, and the script has to call finish() or there is nothing to
// read.
class RunSetpiecesLuaTest : public ::testing::Test {
 protected:
  // The template is put in the package here, before Run starts the client, so a script can make it
  // by its file name alone.
  RunSetpiecesLuaTest() {
    std::ifstream piece(fs::path(TARNWELL_CONTENT_DIR) / "battle" / "setpieces" / "BossEntrance.prefab");
    // Stream buffer iterators copy the file character by character without skipping white space,
    // so the template arrives unchanged.
    client_.WritePackageFile("BossEntrance.prefab", std::string(std::istreambuf_iterator<char>(piece), {}));
    // finish() opens its file with io.open, which does not create missing folders.
    fs::create_directories(client_.Root() / "data" / "code" / "tarnwell");
    std::ofstream(client_.Root() / "device.json") << R"({"screenWidth": 1080, "screenHeight": 2340})";
  }
  // Runs the script from its Main for `frames` frames of 1/60 s.
  void Run(const std::string& main, int frames) {
    // The prelude goes first so that say, finish and vec are defined as globals before the test's
    // own code uses them.
    client_.WriteScript("Main.lua.txt", kPrelude + main);
    // A failed ASSERT leaves only this helper, not the test; ExpectSaid still runs and then
    // reports that there was no output.
    ASSERT_TRUE(client_.Start());
    ASSERT_TRUE(client_.StartScripts());
    client_.Frames(frames);
  }
  // Checks only the keys it is given, so a script may write others. The log has to be the recorder
  // created before Run, because any error the scripts logged fails the test too.
  void ExpectSaid(const std::map<std::string, std::string>& expected, const testsupport::LogRecorder& log) {
    const auto said = testsupport::ReadKeyValues(client_.Root() / "data" / "code" / "tarnwell" / "setpieces.txt");
    ASSERT_FALSE(said.empty()) << (log.Errors().empty() ? "no output" : log.Errors().front().message);
    for (const auto& [key, value] : expected) {
      // Stops at a missing key, since at() on the next line would throw.
      ASSERT_TRUE(said.contains(key)) << key;
      EXPECT_EQ(said.at(key), value) << key;
    }
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front().message;
  }

  testsupport::ShippedRuntime client_;
};

// The callback ends the script's report, so an entrance that never finishes shows up as missing
// output. It is due after 3.0 seconds, and the 240 frames of 1/60 s give it 4. By then the boss
// has been brought from (-8, 0, 6) to (0, 1.5, 2).
TEST_F(RunSetpiecesLuaTest, ScriptsRunTheBossEntranceFromItsTemplate) {
  testsupport::LogRecorder log;
  Run(R"lua(
function Main()
  local piece = SetPieces.Instantiate("BossEntrance.prefab", nil)
  local ctrl = piece:GetComponent("BattleBossInCtrl")
  local boss = Object.Create("Boss", nil)
  boss.Transform.Position = Vector3(-8, 0, 6)
  ctrl:SetCharacterData(1, boss)
  say("root", ctrl:GetCameraRoot().Name)
  local started = Time.Time
  ctrl:ExecuteBehavior(function(ok)
    say("done", ok)
    say("after", string.format("%.1f", Time.Time - started))
    say("boss", vec(boss.Transform.Position))
    finish()
  end)
end
)lua",
      4 * 60);
  ExpectSaid({{"root", "CameraRoot"}, {"done", "true"}, {"after", "3.0"}, {"boss", "0.00,1.50,2.00"}}, log);
}

TEST_F(RunSetpiecesLuaTest, ScriptsRefereeDigitalBulletsAndCubes) {
  testsupport::LogRecorder log;
  // The bullet flies along z through blocks at 2, 4 and 6, all with colliders. The first cube
  // would go on reporting, so its callback sets StopIndex at the third report. Results are written
  // once 2.5 seconds have passed, inside the 180 frames, and out_done keeps later frames from
  // writing them again.
  Run(R"lua(
local contacts, finished, cubeReports = {}, {}, 0
function Main()
  local mgr = Object.Create("Digital", nil):AddComponent("DigitalMgr")
  mgr.BulletDestroyFuc = function(name) finished[#finished + 1] = "bullet:" .. name end
  mgr.CubeDestroyFuc = function(name) finished[#finished + 1] = "cube:" .. name end
  local shot = Object.Create("Shot", nil)
  shot:AddComponent("SphereCollider").isTrigger = true
  local bullet = shot:AddComponent("DigitalBullet")
  bullet.Speed = 20
  bullet.EnterFuc = function(a, b, tag) contacts[#contacts + 1] = a .. ">" .. b .. ">" .. tag end
  for i, tag in ipairs({"DigitalDestroy", "Untagged", "DigitalCube"}) do
    local block = Object.Create("Block" .. i, nil)
    block.tag = tag
    block.Transform.Position = Vector3(0, 0, i * 2)
    block:AddComponent("BoxCollider")
  end
  local drifting = Object.Create("Cube1", nil)
  drifting.Transform.LocalPosition = Vector3(-17, 0, 0)
  local cube = drifting:AddComponent("DigitalCube")
  cube.EnterFuc = function(name, tag)
    cubeReports = cubeReports + 1
    if cubeReports == 3 then cube.StopIndex = true end
  end
  say("transparency", cube:GetTransparency())
  local falling = Object.Create("Cube2", nil)
  mgr:CubeReset(falling.Transform, 2, 5)
  mgr:CubeDoMoveX(falling.Transform, -4, 0.5)
  local flying = Object.Create("Shot2", nil)
  mgr:BulletDoMove(flying.Transform)
  say("scale", vec(falling.Transform.LocalScale))
end
function LateUpdate()
  if Time.Time < 2.5 or out_done then return end
  out_done = true
  say("contacts", table.concat(contacts, ";"))
  say("finished", table.concat(finished, ";"))
  say("cubeReports", cubeReports)
  say("flown", string.format("%.1f", Object.Find("Shot2", false).Transform.Position.x))
  finish()
end
)lua",
      3 * 60);
  // Block2 is missing from the contacts because it is untagged, and Block3 is there because the
  // bullet flies on after its first contact. In the finished list the order counts: the cube's
  // move of 0.5 seconds ends before the second shot reaches x = 17.
  ExpectSaid({{"contacts", "Shot>Block1>DigitalDestroy;Shot>Block3>DigitalCube"},
              {"finished", "cube:Cube2;bullet:Shot2"},
              {"cubeReports", "3"},
              {"transparency", "0"},
              {"scale", "2.00,2.00,2.00"},
              {"flown", "17.0"}},
             log);
}

TEST_F(RunSetpiecesLuaTest, ScriptsAdjustCamerasPlayGuidedAnimationsAndFeedThePointer) {
  testsupport::LogRecorder log;
  // Several independent checks share one scene. PopB's delay "later" is not a number and must not
  // cause an error. Button 1 is pressed in Main and never released, so the second LateUpdate still
  // sees it held. The last values are written at frame 60 of 70, which leaves PopA nearly a second
  // to grow.
  Run(R"lua(
function Main()
  local rig = Object.Create("Rig", nil)
  local go = Object.Create("CameraGO", rig.Transform)
  Object.Create("CameraMap", rig.Transform)
  local camera = Object.Create("Cam", go.Transform):AddComponent("Camera")
  camera.fieldOfView = 30
  local adjust = rig:AddComponent("CameraFOVAdjust")
  adjust.mainCamera = {camera}
  adjust.IsMainScene = true
  adjust:SetCamaraFov()
  say("fov", string.format("%.2f", camera.fieldOfView))
  say("rig", string.format("%.2f", go.Transform.LocalPosition.y))

  local show = Object.Create("Show", nil):AddComponent("ShowAni")
  local a, b = Object.Create("PopA", nil), Object.Create("PopB", nil)
  show:AddShowGO({{a, "0.1"}, {b, "later"}})
  show:PlayShow()
  say("hidden", vec(a.Transform.LocalScale))
  say("aniTime", show:GetAniTime())

  local guide = Object.Create("Guide", nil):AddComponent("GuideBattleAnim")
  guide:AddUnitShowGo(Object.Create("Rider", nil))
  guide:AddUnitCarShowGo(Object.Create("Car", nil))
  guide:PlayUnitBoarding()
  guide:PlayCarShake()

  local window = Object.Create("Window", nil):AddComponent("EventTrigger")
  window:AddEntry(EventTrigger.Type.PointerEnter, function() say("entered", Time.FrameCount > 0) end)
  Input.SetMousePosition(10, 10)
  Input.PressButton(1)
  local ground = Object.Create("Ground", nil)
  ground:AddComponent("BoxCollider").size = Vector3(10, 1, 10)
  local ray = Ray()
  ray.origin = Vector3(0, 5, 0)
  ray.direction = Vector3(0, -1, 0)
  say("hit", string.format("%.2f", Physics.Raycast(ray, nil, nil).distance))
end
local frames = 0
function LateUpdate()
  frames = frames + 1
  if frames == 2 then say("held", Input.GetMouseButton(1)) say("pointer", vec(Input.mousePosition)) end
  if frames == 60 then
    say("shown", vec(Object.Find("PopA", false).Transform.LocalScale))
    finish()
  end
end
)lua",
      70);
  // The ray starts at y = 5 and meets the top of a box 1 unit high centred at 0, so it travels 5 -
  // 0.5 = 4.5. PopA has no size right after PlayShow and its full size by frame 60.
  ExpectSaid({{"fov", "36.56"},
              {"rig", "20.64"},
              {"hidden", "0.00,0.00,0.00"},
              {"aniTime", "0"},
              {"entered", "true"},
              {"hit", "4.50"},
              {"held", "true"},
              {"pointer", "10.00,10.00,0.00"},
              {"shown", "1.00,1.00,1.00"}},
             log);
}

}  // namespace

namespace {

// `tarnwell run --input FILE` feeds the pointer the scripts read.
TEST(RunInputScript, TheRunsPointerFollowsTheInputFile) {
  // This test runs the command on a plain folder instead of the shipped client, so it registers
  // the classes and lays out the root itself.
  engine::Log::SetConsoleOutput(false);
  Tarnwell::RegisterScriptHostComponents();
  engine::ComponentClasses::Register<testsupport::ScriptStarter>("ScriptStarter");
  testsupport::TempFolder root("tw_run_input");
  fs::create_directories(root.Path() / "package");
  fs::create_directories(root.Path() / "scripts");
  fs::create_directories(root.Path() / "data" / "code" / "tarnwell");
  std::ofstream(root.Path() / "package" / "StartUp.scene") << R"({"objects": [
    {"name": "GameManager", "components": [{"class": "LuaManager"}, {"class": "ScriptStarter"}]}]})";
  // finish() is called only on the release, so the output file exists only if the whole sequence
  // got through to the script.
  std::ofstream(root.Path() / "scripts" / "Main.lua.txt") << kPrelude << R"lua(
function Main() end
function LateUpdate()
  if Input.GetMouseButtonDown(0) then say("down", vec(Input.mousePosition)) end
  if Input.GetAxis("Mouse ScrollWheel") ~= 0 then say("wheel", Input.GetAxis("Mouse ScrollWheel")) end
  if Input.GetMouseButtonUp(0) then say("up", Input.GetMouseButton(0)) finish() end
end
)lua";
  // Each line is a time in seconds, an action and its values. The move stands before the press at
  // the same time, so the script already sees 300, 400 when the button goes down. The release at
  // 0.4 must fall within the run's 60 frames.
  std::ofstream(root.Path() / "input.txt") << "0.2 move 300 400\n0.2 press 0\n0.3 wheel 0.5\n0.4 release 0\n";
  std::ofstream(root.Path() / "bad.txt") << "0.2 tap 3\n";
  // Both runs start from these arguments and differ only in the input file added at the end.
  const std::vector<std::string> run = {
      "run",      "--root", root.Path().string(), "--lua-dir", (root.Path() / "scripts").string(), "--virtual",
      "--frames", "60"};
  std::vector<std::string> bad = run;
  bad.insert(bad.end(), {"--input", (root.Path() / "bad.txt").string()});
  // Capturing starts just before the bad run, so the text examined belongs to that run alone. An
  // unknown action such as "tap" has to end the command with code 2 and name the line at fault.
  testing::internal::CaptureStderr();
  EXPECT_EQ(testsupport::RunTarnwell(bad), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("input line 1 is not an entry"), std::string::npos);

  std::vector<std::string> good = run;
  good.insert(good.end(), {"--input", (root.Path() / "input.txt").string()});
  ASSERT_EQ(testsupport::RunTarnwell(good), 0);
  const auto said = testsupport::ReadKeyValues(root.Path() / "data" / "code" / "tarnwell" / "setpieces.txt");
  // A key that was never written makes at() throw, which the test framework reports as a failure.
  EXPECT_EQ(said.at("down"), "300.00,400.00,0.00");
  EXPECT_EQ(said.at("wheel"), "0.5");
  // In the frame of the release the button already counts as not held.
  EXPECT_EQ(said.at("up"), "false");
}

}  // namespace
