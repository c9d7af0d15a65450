// `tarnwell run --root R --lua-dir D --frames N` with the script host: the
// scripts come from the plain folder D, their `LateUpdate` gets every frame's
// time, and bad main scripts leave the run going to its last frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "scripthost/script_host_components.h"
#include "support/script_starter.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ScriptStarter;

// Runs scripts from a temporary folder under a scene with the script host, and gathers every error
// line logged meanwhile. The listener may be called from another thread, so errors_ is touched
// only while mutex_ is held.
class RunLuaTest : public ::testing::Test {
 protected:
  RunLuaTest() {
    engine::Log::SetConsoleOutput(false);
    // What the run command must register itself before it loads the scene.
    Tarnwell::RegisterScriptHostComponents();
    engine::ComponentClasses::Register<ScriptStarter>("ScriptStarter");
    // A static count, so it would otherwise still hold the frames of an earlier test.
    ScriptStarter::frames = 0;
    fs::create_directories(root_ / "package");
    fs::create_directories(LuaDir());
    // Where the scripts write: Util.DataPath on a phone.
    fs::create_directories(root_ / "data" / "code" / "tarnwell");
    std::ofstream(root_ / "package" / "StartUp.scene") << R"({"objects": [{"name": "GameManager",
        "components": [{"class": "LuaManager"}, {"class": "ScriptStarter"}]}]})";
    listener_ = engine::Log::AddAnyThreadListener([this](const engine::LogLine& line) {
      std::lock_guard lock(mutex_);
      if (line.type == engine::LogType::Error) errors_.push_back(line.message);
    });
  }
  // The listener captures this fixture. The destructor body runs before the members are destroyed,
  // so removing it here keeps a late log line from reaching a dead mutex_ or errors_.
  ~RunLuaTest() override { engine::Log::RemoveListener(listener_); }
  fs::path LuaDir() const { return root_ / "scripts"; }
  // Replaces any earlier script. The temporary stream closes at the end of the statement, so the
  // text is written out before Run starts.
  void WriteMain(const std::string& text) const { std::ofstream(LuaDir() / "Main.lua.txt") << text; }
  int Run(int frames) {
    std::vector<std::string> args = {
        "run", "--root", root_.string(), "--lua-dir", LuaDir().string(), "--frames", std::to_string(frames)};
    return testsupport::RunTarnwell(std::move(args));
  }
  // Returns a copy made under the lock, so callers can go through it without holding mutex_.
  std::vector<std::string> Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

  testsupport::TempFolder temp_{"tw_run_lua"};
  fs::path root_ = temp_.Path();
  engine::LogListenerId listener_ = 0;
  std::mutex mutex_;
  std::vector<std::string> errors_;
};

TEST_F(RunLuaTest, MainFromTheLuaFolderRecordsEveryFramesDelta) {
  // The file handle is a global so that it lasts from Main to every LateUpdate, and the flush
  // after each line means the results don't depend on when Lua closes the file.
  WriteMain(R"lua(
function Main()
  deltas = io.open(Util.DataPath .. "deltas.txt", "w")
end
function LateUpdate(dt)
  deltas:write(string.format("%.9f\n", dt))
  deltas:flush()
end
)lua");
  EXPECT_EQ(Run(120), 0);
  std::ifstream in(root_ / "data" / "code" / "tarnwell" / "deltas.txt");
  std::vector<double> deltas;
  // Reading ends when no further number can be extracted. A file that was never written gives an
  // empty list, which the size check below reports.
  for (double dt = 0; in >> dt;) deltas.push_back(dt);
  ASSERT_EQ(deltas.size(), 120u);
  for (double dt : deltas) {
    EXPECT_GE(dt, 0.0);
    EXPECT_LE(dt, 1.0 / 3);  // the engine's longest frame
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(RunLuaTest, ABadMainScriptLogsOneErrorAndTheRunGoesOnToItsLastFrame) {
  struct Case {
    const char* name;
    const char* main;  // null: no Main.lua.txt
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"missing", nullptr, "Main.lua.txt: the script file was not found"},
      {"syntax error", "function Main(\n", "Main.lua.txt:2:"},
      {"Main raises", "function Main()\n  local t = nil\n  return t.field\nend\n", "Main.lua.txt:3:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that isn't there is no error, so this also works in the first case. It keeps
    // a script from an earlier case out of one that wants none.
    fs::remove(LuaDir() / "Main.lua.txt");
    if (c.main != nullptr) WriteMain(c.main);
    {
      std::lock_guard lock(mutex_);
      // One listener serves all the cases, so errors left from the previous one would spoil the
      // count of exactly one.
      errors_.clear();
    }
    ScriptStarter::frames = 0;
    EXPECT_EQ(Run(30), 0);
    // All 30 frames were still run, so the script error didn't cut the run short.
    EXPECT_EQ(ScriptStarter::frames, 30);
    const std::vector<std::string> errors = Errors();
    // Stops the test on an empty list too, before errors[0] is read.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
  }
}

}  // namespace
