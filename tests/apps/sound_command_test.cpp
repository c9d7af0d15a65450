// `tarnwell sound --root DIR [--script FILE] --seconds S --mix OUT.wav`: the
// script's sounds rendered into a WAV file a person can listen to.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "engine/log.h"
#include "support/sound_signal.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the sound command on the demo content and judges it by its exit code and by the WAV file it
// leaves in a temporary folder. Run supplies the subcommand name, Script writes a Lua file to pass
// along, and Rms turns a time window of the decoded mix into a loudness that can be compared. The
// expected codes are 0 for a finished mix, 1 for a script error and 2 for bad usage.
fs::path DemoContent() { return fs::path(TARNWELL_CONTENT_DIR) / "demo"; }

class SoundCommandTest : public ::testing::Test {
 protected:
  SoundCommandTest() {
    engine::Log::SetConsoleOutput(false);
  }
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "sound");
    return testsupport::RunTarnwell(std::move(args));
  }
  fs::path Mix() const { return folder_ / "mix.wav"; }
  fs::path Script(const std::string& text) const {
    const fs::path file = folder_ / "script.lua";
    std::ofstream(file) << text;
    return file;
  }
  // Takes the samples of all channels together. A window that starts at or past the end of the
  // sound gives 0, the same as silence.
  static double Rms(const testsupport::DecodedSound& sound, double from, double seconds) {
    // Truncates to a whole frame before multiplying by the channel count, so the window starts on
    // the first channel. At 48000 Hz stereo, 0.2 s is frame 9600 and sample 19200.
    const auto first = static_cast<std::size_t>(from * sound.rate) * sound.channels;
    const auto last =
        std::min(sound.samples.size(), first + static_cast<std::size_t>(seconds * sound.rate) * sound.channels);
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += sound.samples[i] * sound.samples[i];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0;
  }

  testsupport::TempFolder temp_{"tw_sound_command"};
  // Initialised from temp_, so it has to stay declared after it.
  fs::path folder_ = temp_.Path();
};

TEST_F(SoundCommandTest, TheDemoContentPlaysItsSoundScriptIntoAWavFile) {
  ASSERT_EQ(Run({"--root", DemoContent().string(), "--seconds", "3", "--mix", Mix().string()}), 0);
  const auto mix = testsupport::ReadSound(Mix());
  EXPECT_EQ(mix.channels, 2);
  EXPECT_EQ(mix.rate, 48000);
  EXPECT_EQ(mix.samples.size(), 3u * 48000 * 2) << "exactly the seconds asked for";
  EXPECT_GT(Rms(mix, 0.2, 0.6), 0.01) << "the first music loop";
  EXPECT_GT(Rms(mix, 1.0, 0.2), Rms(mix, 0.2, 0.6)) << "an effect over the music";
}

TEST_F(SoundCommandTest, AScriptDrivesTheMix) {
  const fs::path script = Script(R"lua(
    local elapsed, stopped = 0, false
    function Main()
      local sound = LuaHelper.GetSoundManager()
      sound:SetMusicVolume(1)
      sound:PlayMusic("Sound/Music/Dusk")
    end
    function LateUpdate(dt)
      elapsed = elapsed + dt
      if elapsed >= 1 and not stopped then
        stopped = true
        LuaHelper.GetSoundManager():StopMusic()
      end
    end
  )lua");
  ASSERT_EQ(Run({"--root", DemoContent().string(), "--script", script.string(), "--seconds", "2.5", "--mix",
                 Mix().string()}),
            0);
  const auto mix = testsupport::ReadSound(Mix());
  EXPECT_GT(Rms(mix, 0.2, 0.6), 0.01);
  // StopMusic runs in the first frame at or past 1 s, so the fade ends near 1.7 s and the window
  // from 2.0 s lies clear of it.
  EXPECT_LT(Rms(mix, 2.0, 0.5), 1e-4) << "stopped after 1 s with its 0.7 s fade";
}

TEST_F(SoundCommandTest, AScriptErrorIsReportedAsAFailedRun) {
  const fs::path script = Script("function Main() LuaHelper.GetSoundManager():NoSuchThing() end\n");
  EXPECT_EQ(Run({"--root", DemoContent().string(), "--script", script.string(), "--seconds", "0.5", "--mix",
                 Mix().string()}),
            1);
}

TEST_F(SoundCommandTest, BadUsageExitsWithTwoAndWritesNothing) {
  const std::string root = DemoContent().string();
  const std::string mix = Mix().string();
  // Each row has one fault in otherwise complete arguments. The fixture's own folder serves as a
  // root that exists but holds no content.
  const std::vector<std::vector<std::string>> cases = {
      {"--root", root, "--seconds", "1"},
      {"--root", root, "--mix", mix},
      {"--root", root, "--seconds", "-1", "--mix", mix},
      {"--root", root, "--seconds", "nan", "--mix", mix},
      {"--root", root, "--seconds", "1", "--seconds", "2", "--mix", mix},
      {"--root", (folder_ / "nowhere").string(), "--seconds", "1", "--mix", mix},
      {"--root", folder_.string(), "--seconds", "1", "--mix", mix},
      {"--root", root, "--script", (folder_ / "none.lua").string(), "--seconds", "1", "--mix", mix},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(Run(args), 2) << line;
    // The rows share one output path, so a file left by one would also fail those after it.
    EXPECT_FALSE(fs::exists(Mix())) << line;
  }
}

}  // namespace
