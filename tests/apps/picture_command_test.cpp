// `tarnwell picture` on the demo's battlefield scene: the file it writes, its
// pixels where the camera projects the scene's objects, the same bytes for
// the same scene and clock, and one clear error line for what it cannot do.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "client_session.h"
#include "engine/camera.h"
#include "engine/image.h"
#include "engine/log.h"
#include "support/files.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kScene = "Assets/Scenes/Battlefield.scene";

using testsupport::ReadFile;

// Gives each test its own copy of the demo package in a temporary folder, so the pictures it
// writes never land in the shared content.
class PictureCommandTest : public ::testing::Test {
 protected:
  PictureCommandTest() {
    engine::Log::SetConsoleOutput(false);
    // Without the recursive option fs::copy would take only the files at the top of the package
    // and leave out its subfolders.
    fs::copy(fs::path(TARNWELL_CONTENT_DIR) / "demo" / "package", root_ / "package", fs::copy_options::recursive);
  }
  // Puts the subcommand in front of the options and returns the command's exit code, so the cases
  // below list options only.
  int Picture(std::vector<std::string> options) {
    std::vector<std::string> args = {"picture"};
    args.insert(args.end(), options.begin(), options.end());
    return testsupport::RunTarnwell(std::move(args));
  }
  // The options for one picture of 320 by 180 from the main camera. The result is a fresh vector,
  // so a test can append to it, as the sheet test does with --sheet.
  std::vector<std::string> Standard(const std::string& out) {
    return {"--root", root_.string(), "--scene", kScene, "--camera", "Main Camera",
            "--size", "320x180",      "--at",    "0.5",  "--out",    (root_ / out).string()};
  }

  // Has to stay declared before root_: members are initialized in the order of declaration, and
  // root_ takes its value from this folder.
  testsupport::TempFolder temp_{"tw_picture"};
  fs::path root_ = temp_.Path();
};

TEST_F(PictureCommandTest, WritesWhatTheCameraSeesAndTheSameBytesEachTime) {
  // Two complete runs, each loading the scene anew, so equal bytes mean that nothing from the real
  // clock or from an earlier run gets into the file.
  ASSERT_EQ(Picture(Standard("first.png")), 0);
  ASSERT_EQ(Picture(Standard("second.png")), 0);
  const std::string png = ReadFile(root_ / "first.png");
  EXPECT_EQ(png, ReadFile(root_ / "second.png"));
  const auto image = engine::Image::DecodePng(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 320);
  EXPECT_EQ(image->Height(), 180);

  // Where the same camera puts the golem's body and the knight's armour.
  Tarnwell::app::ClientSession session(
      {.root = root_.string(), .luaDir = std::nullopt, .clock = engine::ClockKind::Virtual});
  // The screen has to match the picture's size, because WorldToScreenPoint answers in pixels of
  // this screen and the result is used as a pixel of the image. The session steps no frames, so
  // the probed bodies are taken where the scene puts them.
  session.Engine().GetDevice().Screen() = {.width = 320, .height = 180};
  ASSERT_TRUE(session.Engine().LoadScene(kScene));
  const auto* camera = session.Engine().Find("Main Camera")->GetComponent<engine::Camera>();
  struct Probe {
    const char* object;
    engine::Color colour;
  };
  // Ratios between channels cancel a shade that scales them all alike. The golem's body has r/b =
  // 0.55 / 0.3 = 1.83 and g/b = 0.42 / 0.3 = 1.4, the knight's 0.88 and 0.92, so 0.1 of tolerance
  // still tells the two apart.
  for (const Probe& p :
       {Probe{"Units/Golem/Body", {0.55f, 0.42f, 0.3f, 1}}, Probe{"Units/Knight/Body", {0.75f, 0.78f, 0.85f, 1}}}) {
    SCOPED_TRACE(p.object);
    const engine::Vector3 at = camera->WorldToScreenPoint(session.Engine().Find(p.object)->GetTransform().Position());
    // Screen y counts up from the bottom and image rows count down from the top, so a screen y of
    // 100 is row 79 in a picture of 180 rows.
    const engine::Color seen = image->GetPixel(static_cast<int>(at.x), 179 - static_cast<int>(at.y));
    // Faces are shaded by how they turn to the camera; the hue is the object's.
    EXPECT_NEAR(seen.r / seen.b, p.colour.r / p.colour.b, 0.1);
    EXPECT_NEAR(seen.g / seen.b, p.colour.g / p.colour.b, 0.1);
    // The ratios say nothing about brightness, so a nearly black pixel could pass them; this one
    // has to be lit.
    EXPECT_GT(seen.r, 0.4f);
  }
}

TEST_F(PictureCommandTest, TheWholeScreenShowsEveryCameraInItsViewport) {
  // With no --camera the command draws the whole screen, each camera in its own viewport, instead
  // of one camera's view.
  ASSERT_EQ(Picture({"--root", root_.string(), "--scene", kScene, "--size", "400x300", "--out",
                     (root_ / "screen.png").string()}),
            0);
  const auto image = engine::Image::DecodePng(ReadFile(root_ / "screen.png"));
  ASSERT_TRUE(image);
  // The map camera's corner, drawn over the main view, is all ground from above.
  const engine::Color map = image->GetPixel(400 - 12, 12);
  // The pixel taken is (388, 12), 12 in from the right and upper edges, and green has to be its
  // strongest channel.
  EXPECT_GT(map.g, map.r);
  EXPECT_GT(map.g, map.b);
  EXPECT_NEAR(image->GetPixel(5, 5).b, 0.18f, 0.02f);  // the main camera's sky
}

TEST_F(PictureCommandTest, ASheetShowsSeveralMomentsSideBySide) {
  std::vector<std::string> args = Standard("sheet.png");
  args.insert(args.end(), {"--sheet", "4"});
  ASSERT_EQ(Picture(args), 0);
  const auto sheet = engine::Image::DecodePng(ReadFile(root_ / "sheet.png"));
  ASSERT_TRUE(sheet);
  // Four moments make a grid of two by two. Each column takes 320 pixels and a gap of 8, each row
  // 180 pixels, 22 more and a gap of 8, after a first gap of 8: 664 by 428 in all.
  EXPECT_EQ(sheet->Width(), 8 + 2 * (320 + 8));
  EXPECT_EQ(sheet->Height(), 8 + 2 * (180 + 22 + 8));
  // The burst spreads out, so the first and the last moments differ; the
  // sky above the scene does not.
  int differing = 0;
  // The first moment begins at (8, 8) and the last one a column and a row further on, at 8 + 328 =
  // 336 and 8 + 210 = 218. Each pixel that differs between the two adds one.
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) differing += !(sheet->GetPixel(8 + x, 8 + y) == sheet->GetPixel(336 + x, 218 + y));
  }
  EXPECT_GT(differing, 100);
  // Also shows that the offsets are right: the same corner pixel of both moments is sky.
  EXPECT_EQ(sheet->GetPixel(8 + 5, 8 + 5), sheet->GetPixel(336 + 5, 218 + 5));
}

TEST_F(PictureCommandTest, WhatItCannotDoIsOneErrorLineAndItsExitCode) {
  // One failing command line: the exit code it must give and a piece of text its error must hold.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const std::string out = (root_ / "x.png").string();
  const std::string root = root_.string();
  // Code 2 covers options that are missing, malformed or out of range and a root that is not a
  // folder. Code 1 covers a well-formed request that fails on the way: a scene, a camera or an
  // output file that cannot be used.
  const std::vector<Case> cases = {
      {"no output", {"--root", root, "--scene", kScene}, 2, "--out"},
      {"bad size", {"--root", root, "--scene", kScene, "--size", "12x", "--out", out}, 2, "--size"},
      {"huge size", {"--root", root, "--scene", kScene, "--size", "99999x10", "--out", out}, 2, "--size"},
      {"negative time", {"--root", root, "--scene", kScene, "--at", "-1", "--out", out}, 2, "--at"},
      {"sheet of none", {"--root", root, "--scene", kScene, "--sheet", "0", "--out", out}, 2, "--sheet"},
      {"unknown option", {"--root", root, "--scene", kScene, "--frobnicate", "--out", out}, 2, "frobnicate"},
      {"no root", {"--root", root + "/nowhere", "--scene", kScene, "--out", out}, 2, "not a folder"},
      {"unreadable scene", {"--root", root, "--scene", "Assets/Scenes/Nope.scene", "--out", out}, 1, "Nope.scene"},
      {"unknown camera", {"--root", root, "--scene", kScene, "--camera", "Drone", "--out", out}, 1, "'Drone'"},
      {"unwritable file", {"--root", root, "--scene", kScene, "--out", root + "/missing/dir/x.png"}, 1, "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Picture(c.args), c.exitCode);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // Position 0 means that the error output begins with the program's name, with nothing printed
    // before it.
    EXPECT_EQ(err.find("tarnwell"), 0u) << err;
    // With no newline in the text, find gives npos and substr takes all of it, so a single
    // unfinished line works too.
    const std::string firstLine = err.substr(0, err.find('\n'));
    EXPECT_NE(firstLine.find(c.says), std::string::npos) << err;
    // The path is shared by the cases and none may write it, so a file left by one case would show
    // up here at once.
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
