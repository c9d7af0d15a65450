/*
 * Runs the pack command in process on a tiny source folder and checks its exit codes, its messages
 * and the files it leaves. Each test builds its own PackFolders, which writes a build file and one
 * script and deletes the whole tree at the end. Output is captured around the runs, and one
 * capture has to be collected before the next of the same stream begins. The signing test is a
 * chain: a key pair is made, the private half signs a pack, and the public half must accept the
 * packed files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/content_signature.h"
#include "cli.h"
#include "support/files.h"
#include "support/tarnwell_command.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::RunTarnwell;
using testsupport::WriteFile;

// The process id in the folder's name keeps test processes that run side by side apart. Within one
// process the path is the same each time, so two PackFolders must not be alive together: the
// second would delete the first one's files.
struct PackFolders {
  PackFolders() : root(fs::path(testing::TempDir()) / ("pack_command_" + std::to_string(::getpid()))) {
    // A run that was killed leaves its folder behind, and process ids are reused, so the
    // constructor clears the path as well as the destructor.
    fs::remove_all(root);
    WriteFile(root / "src" / "build.json",
              R"({"manifest": "qv", "bundles": [{"name": "lua.bundle", "folders": ["Lua"]}]})");
    WriteFile(root / "src" / "Lua" / "Main.lua.txt", "return 1\n");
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
  // The manifest name "qv" in build.json gives three of these four names.
  for (const char* file : {"lua.bundle", "qv", "qv.version", "qv.bin"}) {
    EXPECT_TRUE(fs::exists(folders.root / "out" / file)) << file;
  }
}

TEST(PackCommand, BadUsageAndBadSourcesGiveTheirExitCodes) {
  PackFolders folders;
  testing::internal::CaptureStderr();
  // Exit code 2 is for a wrong command line, here missing folders and an unknown option; 1 is for
  // a well-formed command whose source folder cannot be packed.
  EXPECT_EQ(RunTarnwell({"pack"}), 2);
  EXPECT_EQ(RunTarnwell({"pack", "a", "b", "--fast"}), 2);
  EXPECT_EQ(RunTarnwell({"pack", (folders.root / "none").string(), (folders.root / "out").string()}), 1);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("build file"), std::string::npos) << errors;
}

TEST(PackCommand, KeygenMakesAKeyPairThatSignsWhatItPacks) {
  PackFolders folders;
  // The command adds ".key" and ".pub" to this base. Nothing here creates the "keys" folder, so
  // the command has to.
  const fs::path base = folders.root / "keys" / "content";
  testing::internal::CaptureStdout();
  ASSERT_EQ(RunTarnwell({"pack", "--keygen", base.string()}), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string privateKey = ReadFile(fs::path(base.string() + ".key"));
  std::string publicKey = ReadFile(fs::path(base.string() + ".pub"));
  publicKey.pop_back();  // the newline
  EXPECT_NE(printed.find(publicKey), std::string::npos) << printed;
  // The private key is never printed, not even in part.
  EXPECT_EQ(printed.find(privateKey.substr(28, 16)), std::string::npos) << printed;

  testing::internal::CaptureStdout();
  ASSERT_EQ(RunTarnwell({"pack", (folders.root / "src").string(), (folders.root / "out").string(), "--sign",
                         base.string() + ".key"}),
            0);
  testing::internal::GetCapturedStdout();
  const fs::path out = folders.root / "out";
  // VerifyContent answers with a problem text, and the empty string means that the signature fits.
  // It gets the public key without the newline of its file.
  EXPECT_EQ(Strata::VerifyContent({publicKey}, ReadFile(out / "qv.sig"), ReadFile(out / "qv.version"),
                                  ReadFile(out / "qv")),
            "");

  testing::internal::CaptureStderr();
  EXPECT_EQ(RunTarnwell({"pack", "--keygen", base.string()}), 1);  // never overwrites a key
  EXPECT_EQ(RunTarnwell({"pack", (folders.root / "src").string(), out.string(), "--sign",
                         (folders.root / "absent.key").string()}),
            1);
  EXPECT_EQ(RunTarnwell({"pack", "--keygen"}), 2);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("already exists"), std::string::npos) << errors;
  EXPECT_NE(errors.find("cannot read the key file"), std::string::npos) << errors;
  // The refused second keygen must also leave the existing key file as it was.
  EXPECT_EQ(ReadFile(fs::path(base.string() + ".key")), privateKey);
}
