#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"

namespace {

int RunTarnwell(std::vector<std::string> words) {
  words.insert(words.begin(), "tarnwell");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return tarnwell::app::RunCommandLine(int(argv.size()), argv.data());
}

}  // namespace

TEST(CommandLine, VersionExitsZeroAndUnknownCommandExitsTwo) {
  EXPECT_EQ(RunTarnwell({"--version"}), 0);
  EXPECT_EQ(RunTarnwell({"bogus"}), 2);
}

TEST(CommandLine, ServeRefusesBadUsageWithExitCodeTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {"serve"},
      {"serve", "--port", "80x"},
      {"serve", "--game-port", "70000", "--replies", "r.json"},
      {"serve", "--game-port", "9000"},
      {"serve", "--replies", "r.json"},
      {"serve", "dir", "--game-port", "9000", "--replies", "r.json"},
      {"serve", "--echo-port"},
      {"serve", "--frobnicate"},
      {"serve", "a", "b"},
      {"serve", "--throttle", "100"},
      {"serve", "dir", "--cut-after", "-5"},
      {"serve", "--game-port", "9000", "--replies", "r.json", "--wrong-byte", "3"},
      {"serve", "--game-port", "9000", "--replies", "r.json", "--keep-requests", "-1"},
      {"serve", "dir", "--keep-requests", "5"},
  };
  for (const auto& args : bad) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(RunTarnwell(args), 2) << line;
  }
}
