#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"
#include "engine/log.h"
#include "support/log_recorder.h"

namespace {

int RunDemo(std::vector<std::string> args) {
  args.insert(args.begin(), {"tarnwell", "demo"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return tarnwell::app::RunCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(DemoCommandTest, WalksTheStartUpToTheRunningScripts) {
  engine::Log::SetConsoleOutput(false);
  testsupport::LogRecorder log;
  testing::internal::CaptureStdout();
  const int result = RunDemo({});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0) << out;
  for (const char* line : {"reached stage 3 done (login scene loaded)", "splash      shown, then removed",
                           "managers    15 on \"GameManager\"", "socket client created",
                           "scene       \"ScLogin\" from scenes.bundle", "script files read from lua.bundle",
                           "scripts     started: Main ran, GlobalFunc.GoToLoginUI ran",
                           "login       logged in as Ada (id 10001)", "pools       ready", " 0 errors",
                           "signed      qv.sig with a new Ed25519 key; the signature verifies",
                           "served      version 2 at http://127.0.0.1:",
                           "update        0% Updating 0 B/", "update      100% Updat",  // "Updating ..." or "Update complete"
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

TEST(DemoCommandTest, RefusesUnknownArgumentsAndAMissingSdkFile) {
  engine::Log::SetConsoleOutput(false);
  EXPECT_EQ(RunDemo({"--extra"}), 2);
  EXPECT_EQ(RunDemo({"--sdk-config", "/nonexistent/vroxcore.json"}), 2);
  EXPECT_EQ(RunDemo({"--network", "satellite"}), 2);
}

}  // namespace
