/*
 * Packs bundle files into one binary through a manifest and unpacks it again while stepping an
 * engine. Files are unpacked into the folder that holds the pack, so the tests copy or write the
 * pack into a fresh folder to keep results apart from the sources in build_. A pack is deleted
 * after success and kept after a failure. The later tests cover the packing side, where a manifest
 * that disagrees with the files on disk must not produce a pack.
 */
#include <gtest/gtest.h>

#include "asset_test_support.h"
#include "assets/manifest.h"
#include "assets/unpack_binary.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "engine/engine.h"

using assets_test::Bytes;
using assets_test::ReadFile;
using assets_test::StepUntil;
using assets_test::TempFolder;
using assets_test::WriteFile;
using namespace Strata;
namespace fs = std::filesystem;

namespace {

class UnpackTest : public testing::Test {
 protected:
  // Reads dir_ while building engine_, so dir_ must stay declared above it: members are built in
  // declaration order.
  UnpackTest() : engine_({.root = dir_ / "root"}) { Updater::EnsureCreated(engine_); }
  // The body runs before the members are destroyed, so the engine shuts down while its folder
  // still exists.
  ~UnpackTest() override { engine_.Shutdown(); }

  // Writes the bundles into `build` and their pack into `build`/qv.bin.
  Manifest PackBundles(const std::vector<std::pair<std::string, std::string>>& files) {
    Manifest m;
    m.name = "qv";
    for (const auto& [name, bytes] : files) {
      WriteFile(build_ / name, bytes);
      auto& bundle = m.AddBundle(name);
      // Has to equal the length of the file just written, because Pack refuses a bundle whose size
      // differs.
      bundle.size = bytes.size();
      bundle.crc = Utility::ComputeCRC32(std::string_view(bytes));
    }
    // An empty string from Pack means success; otherwise it is the error text.
    EXPECT_EQ(m.Pack(build_.Path().string()), "");
    return m;
  }

  std::shared_ptr<UnpackBinary> Unpack(const fs::path& pack) {
    auto operation = std::make_shared<UnpackBinary>(pack.string());
    operation->Start();
    EXPECT_TRUE(StepUntil(engine_, [&] { return operation->isDone(); }));
    return operation;
  }

  TempFolder dir_;
  TempFolder build_;
  engine::Engine engine_;
};

}  // namespace

TEST_F(UnpackTest, APackUnpacksToItsFilesAndIsDeleted) {
  // Covers a large file, one whose subfolder does not exist yet in the target, and one without any
  // bytes.
  const std::vector<std::pair<std::string, std::string>> files = {{"ui.bundle", Bytes(10000, 1)},
                                                                  {"lua/main.bundle", Bytes(5, 2)},
                                                                  {"empty.bundle", ""}};
  PackBundles(files);
  TempFolder installed;
  fs::copy_file(build_ / "qv.bin", installed / "qv.bin");
  std::vector<std::string> messages;
  // Built by hand instead of through Unpack, because updated has to be set before Start.
  auto operation = std::make_shared<UnpackBinary>((installed / "qv.bin").string());
  operation->updated = [&](const std::string& message, float) { messages.push_back(message); };
  operation->Start();
  ASSERT_TRUE(StepUntil(engine_, [&] { return operation->isDone(); }));
  EXPECT_EQ(operation->status, OperationStatus::Success) << operation->error;
  for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFile(installed / name), bytes) << name;
  EXPECT_FALSE(fs::exists(installed / "qv.bin"));
  EXPECT_FALSE(messages.empty());
  EXPECT_FLOAT_EQ(operation->progress, 1.0f);
}

TEST_F(UnpackTest, UnpackingTwiceWritesNothingTheSecondTime) {
  PackBundles({{"a.bundle", Bytes(3000, 1)}, {"b.bundle", Bytes(7000, 2)}});
  TempFolder installed;
  fs::copy_file(build_ / "qv.bin", installed / "qv.bin");
  ASSERT_EQ(Unpack(installed / "qv.bin")->status, OperationStatus::Success);
  const auto firstWrite = fs::last_write_time(installed / "a.bundle");
  // Moves the time back an hour, so that a rewrite would show even where file times are coarse.
  fs::last_write_time(installed / "a.bundle", firstWrite - std::chrono::hours(1));
  // Read back, not computed, since the file system may round the time it stores.
  const auto marked = fs::last_write_time(installed / "a.bundle");

  // The first run deleted the pack, so the second needs a new copy.
  fs::copy_file(build_ / "qv.bin", installed / "qv.bin");
  ASSERT_EQ(Unpack(installed / "qv.bin")->status, OperationStatus::Success);
  EXPECT_EQ(fs::last_write_time(installed / "a.bundle"), marked);
  EXPECT_FALSE(fs::exists(installed / "qv.bin"));
}

TEST_F(UnpackTest, AMissingDamagedOrEscapingPackFailsAndKeepsThePack) {
  PackBundles({{"a.bundle", Bytes(3000, 1)}});
  const std::string pack = ReadFile(build_ / "qv.bin");
  // A record whose name climbs out of the folder.
  std::string escaping;
  // This is the length of ../evil, so the count and the name must change together.
  escaping += static_cast<char>(7);
  escaping += "../evil";
  // The zero bytes are built by count, because a plain literal would stop at the first one.
  escaping += std::string(4, '\0') + std::string(1, '\1') + std::string(7, '\0') + "x";
  struct Case {
    const char* name;
    std::string bytes;  // empty: no pack at all
    std::string error;
  };
  // The pack holds one bundle of 3000 bytes, so losing 10 at the end leaves its data short, while
  // 5 bytes do not even cover the eight letters of the name a.bundle.
  const Case cases[] = {
      {"missing", "", "File not found."},
      {"truncated data", pack.substr(0, pack.size() - 10), "is truncated"},
      {"truncated header", pack.substr(0, 5), "is truncated"},
      {"escaping name", escaping, "would leave its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder installed;
    if (!c.bytes.empty()) WriteFile(installed / "qv.bin", c.bytes);
    auto operation = Unpack(installed / "qv.bin");
    EXPECT_EQ(operation->status, OperationStatus::Failed);
    EXPECT_NE(operation->error.find(c.error), std::string::npos) << operation->error;
    if (c.bytes.empty()) {
      EXPECT_EQ(operation->error, "File not found." + (installed / "qv.bin").string());
    } else {
      EXPECT_TRUE(fs::exists(installed / "qv.bin"));
    }
    // A name that climbs one level would land in the parent of the target, so that is where the
    // test looks.
    EXPECT_FALSE(fs::exists(installed.Path().parent_path() / "evil"));
    EXPECT_FALSE(fs::exists(installed / "a.bundle"));
  }
}

TEST_F(UnpackTest, APackOfBundlesThatDisagreeWithTheManifestIsNotWritten) {
  Manifest m;
  m.name = "qv";
  WriteFile(build_ / "a.bundle", "12345");
  m.AddBundle("a.bundle").size = 4;
  EXPECT_NE(m.Pack(build_.Path().string()).find("has 5 bytes, the manifest says 4"), std::string::npos);
  // Corrected so that the missing second bundle is the only reason left for Pack to fail.
  m.bundles[0].size = 5;
  m.AddBundle("missing.bundle");
  EXPECT_NE(m.Pack(build_.Path().string()).find("is missing"), std::string::npos);
  EXPECT_FALSE(fs::exists(build_ / "qv.bin"));
}

TEST_F(UnpackTest, SavingAManifestThatUsesThePackWritesItFirst) {
  Manifest m = PackBundles({{"a.bundle", Bytes(100)}});
  // PackBundles has already written a pack. Removing it means that the one found at the end can
  // only come from Save.
  fs::remove(build_ / "qv.bin");
  m.useBinary = true;
  // The sense is the reverse of Pack: here an empty string would be the failure.
  ASSERT_NE(m.Save((build_ / "qv").string()), "");
  EXPECT_TRUE(fs::exists(build_ / "qv.bin"));
}
