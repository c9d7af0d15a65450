/*
 * Runs the demo subcommand in this process and judges it by its exit code, the report it prints
 * and the messages it logs.
 */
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
  // Created before the run, so that it is listening when the demo's first messages are logged.
  testsupport::LogRecorder log;
  testing::internal::CaptureStdout();
  const int result = RunDemo({});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0) << out;
  // Each piece is searched for on its own, so their order is not checked. The leading space in " 0
  // errors" keeps a count such as 10 from matching.
  for (const char* line : {"reached stage 3 done (login scene loaded)", "splash      shown, then removed",
                           "managers    15 on \"GameManager\"", "socket client created",
                           "scene       \"ScLogin\" from scenes.bundle", "script files read from lua.bundle",
                           "scripts     started: Main ran, GlobalFunc.GoToLoginUI ran",
                           "login       logged in as Ada (id 10001)", "pools       ready", " 0 errors",
                           "signed      qv.sig with a new Ed25519 key; the signature verifies"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  // Every file the demo asks for is packed, its tips catalogue included.
  EXPECT_FALSE(log.Contains("FileNotFoundException"));
  // The run leaves the process as it found it.
  EXPECT_TRUE(engine::Log::Enabled());
}

TEST(DemoCommandTest, RefusesUnknownArgumentsAndAMissingSdkFile) {
  engine::Log::SetConsoleOutput(false);
  EXPECT_EQ(RunDemo({"--extra"}), 2);
  // A configuration file that does not exist gives the same code as an unknown argument.
  EXPECT_EQ(RunDemo({"--sdk-config", "/nonexistent/vroxcore.json"}), 2);
}

}  // namespace
