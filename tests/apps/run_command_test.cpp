/*
 * Drives the `run` command inside the test process and checks its exit codes: 0 for a finished
 * run, 1 for a start-up scene that can't be parsed, 2 for bad usage. The fixture writes a small
 * package whose start-up scene names a probe component, and Run puts the command word in front of
 * each test's options. The probe reports through static fields, which the tests read once the run
 * has returned.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;

// Placed in the test's start-up scene: counts what the run gives it.
class RunProbe : public engine::Component {
 public:
  // Static because the run creates the component from the scene by its class name, so the tests
  // never hold the instance.
  static inline int startUps = 0;
  static inline int updates = 0;
  static inline std::string luaDir;
  bool OnMessage(std::string_view name, const std::any&) override {
    if (name != "GameStartUp") return false;
    ++startUps;
    luaDir = GetEngine().LaunchArgument("lua-dir").value_or("");
    return true;
  }

 protected:
  void OnUpdate() override { ++updates; }
};

class RunCommandTest : public ::testing::Test {
 protected:
  RunCommandTest() {
    engine::Log::SetConsoleOutput(false);
    // The scene refers to the class by this string, so it has to be registered before a run loads
    // the scene.
    engine::ComponentClasses::Register<RunProbe>("RunProbe");
    // GoogleTest builds a new fixture for each test, but statics outlive it; without this reset
    // counts would carry over.
    RunProbe::startUps = RunProbe::updates = 0;
    RunProbe::luaDir.clear();
    fs::create_directories(root_ / "package");
    std::ofstream(root_ / "package" / "StartUp.scene")
        << R"({"objects": [{"name": "GameManager", "components": [{"class": "RunProbe"}]}]})";
  }
  ~RunCommandTest() override {}
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "run");
    return testsupport::RunTarnwell(std::move(args));
  }

  testsupport::TempFolder temp_{"tw_run"};
  // Must stay below temp_: members are initialised in declaration order, and this one reads temp_.
  fs::path root_ = temp_.Path();
};

TEST_F(RunCommandTest, RunsTheStartUpSceneForTheGivenFrames) {
  const fs::path lua = root_ / "lua";
  fs::create_directories(lua);
  EXPECT_EQ(Run({"--root", root_.string(), "--lua-dir", lua.string(), "--frames", "3"}), 0);
  EXPECT_EQ(RunProbe::startUps, 1);
  EXPECT_EQ(RunProbe::updates, 3);
  EXPECT_EQ(RunProbe::luaDir, fs::absolute(lua).string());
  EXPECT_TRUE(fs::is_directory(root_ / "data"));
  EXPECT_TRUE(fs::is_directory(root_ / "cache"));
}

TEST_F(RunCommandTest, RunsForSeconds) {
  EXPECT_EQ(Run({"--root=" + root_.string(), "--seconds", "0.05"}), 0);
  // The number of frames in 0.05 real seconds depends on the machine, so only a lower bound holds.
  EXPECT_GE(RunProbe::updates, 1);
}

// On the virtual clock a second is sixty fixed steps, however fast they run.
TEST_F(RunCommandTest, VirtualSecondsRunAFixedNumberOfFrames) {
  EXPECT_EQ(Run({"--root", root_.string(), "--virtual", "--seconds=2"}), 0);
  EXPECT_EQ(RunProbe::updates, 120);
}

TEST_F(RunCommandTest, BadUsageExitsTwo) {
  const std::string root = root_.string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--root"},
      {"--root", root, "--bogus"},
      {"--root", root, "--frames", "3", "--seconds", "1"},
      {"--root", root, "--frames", "-1"},
      {"--root", root, "--frames", "3x"},
      {"--root", root, "--seconds", "soon"},
      {"--root", root, "--root", root},
      {"--root", (root_ / "missing").string()},
      {"--root", (root_ / "package" / "StartUp.scene").string()},  // a file, not a folder
      {"--root", (root_ / "package").string()},                    // no start-up scene there
      {"--root", root, "--lua-dir", (root_ / "nolua").string()},
      {"extra"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(Run(args), 2) << shown;
  }
  // The count adds up over all the cases above, so zero means that none of them got as far as a
  // frame.
  EXPECT_EQ(RunProbe::updates, 0);
}

TEST_F(RunCommandTest, DamagedStartUpSceneIsFailedWorkAndExitsOne) {
  // Opening the stream truncates the scene the fixture wrote, and the temporary closes at the end
  // of the statement, so the run reads the damaged text.
  std::ofstream(root_ / "package" / "StartUp.scene") << "{ not json";
  EXPECT_EQ(Run({"--root", root_.string(), "--frames", "1"}), 1);
}

}  // namespace
