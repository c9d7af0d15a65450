#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "engine/image.h"
#include "engine/log.h"
#include "support/files.h"
#include "support/log_recorder.h"
#include "support/tarnwell_command.h"
#include "support/temp_folder.h"

namespace {

int RunDemo(std::vector<std::string> args) {
  args.insert(args.begin(), "demo");
  return testsupport::RunTarnwell(std::move(args));
}

TEST(DemoCommandTest, WalksTheStartUpToTheRunningScripts) {
  engine::Log::SetConsoleOutput(false);
  testsupport::LogRecorder log;
  testing::internal::CaptureStdout();
  const int result = RunDemo({});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0) << out;
  for (const char* line :
       {"reached stage 3 done (login scene loaded)", "splash      shown, then removed",
        "managers    15 on \"GameManager\"", "socket client created", "scene       \"ScLogin\" from scenes.bundle",
        "script files read from lua.bundle", "scripts     started: Main ran, GlobalFunc.GoToLoginUI ran",
        "login       logged in as Ada (id 10001)", "pools       ready", " 0 errors",
        "signed      qv.sig with a new Ed25519 key; the signature verifies",
        "served      version 2 at http://127.0.0.1:", "update        0% Updating 0 B/",
        "update      100% Updat",  // "Updating ..." or "Update complete"
        "update      downloaded 2 bundles, ", ": lua.bundle, news.bundle; version record saved"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  // It ends on the line of the script the update replaced.
  EXPECT_TRUE(out.ends_with("content     the hot-updated content (version 2) is running\n")) << out;
  EXPECT_EQ(out.find("asks"), std::string::npos) << out;
  // Every file the demo asks for is packed, its tips catalogue included.
  EXPECT_FALSE(log.Contains("FileNotFoundException"));
  // The run leaves the process as it found it.
  EXPECT_TRUE(engine::Log::Enabled());
}

TEST(DemoCommandTest, OnAMobileNetworkTheUpdateAsksBeforeDownloading) {
  engine::Log::SetConsoleOutput(false);
  testing::internal::CaptureStdout();
  const int result = RunDemo({"--network", "carrier"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0) << out;
  EXPECT_NE(out.find("update      on a mobile network it asks: \"An update of "), std::string::npos) << out;
  EXPECT_NE(out.find("the demo answers \"OK\""), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("(version 2) is running\n")) << out;
}

// The progress bar's own look without a designed fill: a green fill over a dark track.
bool IsBarFill(engine::Color c) { return c.a > 0.9f && c.r < 0.35f && c.g > 0.67f && c.b < 0.47f; }
bool IsBarTrack(engine::Color c) { return c.a > 0.9f && c.r < 0.24f && c.g < 0.24f && c.b < 0.24f; }

TEST(DemoCommandTest, TheSnapshotShowsTheUpdateScreenPartWayThroughTheDownload) {
  engine::Log::SetConsoleOutput(false);
  const testsupport::TempFolder folder("tw_demo_snapshot");
  const std::filesystem::path png = folder / "snapshot.png";
  testing::internal::CaptureStdout();
  const int result = RunDemo({"--snapshot", png.string()});
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, 0) << out;
  std::string problem;
  const std::optional<engine::Image> picture = engine::Image::DecodePng(testsupport::ReadFile(png), &problem);
  ASSERT_TRUE(picture) << problem;

  // The bar's rows (scanned up from the bottom), then its middle row: fill
  // from the bar's left end, then track to its right end.
  const auto rowHasFill = [&](int y) {
    for (int x = 0; x < picture->Width(); ++x) {
      if (IsBarFill(picture->GetPixel(x, y))) return true;
    }
    return false;
  };
  int barBottom = picture->Height() - 1;
  while (barBottom >= 0 && !rowHasFill(barBottom)) --barBottom;
  int barTop = barBottom;
  while (barTop > 0 && rowHasFill(barTop - 1)) --barTop;
  const int row = barBottom < 0 ? -1 : (barTop + barBottom) / 2;
  int fillFrom = -1, fillTo = -1, trackTo = -1;
  ASSERT_GE(row, 0) << "no filled part of the bar";
  for (int x = 0; x < picture->Width(); ++x) {
    const engine::Color c = picture->GetPixel(x, row);
    if (IsBarFill(c)) {
      if (fillFrom < 0) fillFrom = x;
      fillTo = x;
    } else if (fillTo >= 0 && IsBarTrack(c)) {
      trackTo = x;
    }
  }
  ASSERT_GT(trackTo, fillTo) << "the bar is full, not part way";
  const double fraction = double(fillTo - fillFrom + 1) / (trackTo - fillFrom + 1);
  // As full as the percentage the demo printed for the frame.
  const std::size_t at = out.find("snapshot    the update screen at ");
  ASSERT_NE(at, std::string::npos) << out;
  const int percent = std::stoi(out.substr(at + std::string("snapshot    the update screen at ").size()));
  EXPECT_GT(percent, 0);
  EXPECT_LT(percent, 100);
  EXPECT_NEAR(fraction, percent / 100.0, 0.02);

  // The bar's title ("Updating 1.95 KB/3.37 KB ...") is drawn under it in
  // black: its strip, 60..100 design units below the bar's top, holds ink.
  // The bar (900 design units wide) gives the scale.
  const double scale = (trackTo - fillFrom + 1) / 900.0;
  const int left = fillFrom, right = trackTo;
  const int top = barTop + static_cast<int>(60 * scale), bottom = barTop + static_cast<int>(100 * scale);
  int inked = 0;
  for (int y = top; y < std::min(bottom, picture->Height()); ++y) {
    for (int x = left; x < right; ++x) {
      const engine::Color c = picture->GetPixel(x, y);
      if (c.a > 0.9f && c.r + c.g + c.b < 0.6f) ++inked;
    }
  }
  EXPECT_GT(inked, 200) << "no title text under the bar";
}

TEST(DemoCommandTest, RefusesUnknownArgumentsAndAMissingSdkFile) {
  engine::Log::SetConsoleOutput(false);
  EXPECT_EQ(RunDemo({"--extra"}), 2);
  EXPECT_EQ(RunDemo({"--sdk-config", "/nonexistent/vroxcore.json"}), 2);
  EXPECT_EQ(RunDemo({"--network", "satellite"}), 2);
  EXPECT_EQ(RunDemo({"--snapshot", "/nonexistent/folder/update.png"}), 2);
}

}  // namespace
