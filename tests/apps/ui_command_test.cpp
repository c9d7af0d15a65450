// `tarnwell ui` on the demo's UI package: the component drawn with its
// images (an asset image, a local file, a web image from the development
// server) and texts at their places, a hero model inside its placeholder,
// and one clear error line for what it cannot do.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devtools/content_server.h"
#include "engine/image.h"
#include "engine/log.h"
#include "support/files.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::Color;
using testsupport::RunTarnwell;

using testsupport::ReadFile;

// Maps 0 to 255 channels onto the engine's 0 to 1 floats, with alpha fixed at 1, so colours can be
// written as hex bytes: 0x28 is 40, and 40 / 255 gives about 0.157.
Color Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }

// Compares channel by channel and leaves alpha out. The default tolerance of 0.03 is a little over
// 7 steps of 255: a channel 7 steps off (0.027) passes, one 8 steps off (0.031) fails.
bool Near(Color a, Color b, float tolerance = 0.03f) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance;
}

// The rectangle is half open: x1 and y1 lie outside it, so two areas that share an edge count no
// pixel twice. The tolerance of 0.12, about 30 steps of 255, is four times Near's default and lets
// in pixels at the edge of a glyph that are slightly blended with what lies behind them.
int CountNear(const engine::Image& picture, int x0, int y0, int x1, int y1, Color color) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) count += Near(picture.GetPixel(x, y), color, 0.12f) ? 1 : 0;
  return count;
}

// The demo content packed and installed once for the suite; each test
// works on a copy, so a web image cached by one is not there for the next.
class UiCommandTest : public ::testing::Test {
 protected:
  // Runs pack and then install through the command itself, since install reads the folder that
  // pack wrote. A failed ASSERT leaves only this function, so installed_ is set before the first
  // one and TearDownTestSuite can still delete it.
  static void SetUpTestSuite() {
    engine::Log::SetConsoleOutput(false);
    installed_ = new testsupport::TempFolder("tw_ui_installed");
    const fs::path packed = installed_->Path() / "packed";
    ASSERT_EQ(RunTarnwell({"pack", (fs::path(TARNWELL_CONTENT_DIR) / "demo").string(), packed.string()}), 0);
    ASSERT_EQ(RunTarnwell({"install", packed.string(), (installed_->Path() / "root").string()}), 0);
  }
  static void TearDownTestSuite() {
    delete installed_;
    installed_ = nullptr;
  }

  // root_ and server_ are already built when this body runs. The copy needs installed_, so
  // SetUpTestSuite must have succeeded. The server is started here, before a test can ask Profile
  // for one of its addresses.
  UiCommandTest() {
    fs::copy(installed_->Path() / "root", root_.Path(), fs::copy_options::recursive);
    server_.Start(0);
  }

  // Takes the options by value, so putting the subcommand in front changes only this copy and a
  // test's table of cases stays as written.
  int Ui(std::vector<std::string> options) {
    options.insert(options.begin(), "ui");
    return RunTarnwell(options);
  }
  // A full, valid set of options for the Profile component. The --url value has the form
  // name=address: the part before the sign picks the element, the rest is where its image comes
  // from. The output lands inside this test's own root, so runs with different names leave their
  // pictures side by side.
  std::vector<std::string> Profile(const std::string& out) {
    return {"--root",      root_.Path().string(),
            "--package",   "DemoScreen",
            "--component", "Profile",
            "--url",       "banner=" + server_.FileUrl("banner.png"),
            "--out",       (root_.Path() / out).string()};
  }
  // Matches on the end of the path, so whatever FileUrl puts before the file name does not matter.
  int BannerRequests() const {
    int count = 0;
    for (const auto& request : server_.Requests()) count += request.path.ends_with("/banner.png") ? 1 : 0;
    return count;
  }

  // A pointer, so the folder lives exactly from SetUpTestSuite to TearDownTestSuite instead of
  // until the process ends.
  static inline testsupport::TempFolder* installed_ = nullptr;
  testsupport::TempFolder root_;
  // Static because server_'s initializer calls it while the fixture is still being built; it reads
  // no member. The server hands out the demo's web folder from the source content, not from the
  // installed copy.
  static Tarnwell::devtools::ContentServerOptions WebImages() {
    Tarnwell::devtools::ContentServerOptions options;
    options.contentDir = (fs::path(TARNWELL_CONTENT_DIR) / "demo" / "web").string();
    return options;
  }
  // Declared after root_, so it is destroyed first and the server is gone before the folder is.
  Tarnwell::devtools::ContentServer server_{WebImages()};
};

TEST_F(UiCommandTest, DrawsTheDemoProfileWithItsImagesAndTexts) {
  ASSERT_EQ(Ui(Profile("profile.png")), 0);
  const auto picture = engine::Image::DecodePng(ReadFile(root_.Path() / "profile.png"));
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->Width(), 600);
  ASSERT_EQ(picture->Height(), 400);
  struct Probe {
    const char* what;
    int x, y;
    Color expected;
  };
  // Each probe is one pixel, checked with EXPECT so a wrong one does not hide the others. Some go
  // in pairs: the web image is read at y 90 and y 116 in the same column, where two different
  // colours rule out a flat fill, and the health bar is read at x 30 and x 500, so a bar drawn
  // completely full or completely empty misses one of the two.
  for (const Probe& p : std::vector<Probe>{
           {"background", 590, 390, Rgb(0x28, 0x30, 0x40)},
           {"asset image (tex://)", 30, 90, Rgb(224, 112, 32)},
           {"asset image's light ring", 84, 96, Rgb(250, 235, 200)},
           {"frame sprite round it", 17, 150, Rgb(150, 150, 160)},
           {"local file", 175, 85, Rgb(144, 64, 192)},
           {"local file's diamond", 218, 128, Rgb(255, 255, 255)},
           {"web image", 300, 90, Rgb(32, 160, 192)},
           {"web image's stripe", 300, 116, Rgb(16, 96, 120)},
           {"gem sprite", 310, 188, Rgb(40, 200, 90)},
           {"health bar at 70 %", 30, 248, Color{0.2f, 0.8f, 0.3f, 1}},
           {"health bar's track", 500, 248, Color{0.15f, 0.15f, 0.15f, 1}},
       }) {
    EXPECT_TRUE(Near(picture->GetPixel(p.x, p.y), p.expected)) << p.what << " at " << p.x << ", " << p.y;
  }
  // The title's first word in its markup colour, the rest in the field's.
  EXPECT_GT(CountNear(*picture, 20, 16, 200, 60, Rgb(0xff, 0xd2, 0x00)), 100);
  // Text is counted over an area instead of probed at a point, because the exact glyph pixels
  // depend on the font's rendering. This window starts at x 200, where the one for the first word
  // ends.
  EXPECT_GT(CountNear(*picture, 200, 16, 400, 60, Rgb(0xff, 0xff, 0xff)), 100);
  EXPECT_GT(CountNear(*picture, 340, 172, 580, 208, Rgb(0xa0, 0xe0, 0xff)), 50);  // level
  EXPECT_GT(CountNear(*picture, 20, 284, 580, 384, Rgb(0xff, 0x60, 0x60)), 50);   // motto's red part
}

TEST_F(UiCommandTest, AHeroModelStandsInsideItsPlaceholder) {
  // ASSERT cannot be used in a lambda that returns a value. A picture that does not decode becomes
  // a default Image instead, and the size checks below stop the test before its pixels are probed.
  const auto draw = [&](std::vector<std::string> extra) {
    std::vector<std::string> options = {"--root",      root_.Path().string(),
                                        "--package",   "DemoScreen",
                                        "--component", "HeroCard",
                                        "--out",       (root_.Path() / "hero.png").string()};
    options.insert(options.end(), extra.begin(), extra.end());
    EXPECT_EQ(Ui(options), 0);
    return engine::Image::DecodePng(ReadFile(root_.Path() / "hero.png")).value_or(engine::Image());
  };
  // Both calls write hero.png, but each result is decoded into memory before the next run
  // overwrites the file.
  const engine::Image empty = draw({});
  const engine::Image hero = draw({"--model", "stage=Models/Arden"});
  ASSERT_EQ(hero.Width(), 300);
  ASSERT_EQ(hero.Height(), 400);
  const Color background = Rgb(0x1c, 0x22, 0x30);
  struct Probe {
    const char* what;
    int x, y;
    Color expected;
  };
  // The shield is probed at x 214, to the right of the figure's middle at x 150, as expected for
  // the left hand of a figure facing the viewer. A mirrored model would carry it near x 86 and
  // fail here. The two background probes bound the figure at its side and below its feet.
  for (const Probe& p : std::vector<Probe>{
           {"torso", 150, 200, Color{0.19f, 0.38f, 0.75f, 1}},
           {"legs", 150, 300, Color{0.25f, 0.2f, 0.18f, 1}},
           {"shield, on the left hand as it faces the screen", 214, 215, Color{0.75f, 0.15f, 0.15f, 1}},
           {"belt over the torso", 150, 240, Color{0.85f, 0.65f, 0.15f, 1}},
           {"beside it", 60, 200, background},
           {"below its feet", 150, 345, background},
       }) {
    EXPECT_TRUE(Near(hero.GetPixel(p.x, p.y), p.expected)) << p.what << " at " << p.x << ", " << p.y;
  }
  // The pixel that shows the torso above must be plain background without --model, which proves
  // that the torso comes from the model and not from the component.
  EXPECT_TRUE(Near(empty.GetPixel(150, 200), background)) << "an empty placeholder shows nothing";
  EXPECT_GT(CountNear(hero, 100, 16, 200, 56, Rgb(0xff, 0xd2, 0x00)), 50) << "the name over it";
}

// The server keeps running through both commands, so a count that stays at 1 means the second run
// did not ask again.
TEST_F(UiCommandTest, TheWebImageIsFetchedOnceAndShownFromItsCacheAfterwards) {
  ASSERT_EQ(Ui(Profile("first.png")), 0);
  EXPECT_EQ(BannerRequests(), 1);
  ASSERT_EQ(Ui(Profile("second.png")), 0);
  EXPECT_EQ(BannerRequests(), 1);
  // Equal bytes show that the cached image draws exactly like the fetched one; this also needs the
  // PNG encoder to give the same output for the same pixels.
  EXPECT_EQ(ReadFile(root_.Path() / "first.png"), ReadFile(root_.Path() / "second.png"));
}

TEST_F(UiCommandTest, WhatItCannotDoIsOneErrorLine) {
  const std::string root = root_.Path().string();
  const std::string out = (root_.Path() / "x.png").string();
  struct Case {
    std::vector<std::string> options;
    int exit;
    const char* says;
  };
  // Exit code 2 stands for options that are missing or malformed, or a root that is no folder; 1
  // stands for well-formed options that name something the content lacks. So "--model stage",
  // without its "=", gives 2, while "stage=Models/Nobody" gives 1.
  for (const Case& c : std::vector<Case>{
           {{"--root", root, "--package", "DemoScreen", "--component", "Profile"}, 2, "--out"},
           {{"--root", root, "--package", "DemoScreen", "--component", "Profile", "--size", "600", "--out", out},
            2,
            "--size"},
           {{"--root", root, "--package", "DemoScreen", "--component", "Profile", "--url", "banner", "--out", out},
            2,
            "--url"},
           {{"--root", root + "/nothing", "--package", "DemoScreen", "--component", "Profile", "--out", out},
            2,
            "not a folder"},
           {{"--root", root, "--package", "NoSuchScreen", "--component", "Profile", "--out", out}, 1, "NoSuchScreen"},
           {{"--root", root, "--package", "DemoScreen", "--component", "Nothing", "--out", out}, 1, "Nothing"},
           {{"--root", root, "--package", "DemoScreen", "--component", "Profile", "--url", "nobody=x.png", "--out",
             out},
            1,
            "nobody"},
           {{"--root", root, "--package", "DemoScreen", "--component", "HeroCard", "--model", "stage", "--out", out},
            2,
            "--model"},
           {{"--root", root, "--package", "DemoScreen", "--component", "HeroCard", "--model", "nobody=Models/Arden",
             "--out", out},
            1,
            "nobody"},
           {{"--root", root, "--package", "DemoScreen", "--component", "HeroCard", "--model", "stage=Models/Nobody",
             "--out", out},
            1,
            "Models/Nobody"},
       }) {
    // The capture wraps this one run and has to be ended before the next case starts its own; the
    // check in between is an EXPECT, so it cannot leave the loop with the capture open.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Ui(c.options), c.exit) << c.says;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // One check is enough after the loop, because all the cases that pass --out share this path.
  EXPECT_FALSE(fs::exists(out));
}

// A scene's panel on the whole screen of `tarnwell picture`: the UI over
// what the camera drew.
TEST_F(UiCommandTest, APanelOfASceneIsDrawnOverTheCamerasView) {
  // The objects array is left open in the first piece, so the panel can be appended with its
  // leading comma; the closing "]}" is added last and makes both variants valid JSON.
  const auto scene = [&](bool withPanel) {
    std::string text = R"({"name": "Hud", "objects": [
      {"name": "Cam", "components": [{"class": "Camera", "fields": {"backgroundColor": [1, 0, 1]}}]})";
    if (withPanel) {
      text += R"(, {"name": "Hud", "components": [{"class": "UIPanel",
        "fields": {"packageName": "DemoScreen", "componentName": "Profile"}}]})";
    }
    return text + "]}";
  };
  const auto draw = [&](bool withPanel) {
    const fs::path file = root_.Path() / "package" / "Hud.scene";
    // The temporary stream closes at the end of this statement, so the scene is fully on disk
    // before the command reads it.
    std::ofstream(file) << scene(withPanel);
    const fs::path out = root_.Path() / "hud.png";
    EXPECT_EQ(RunTarnwell({"picture", "--root", root_.Path().string(), "--scene", "Hud.scene", "--size", "300x200",
                           "--out", out.string()}),
              0);
    return engine::Image::DecodePng(ReadFile(out)).value_or(engine::Image());
  };
  // The control run: without the panel the corner shows the camera's [1, 0, 1], so the panel's
  // colour in the next check can only come from the UI.
  EXPECT_TRUE(Near(draw(false).GetPixel(1, 1), Rgb(255, 0, 255)));
  // The panel's top-left corner, whatever content scale the toolkit has.
  EXPECT_TRUE(Near(draw(true).GetPixel(1, 1), Rgb(0x28, 0x30, 0x40)));
}

}  // namespace
