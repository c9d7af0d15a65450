#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli.h"

namespace fs = std::filesystem;

namespace {

int RunTarnwell(std::vector<std::string> args) {
  args.insert(args.begin(), "tarnwell");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return tarnwell::app::RunCommandLine(static_cast<int>(argv.size()), argv.data());
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

struct PackFolders {
  PackFolders() : root(fs::path(testing::TempDir()) / ("pack_command_" + std::to_string(::getpid()))) {
    fs::remove_all(root);
    Write(root / "src" / "build.json",
          R"({"manifest": "qv", "bundles": [{"name": "lua.bundle", "folders": ["Lua"]}]})");
    Write(root / "src" / "Lua" / "Main.lua.txt", "return 1\n");
  }
  ~PackFolders() { fs::remove_all(root); }
  fs::path root;
};

}  // namespace

TEST(PackCommand, PacksASourceFolderAndPrintsItsSummary) {
  PackFolders folders;
  testing::internal::CaptureStdout();
  const int code = RunTarnwell({"pack", (folders.root / "src").string(), (folders.root / "out").string(), "--binary"});
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_NE(printed.find("lua.bundle"), std::string::npos) << printed;
  EXPECT_NE(printed.find("manifest qv"), std::string::npos) << printed;
  for (const char* file : {"lua.bundle", "qv", "qv.version", "qv.bin"}) {
    EXPECT_TRUE(fs::exists(folders.root / "out" / file)) << file;
  }
}

TEST(PackCommand, BadUsageAndBadSourcesGiveTheirExitCodes) {
  PackFolders folders;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunTarnwell({"pack"}), 2);
  EXPECT_EQ(RunTarnwell({"pack", "a", "b", "--fast"}), 2);
  EXPECT_EQ(RunTarnwell({"pack", (folders.root / "none").string(), (folders.root / "out").string()}), 1);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("build file"), std::string::npos) << errors;
}
