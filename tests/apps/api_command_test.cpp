// `tarnwell api`: the scripts' reference, as text or as a Markdown page,
// on standard output or in a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "platform/engine/engine_fixture.h"
#include "support/tarnwell_command.h"

namespace {

namespace fs = std::filesystem;

int Api(std::vector<std::string> args) {
  // The subcommand goes in front, so a test passes only the arguments that follow it.
  args.insert(args.begin(), "api");
  return testsupport::RunTarnwell(std::move(args));
}

std::string ApiOutput(std::vector<std::string> args, int* result) {
  // Capturing has to begin before the command runs. The text is the return value, so the exit code
  // goes out through the pointer.
  testing::internal::CaptureStdout();
  *result = Api(std::move(args));
  return testing::internal::GetCapturedStdout();
}

TEST(ApiCommand, PrintsClassesWithTheirBasesMembersAndSignatures) {
  int result = -1;
  const std::string out = ApiOutput({}, &result);
  EXPECT_EQ(result, 0);
  // Each text ends in a newline, so anything printed after a signature on the same line makes the
  // search fail. The column padding is part of the match as well.
  for (const char* line :
       {"AppFacade : Facade\n", "  static property  Instance: AppFacade (read-only)\n",
        "  method           SendMessageCommand(string, table?)\n", "  method           Unload()\n",
        "  method           Finish(string?)\n", "  property         PoolObjectPrefab: TemplateAsset (read-only)\n",
        "  constant         AppName = \"Code/Tarnwell\"\n", "  static function  Loom() -> Component\n",
        "enum LoadableStatus\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

TEST(ApiCommand, WritesAMarkdownPageToTheGivenFile) {
  enginetest::TempRoot folder;
  const fs::path page = folder.Path() / "api.md";
  int result = -1;
  const std::string out = ApiOutput({"--markdown", "--output", page.string()}, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "");
  const std::string text = enginetest::ReadFile(page);
  // Searching backwards from position 0 can match only at index 0, which makes this a test of the
  // page's beginning.
  EXPECT_EQ(text.rfind("# Script API\n", 0), 0u);
  for (const char* part : {"\n### Message\n", "| `Body: value` | property |\n", "Inherits `Loadable`.",
                           "\n### OperationStatus\n", "| `Success` | 2 |\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

TEST(ApiCommand, BadUsageIsOneErrorAndExitTwoAndAnUnwritableFileOne) {
  enginetest::TempRoot folder;
  folder.Write("file", "x");
  // Nothing can be created below a regular file, so the write fails whatever permissions the test
  // runs with.
  const fs::path notAFolder = folder.Path() / "file";  // a file where a folder would have to be
  struct Case {
    std::vector<std::string> args;
    int result;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, 2},
      {{"--output"}, 2},
      {{"extra"}, 2},
      {{"--output", (notAFolder / "api.txt").string()}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Api(c.args), c.result);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("tarnwell api: ", 0), 0u) << err;
    // The first newline must be the last character, which means exactly one line: "tarnwell api:
    // x" with its newline has 16 characters and the newline at 15. Empty output would pass here,
    // as both sides wrap to the same value, but the prefix check above rejects it.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
}

}  // namespace
