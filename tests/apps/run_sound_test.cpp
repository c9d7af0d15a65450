// `tarnwell run` on the installed demo content with scripts from a plain
// folder: the shipped start-up adds the sound manager, the start-up scene's
// sound component builds the groups, and the scripts play music and effects
// through `LuaHelper.GetSoundManager()`; the volume and mute they set are
// stored and hold for the next run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "devtools/content_build.h"
#include "devtools/content_install.h"
#include "engine/log.h"
#include "support/log_recorder.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The demo content packed and installed, as `tarnwell pack` and `tarnwell
// install` lay it out.
void InstallDemo(const fs::path& packed, const fs::path& root) {
  const fs::path content = fs::path(TARNWELL_CONTENT_DIR) / "demo";
  ASSERT_EQ(Tarnwell::devtools::BuildContent(content.string(), packed.string()).error, "");
  ASSERT_EQ(Tarnwell::devtools::InstallPacked(packed, root), "");
}

class RunSoundTest : public ::testing::Test {
 protected:
  RunSoundTest() {
    engine::Log::SetConsoleOutput(false);
    InstallDemo(root_ / "packed", root_ / "root");
    fs::create_directories(root_ / "lua");
    std::ofstream(root_ / "lua" / "Main.lua.txt") << R"lua(
GlobalFunc = {}
local sound, elapsed, reported = nil, 0, false
function GlobalFunc.GoToLoginUI()
  sound = LuaHelper.GetSoundManager()
  Util.Log(string.format("sound: at start music mute %s, volume %.2f",
                         tostring(SoundComponent.GlobalMusicMute), SoundComponent.GlobalMusicVolume))
  sound:SetMusicVolume(0.6)
  sound:SetMusicMute(true)
  sound:PlayMusic("Sound/Music/Dawn")
  hit = sound:PlaySound("Sound/Sfx/Hit", true)
end
function LateUpdate(dt)
  if not sound then return end
  elapsed = elapsed + dt
  if elapsed > 0.5 and not reported then
    reported = true
    Util.Log(string.format("sound: music %s, hit %d, groups %s on %s", tostring(SoundManager.MusicSerialId), hit,
                           table.concat(SoundComponent.GroupNames(), ","), SoundComponent.Instance.Object.Name))
  end
end
)lua";
  }
  int Run() {
    std::vector<std::string> args = {
        "run", "--root", (root_ / "root").string(), "--lua-dir", (root_ / "lua").string(), "--seconds", "1.5"};
    return testsupport::RunTarnwell(std::move(args));
  }
  std::vector<std::string> SoundLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : log_.Messages()) {
      if (line.rfind("sound: ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  testsupport::TempFolder temp_{"tw_run_sound"};
  fs::path root_ = temp_.Path();
  testsupport::LogRecorder log_;
};

TEST_F(RunSoundTest, ScriptsPlaySoundThroughTheShippedStartUpAndTheirSettingsHold) {
  ASSERT_EQ(Run(), 0);
  std::vector<std::string> lines = SoundLines();
  ASSERT_EQ(lines.size(), 2u) << "the scripts started and reported";
  EXPECT_EQ(lines[0], "sound: at start music mute false, volume 0.50");
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex(R"(sound: music \d+, hit \d+, groups Music,Sound,UISound on Sound)")))
      << lines[1] << ": the start-up scene's sound component plays them";
  const auto stored = nlohmann::json::parse(std::ifstream(root_ / "root" / "data" / "settings.json"));
  EXPECT_EQ(stored.dump().find("Code/Tarnwell_Music") != std::string::npos, true) << stored.dump();

  log_.Clear();
  ASSERT_EQ(Run(), 0);
  lines = SoundLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "sound: at start music mute true, volume 0.60") << "read back at the next launch";
}

}  // namespace
