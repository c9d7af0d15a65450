// Running one's own content in three commands: `tarnwell pack SRC OUT`,
// `tarnwell install OUT ROOT`, `tarnwell run --root ROOT --virtual`, with the
// scripts read from the bundle the pack made.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "support/files.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "scripthost/lua_manager.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the start-up flow: it reads the installed root's built-in
// manifest, and once that is done starts the scripts, as the update screen
// would, and ends the run when they have seen kScriptFrames frames. Reading
// the manifest takes workers real time, which fast virtual frames outpace.
class PackedScriptStarter : public engine::Component {
 public:
  static constexpr int kScriptFrames = 2000;
  static inline int framesBeforeScripts = -1;
  bool OnMessage(std::string_view name, const std::any&) override {
    if (name != "GameStartUp") return false;
    initialization_ = Strata::Versions::InitializeAsync();
    return true;
  }

 protected:
  void OnUpdate() override {
    ++frames_;
    if (framesBeforeScripts >= 0) {
      if (frames_ - framesBeforeScripts == kScriptFrames) GetEngine().Quit();
      return;
    }
    if (!initialization_ || !initialization_->IsDone()) return;
    framesBeforeScripts = frames_;
    if (auto* host = GetObject().GetComponent<Tarnwell::LuaManager>()) host->InitStart(false);
  }

 private:
  std::shared_ptr<Strata::InitializeVersions> initialization_;
  int frames_ = 0;
};

using testsupport::ReadFile;
using testsupport::WriteFile;

// Runs the command with what it prints swallowed.
int RunQuietly(std::vector<std::string> words) {
  testing::internal::CaptureStdout();
  const int code = testsupport::RunTarnwell(std::move(words));
  testing::internal::GetCapturedStdout();
  return code;
}

class InstallCommandTest : public ::testing::Test {
 protected:
  InstallCommandTest() {
    engine::Log::SetConsoleOutput(false);
    engine::ComponentClasses::Register<PackedScriptStarter>("PackedScriptStarter");
    PackedScriptStarter::framesBeforeScripts = -1;
    WriteFile(Source() / "build.json", R"({"manifest": "qv", "bundles": [
        {"name": "lua.bundle", "folders": [{"from": "Code/Lua", "as": "Assets/Code/Tarnwell/Lua"}]},
        {"name": "cfg.bundle", "folders": [{"from": "package/Assets/Config", "as": "Assets/Config"}]}]})");
    WriteFile(Source() / "package" / "StartUp.scene", R"({"objects": [{"name": "GameManager",
        "components": [{"class": "LuaManager"}, {"class": "PackedScriptStarter"}]}]})");
    WriteFile(Source() / "package" / "Assets" / "Config" / "Bundled.json", "{}");
    WriteFile(Source() / "package" / "Loose" / "notes.txt", "kept loose");
    // Every frame's time, as the script sees it.
    WriteFile(Source() / "Code" / "Lua" / "Main.lua.txt", R"lua(
function Main()
  deltas = io.open(Util.DataPath .. "deltas.txt", "w")
end
function LateUpdate(dt)
  deltas:write(string.format("%.12f\n", dt))
  deltas:flush()
end
)lua");
  }
  ~InstallCommandTest() override {}
  fs::path Source() const { return dir_ / "src"; }
  fs::path Packed() const { return dir_ / "out"; }
  fs::path Root() const { return dir_ / "root"; }

  testsupport::TempFolder temp_{"tw_install"};
  fs::path dir_ = temp_.Path();
};

TEST_F(InstallCommandTest, PackInstallAndRunTheScriptsFromTheBundleOnTheVirtualClock) {
  ASSERT_EQ(RunQuietly({"pack", Source().string(), Packed().string()}), 0);
  ASSERT_EQ(RunQuietly({"install", Packed().string(), Root().string()}), 0);

  const fs::path package = Root() / "package";
  for (const char* file : {"lua.bundle", "cfg.bundle", "qv", "qv.version"}) {
    EXPECT_TRUE(fs::is_regular_file(package / "Bundles" / file)) << file;
  }
  EXPECT_EQ(ReadFile(package / "Loose" / "notes.txt"), "kept loose");
  EXPECT_TRUE(fs::is_regular_file(package / "StartUp.scene"));
  // A loose copy of what a bundle holds would shadow the bundle.
  EXPECT_FALSE(fs::exists(package / "Assets" / "Config" / "Bundled.json"));
  const std::string settings = ReadFile(package / "PlayerSettings.json");
  for (const char* name : {"\"lua.bundle\"", "\"cfg.bundle\"", "\"qv\""}) {
    EXPECT_NE(settings.find(name), std::string::npos) << settings;
  }

  // Util.DataPath on a phone.
  fs::create_directories(Root() / "data" / "code" / "tarnwell");
  // Far more frames than the run needs: the starter ends it.
  ASSERT_EQ(RunQuietly({"run", "--root", Root().string(), "--virtual", "--frames", "5000000"}), 0);
  std::ifstream in(Root() / "data" / "code" / "tarnwell" / "deltas.txt");
  std::vector<double> deltas;
  for (double dt = 0; in >> dt;) deltas.push_back(dt);
  // Once started, the scripts see every frame, each one the fixed step long
  // however fast the machine ran it.
  ASSERT_GT(PackedScriptStarter::framesBeforeScripts, 0) << "the manifest was not read within the run";
  EXPECT_GE(deltas.size(), std::size_t(PackedScriptStarter::kScriptFrames));
  EXPECT_LE(deltas.size(), std::size_t(PackedScriptStarter::kScriptFrames + 1));
  for (double dt : deltas) ASSERT_NEAR(dt, 1.0 / 60, 1e-9);
}

TEST_F(InstallCommandTest, RefusesWhatIsNotAPackedFolder) {
  ASSERT_EQ(RunQuietly({"pack", Source().string(), Packed().string()}), 0);
  EXPECT_EQ(RunQuietly({"install", (dir_ / "missing").string(), Root().string()}), 2);
  // A source folder holds no manifest; a packed folder without package/ has nothing to run.
  EXPECT_EQ(RunQuietly({"install", Source().string(), Root().string()}), 1);
  fs::remove_all(Packed() / "package");
  EXPECT_EQ(RunQuietly({"install", Packed().string(), Root().string()}), 1);
  EXPECT_FALSE(fs::exists(Root() / "package" / "PlayerSettings.json"));
}

}  // namespace
