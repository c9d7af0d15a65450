// The presentation classes as the scripts reach them through `tarnwell run`:
// cameras and render textures, animators, particle systems, line renderers,
// materials, curves, tags, the screen and debug lines, with clear errors for
// destroyed objects and wrong arguments.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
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

// The scripts find these objects by name, so a name changed here has to change in
// kPresentationMain too. The numbers matter as well: the Eye stands 10 units back from a box 4
// units wide at the origin, so the box covers the middle pixel of the 64 by 64 texture and leaves
// pixel (0, 0) in the black background.
constexpr const char* kPresentationStartUp = R"({"objects": [
  {"name": "GameManager", "components": [{"class": "LuaManager"}, {"class": "ScriptStarter"}]},
  {"name": "Eye", "tag": "MainCamera", "position": [0, 0, -10],
   "components": [{"class": "Camera", "fields": {"backgroundColor": [0, 0, 0]}}]},
  {"name": "Ball", "components": [{"class": "MeshRenderer",
    "fields": {"proxy": "box", "size": [4, 4, 4], "materials": [{"color": [1, 0, 0]}]}}]},
  {"name": "Unit", "components": [{"class": "Animator", "fields": {"layers": [{"states": [
    {"name": "Idle", "length": 1, "loop": true}, {"name": "Walk", "length": 2, "loop": true}]}]}}]},
  {"name": "Sparks", "components": [{"class": "ParticleSystem", "fields": {"duration": 2, "loop": false}}]},
  {"name": "Beam", "components": [{"class": "LineRenderer"}]}
]})";

// Main fills the out table, but only the second LateUpdate writes it to presentation.txt, so a run
// of fewer than two frames leaves no file. The wait also lets the Destroy call made at the end of
// Main take effect: the global kept still holds the Ball's renderer, and reading it then has to
// raise the error stored under "destroyed".
constexpr const char* kPresentationMain = R"lua(
local out = {}
local function say(key, value) out[#out + 1] = key .. "=" .. tostring(value) end

function Main()
  local eye = Camera.main
  say("main", Camera.main.Object.Name)
  local p = eye:WorldToScreenPoint(Vector3(0, 0, 0))
  say("screen", string.format("%.1f,%.1f,%.1f", p.x, p.y, p.z))
  say("size", Screen.width .. "x" .. Screen.height)
  local texture = RenderTexture.New(64, 64)
  eye.targetTexture = texture
  eye:Render()
  local c = texture:GetPixel(32, 32)
  say("pixel", string.format("%.2f,%.2f,%.2f", c.r, c.g, c.b))
  say("corner", string.format("%.2f", texture:GetPixel(0, 0).r))
  say("png", texture:EncodeToPNG():sub(2, 4))

  local ball = Object.Find("Ball"):GetComponent("MeshRenderer")
  ball.material.color = Color(0, 1, 0)
  eye:Render()
  say("recoloured", string.format("%.2f", texture:GetPixel(32, 32).g))
  say("hasColor", ball.material:HasProperty("_Color"))
  say("hasClip", ball.material:HasProperty("_Clip"))

  local unit = Object.Find("Unit"):GetComponent("Animator")
  unit:Play("Walk", 0, 0.25)
  local state = unit:GetCurrentAnimatorStateInfo(0)
  say("state", state.name .. "@" .. state.normalizedTime)
  unit.updateMode = AnimatorUpdateMode.UnscaledTime
  say("mode", unit.updateMode)

  local sparks = Object.Find("Sparks"):GetComponent("ParticleSystem")
  sparks.main.simulationSpeed = 0.5
  say("sparks", tostring(sparks.isPlaying) .. "," .. sparks.simulationSpeed)

  local beam = Object.Find("Beam"):GetComponent("LineRenderer")
  beam.positionCount = 3
  beam:SetPosition(2, Vector3(1, 2, 3))
  say("beam", beam.positionCount .. ":" .. beam:GetPosition(2).z)
  say("badArgument", select(2, pcall(function() beam:SetPosition("two", 1) end)))

  local curve = AnimationCurve.Linear(0, 0, 2, 10)
  say("curve", curve:Evaluate(0.5))
  say("angle", string.format("%.1f", Vector3.Angle(Vector3(1, 0, 0), Vector3(0, 1, 0))))
  say("tagged", Object.Find("Eye").tag)
  say("renderers", #Object.Find("Ball"):GetComponentsInChildren("MeshRenderer") .. "," ..
      #Object.Find("Beam"):GetComponentsInChildren("Renderer"))
  Debug.DrawLine(Vector3(0, 0, 0), Vector3(1, 1, 1), Color.red, 1)

  Object.Find("Ball"):Destroy()
  kept = ball
end

local frame = 0
function LateUpdate(dt)
  frame = frame + 1
  if frame == 2 then
    say("destroyed", select(2, pcall(function() return kept.sortingOrder end)))
    local file = io.open(Util.DataPath .. "presentation.txt", "w")
    file:write(table.concat(out, "\n"), "\n")
    file:close()
  end
end
)lua";

class RunPresentationLuaTest : public ::testing::Test {
 protected:
  // Builds a complete root folder before the command starts. The classes are registered first
  // because the scene names its components by class name, and ScriptStarter exists only in the
  // test support code.
  RunPresentationLuaTest() {
    engine::Log::SetConsoleOutput(false);
    Tarnwell::RegisterScriptHostComponents();
    engine::ComponentClasses::Register<testsupport::ScriptStarter>("ScriptStarter");
    fs::create_directories(root_ / "package");
    fs::create_directories(root_ / "scripts");
    // The script opens its output with io.open, which creates a file but no folders, so the folder
    // must already be there.
    fs::create_directories(root_ / "data" / "code" / "tarnwell");
    std::ofstream(root_ / "package" / "StartUp.scene") << kPresentationStartUp;
    // The script reads this size back through Screen, and the centre that WorldToScreenPoint gives
    // follows from it.
    std::ofstream(root_ / "device.json") << R"({"screenWidth": 640, "screenHeight": 400})";
    std::ofstream(root_ / "scripts" / "Main.lua.txt") << kPresentationMain;
  }
  // Returns the command's exit code. At least two frames are needed for Said to find anything.
  int Run(int frames) {
    return testsupport::RunTarnwell({"run", "--root", root_.string(), "--lua-dir", (root_ / "scripts").string(),
                                     "--frames", std::to_string(frames)});
  }
  std::map<std::string, std::string> Said() const {
    return testsupport::ReadKeyValues(root_ / "data" / "code" / "tarnwell" / "presentation.txt");
  }

  // Declared before root_, because members are initialised in order and root_ takes its path from
  // this one.
  testsupport::TempFolder temp_{"tw_run_presentation"};
  fs::path root_ = temp_.Path();
};

TEST_F(RunPresentationLuaTest, ScriptsDriveThePresentationClassesUnderTheirEngineNames) {
  // Starts recording before the run, so that errors logged while the scripts load are caught too.
  testsupport::LogRecorder log;
  ASSERT_EQ(Run(4), 0);
  const auto said = Said();
  // With no output the later checks would say little, so this stops the test and shows the first
  // logged error, usually the script's own.
  ASSERT_FALSE(said.empty()) << (log.Errors().empty() ? "no output" : log.Errors().front().message);
  // Worked values: the origin seen from z = -10 lands in the middle of 640 by 400 at depth 10; the
  // line from (0, 0) to (2, 10) gives 2.5 at 0.5; position 2 is the last of three, and its z is 3.
  // Bytes 2 to 4 of any PNG file spell "PNG".
  const std::map<std::string, std::string> expected = {
      {"main", "Eye"},        {"screen", "320.0,200.0,10.0"},
      {"size", "640x400"},    {"pixel", "1.00,0.00,0.00"},
      {"corner", "0.00"},     {"png", "PNG"},
      {"recoloured", "1.00"}, {"hasColor", "true"},
      {"hasClip", "false"},   {"state", "Walk@0.25"},
      {"mode", "2"},          {"sparks", "true,0.5"},
      {"beam", "3:3"},        {"curve", "2.5"},
      {"angle", "90.0"},      {"tagged", "MainCamera"},
      {"renderers", "1,1"},
  };
  for (const auto& [key, value] : expected) {
    ASSERT_TRUE(said.contains(key)) << key;
    EXPECT_EQ(said.at(key), value) << key;
  }
  // The two provoked errors are matched by a part of their text: the wrong argument must name the
  // class and method, the dead object must be called destroyed.
  EXPECT_NE(said.at("badArgument").find("LineRenderer.SetPosition"), std::string::npos) << said.at("badArgument");
  EXPECT_NE(said.at("destroyed").find("destroyed"), std::string::npos) << said.at("destroyed");
  // Both provoked errors were caught by pcall, so neither may reach the log. The message is
  // evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front().message;
}

}  // namespace
