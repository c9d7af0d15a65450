/*
 * Checks the tarnwell command line by its exit codes and by what lands on stdout and stderr. Each
 * test hands a list of words to RunCaptured, which returns the code with the text of both streams.
 * The help test walks the program's own command table, so a command added there is covered without
 * a change here, while the bad usage rows are written by hand. Those rows share one scratch
 * folder, made before the table is built and removed after the loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli.h"
#include "support/tarnwell_command.h"

namespace {

namespace fs = std::filesystem;

struct Printed {
  int code;
  std::string out, err;
};

// GoogleTest allows one capture per stream at a time, so both are ended here before returning and
// the next call can start its own.
Printed RunCaptured(std::vector<std::string> words) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = testsupport::RunTarnwell(std::move(words));
  std::string out = testing::internal::GetCapturedStdout();
  return {code, std::move(out), testing::internal::GetCapturedStderr()};
}

std::string Shown(const std::vector<std::string>& words) {
  std::string line;
  for (const auto& w : words) line += w + " ";
  return line;
}

}  // namespace

TEST(CommandLine, VersionExitsZeroAndUnknownCommandExitsTwo) {
  EXPECT_EQ(RunCaptured({"--version"}).code, 0);
  const Printed unknown = RunCaptured({"bogus"});
  EXPECT_EQ(unknown.code, 2);
  // Counting newlines also checks that the message is terminated: text without a final newline
  // counts 0, and a second line counts 2.
  EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1) << unknown.err;
}

// Every subcommand answers --help on stdout with its options and does nothing else.
TEST(CommandLine, EachSubcommandPrintsItsHelp) {
  for (const Tarnwell::app::Command& command : Tarnwell::app::Commands()) {
    const Printed help = RunCaptured({command.name, "--help"});
    EXPECT_EQ(help.code, 0) << command.name << help.err;
    EXPECT_NE(help.out.find(std::string("tarnwell ") + command.name), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--help"), std::string::npos) << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;
  }
  const Printed top = RunCaptured({"--help"});
  EXPECT_EQ(top.code, 0);
  for (const Tarnwell::app::Command& command : Tarnwell::app::Commands()) {
    EXPECT_NE(top.out.find(command.usage), std::string::npos) << command.name;
  }
}

// Bad usage of any subcommand: exit 2 and exactly one line on stderr naming the command.
TEST(CommandLine, BadUsageExitsTwoWithOneErrorLine) {
  const fs::path dir = fs::path(testing::TempDir()) / ("cli_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "package");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a command can read it.
  std::ofstream(dir / "package" / "StartUp.scene") << R"({"objects": []})";
  const std::string root = dir.string();
  // The first word of a row is the subcommand and is read back as args[0] below, so a row must not
  // be empty. Values fail in different ways: "80x" has trailing text, and 70000 is above 65535,
  // the highest port.
  const std::vector<std::vector<std::string>> bad = {
      {"serve"},
      {"serve", "--port", "80x"},
      {"serve", "--game-port", "70000", "--replies", "r.json"},
      {"serve", "--game-port", "9000"},
      {"serve", "--replies", "r.json"},
      {"serve", "dir", "--game-port", "9000", "--replies", "r.json"},
      {"serve", "--echo-port"},
      {"serve", "--echo-port", "9000", "--game-port", "9001", "--replies", "r.json"},
      {"serve", "--frobnicate"},
      {"serve", "a", "b"},
      {"serve", "--throttle", "100"},
      {"serve", "dir", "--throttle", "-5"},
      {"serve", "dir", "--cut-after", "-5"},
      {"serve", "dir", "--port", "1", "--port", "2"},
      {"serve", "dir", "--http-port=1", "--port=2"},
      {"serve", "--game-port", "9000", "--replies", "r.json", "--wrong-byte", "3"},
      {"serve", "--game-port", "9000", "--replies", "r.json", "--keep-requests", "-1"},
      {"serve", "dir", "--keep-requests", "5"},
      {"serve", "dir", "--answer-status", "42"},
      {"serve", "--answer-status", "500"},
      // More of run's bad usage is in run_command_test.cpp.
      {"run", "--root", root, "--frames", "1.5"},
      {"run", "--root", root, "--seconds", "nan"},
      {"run", "--root", root, "--seconds", "inf"},
      {"run", "--root=" + root, "--root=" + root},
      {"run", "--root", root, "--virtual", "--virtual"},
      {"run", "--root", root, "extra"},
      {"pack"},
      {"pack", "a"},
      {"pack", "a", "b", "c"},
      {"pack", "a", "b", "--fast"},
      {"pack", "a", "b", "--binary", "--binary"},
      {"install"},
      {"install", "a"},
      {"install", "a", "b", "--fast"},
      {"demo", "--sdk-config"},
      {"demo", "--sdk-config", "a", "--sdk-config", "b"},
      {"demo", "extra"},
      {"demo", "--sdk-config", (dir / "missing.json").string()},
  };
  for (const auto& args : bad) {
    const Printed outcome = RunCaptured(args);
    EXPECT_EQ(outcome.code, 2) << Shown(args);
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << Shown(args) << "\n" << outcome.err;
    // Searching backwards from position 0 can only match at the start, so 0 means the line begins
    // with the prefix, such as "tarnwell pack: " for the row "pack a".
    EXPECT_EQ(outcome.err.rfind("tarnwell " + args[0] + ": ", 0), 0u) << outcome.err;
  }
  // The checks above are EXPECT, not ASSERT, so a failing row still reaches this cleanup.
  fs::remove_all(dir);
}
