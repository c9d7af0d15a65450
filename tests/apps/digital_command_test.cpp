// `tarnwell digital`: the content's referee judges its bullets and cubes,
// prints each judgement in order and the snapshot shows the scene.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/log.h"
#include "support/files.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Judgement {
  double at = 0;
  std::string what;
};

// Keeps the lines that begin with a number followed by a word, in printed order, and drops the
// rest of each line. "1.25 contact ..." gives 1.25 and "contact", while a line starting with
// "snapshot" fails at the number and is skipped.
std::vector<Judgement> Judgements(const std::string& printed) {
  std::vector<Judgement> lines;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Judgement j;
    if (words >> j.at >> j.what) lines.push_back(j);
  }
  return lines;
}

using testsupport::ReadFile;

TEST(DigitalCommand, TheRefereePrintsItsJudgementsInOrderAndTheSnapshotShowsTheScene) {
  engine::Log::SetConsoleOutput(false);
  testsupport::TempFolder folder("tw_digital");
  const fs::path snapshot = folder.Path() / "digital.png";
  testing::internal::CaptureStdout();
  const int exit = testsupport::RunTarnwell({"digital", "--seconds", "5", "--snapshot", snapshot.string()});
  const std::string printed = testing::internal::GetCapturedStdout();
  // A failed run stops the test here, before it tries to read a picture that may not have been
  // written.
  ASSERT_EQ(exit, 0) << printed;

  const std::vector<Judgement> lines = Judgements(printed);
  int contacts = 0, arrivals = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      // Equal times pass, so several judgements may share one moment.
      EXPECT_LE(lines[i - 1].at, lines[i].at) << "out of order at line " << i;
    }
    // Each comparison adds 1 or 0, so other kinds of judgement count towards neither total.
    contacts += lines[i].what == "contact";
    arrivals += lines[i].what == "arrived";
  }
  EXPECT_GT(arrivals, 3);
  EXPECT_GT(contacts, 3);
  EXPECT_NE(printed.find("(DigitalCube)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("(DigitalDestroy)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("snapshot " + snapshot.string() + " (960x540"), std::string::npos);

  auto picture = engine::Image::DecodePng(ReadFile(snapshot));
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->Width(), 960);
  // The wall stands at x = 19, up to y = 7, in an orthographic view 24 high
  // across 540 pixels: 22.5 pixels a unit from the centre (480, 270).
  const engine::Color wall = picture->GetPixel(907, 270 - 6 * 22);
  // The column is 480 + 19 * 22.5 = 907.5, cut to 907. The row is 270 - 132 = 138, just under 6
  // units above the centre and so below the wall's top at 7. Comparing red with blue leaves the
  // exact shade free.
  EXPECT_GT(wall.r, wall.b);
  const engine::Color sky = picture->GetPixel(10, 10);
  // The three channels sum to at most 3, so under 0.5 means a nearly black corner.
  EXPECT_LT(sky.r + sky.g + sky.b, 0.5f);
}

TEST(DigitalCommand, ABadOptionOrAMissingRefereeIsBadUsage) {
  engine::Log::SetConsoleOutput(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(testsupport::RunTarnwell({"digital", "--referee", "/no/such/referee.lua"}), 2);
  EXPECT_EQ(testsupport::RunTarnwell({"digital", "--size", "12x"}), 2);
  EXPECT_EQ(testsupport::RunTarnwell({"digital", "--seconds", "-1"}), 2);
  // One capture spans all three runs, so this text holds their messages together and is searched
  // rather than compared whole.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("tarnwell digital: referee '/no/such/referee.lua' is not a file"), std::string::npos) << said;
}

}  // namespace
