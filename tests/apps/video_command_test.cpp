// `tarnwell video FILE [--at SECONDS] [--out FILE.png]` on the demo's clip
// and on files it must refuse.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/image.h"
#include "platform/engine/engine_fixture.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunTarnwell;

const std::string kDemoClip =
    (fs::path(TARNWELL_CONTENT_DIR) / "demo" / "package" / "Assets" / "ResSource" / "Video" / "Intro.mp4").string();

TEST(VideoCommand, PrintsTheDemoClipsFactsAndWritesAFrame) {
  testsupport::TempFolder temp("tw_video_command");
  const fs::path out = temp.Path() / "frame.png";
  testing::internal::CaptureStdout();
  // The clip's numbers fit together: 3.000 s at 10 fps makes 30 frames, and 1.5 s lands on frame
  // 15.
  const int exit = RunTarnwell({"video", kDemoClip, "--at", "1.5", "--out", out.string()});
  // Ends the capture before the first ASSERT, which could otherwise leave the test with stdout
  // still captured.
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(exit, 0) << printed;
  // The spaces and the line end are part of each match, so a change to the column layout fails
  // here too.
  EXPECT_NE(printed.find("length      3.000 s\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("size        320x180\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("frame rate  10.000 fps\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("frames      30\n"), std::string::npos) << printed;
  std::string problem;
  const auto frame = engine::Image::DecodePng(enginetest::ReadFile(out), &problem);
  ASSERT_TRUE(frame) << problem;
  ASSERT_EQ(frame->Width(), 320);
  ASSERT_EQ(frame->Height(), 180);
  // Frame 15 of 30: the white bar has crossed half way (x 144 ... 175).
  const engine::Color bar = frame->GetPixel(160, 90);
  // Bounds instead of exact colours, since video coding is lossy. The pixel at x 160 lies in the
  // middle of the bar, the one at x 20 well to its left.
  EXPECT_GT(bar.r, 0.9f);
  EXPECT_GT(bar.b, 0.9f);
  const engine::Color fade = frame->GetPixel(20, 90);
  EXPECT_LT(fade.g, 0.4f) << "the fade's colour beside the bar";
  EXPECT_GT(fade.b, 0.35f);
}

TEST(VideoCommand, RefusesWhatItCannotShow) {
  testsupport::TempFolder temp("tw_video_command");
  const fs::path broken = temp.Path() / "broken.mp4";
  std::ofstream(broken) << "not a video";
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* said;
  };
  // As options, a negative time and a missing FILE give 2. A time of 4 s is a valid number but
  // lies beyond the 3 s clip, so it gives 1 like the unreadable files.
  const std::vector<Case> cases = {
      {{"video", (temp.Path() / "missing.mp4").string()}, 1, "no such file"},
      {{"video", broken.string()}, 1, "not a video the engine reads"},
      {{"video", kDemoClip, "--at", "4", "--out", (temp.Path() / "late.png").string()}, 1, "past the clip's end"},
      {{"video", kDemoClip, "--at", "-1"}, 2, "--at"},
      {{"video"}, 2, "FILE"},
  };
  for (const Case& c : cases) {
    // The argument count tells apart the two cases that use the demo clip: 6 for the late time, 4
    // for the negative one.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + std::to_string(c.args.size()) : "no file");
    testing::internal::CaptureStderr();
    // Stdout is captured only to keep it out of the test's output; its text is dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunTarnwell(c.args), c.exit);
    testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // The first line end must also be the last character. The check above already rejects empty
    // output.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  }
  EXPECT_FALSE(fs::exists(temp.Path() / "late.png"));
}

}  // namespace
