// The expansion-file reader over a real zip archive.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <zip.h>

#include "engine/log.h"
#include "sdk/obb_reader.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Checks that an archive reader finds, reads and streams entries named by the archive's own path,
// a slash and the entry name, and treats other paths as absent. MakeArchive writes a real zip into
// a temporary folder, and each reader learns its archive's location from a callable that returns
// the path. Contents are compared with the bytes put in, both through a whole read and through a
// stream, and the failing lookups of the first test go through all three calls.
class ObbReaderTest : public ::testing::Test {
 protected:
  ObbReaderTest() {
    engine::Log::SetConsoleOutput(false);
  }

  fs::path MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path file = folder_ / "main.1.obb";
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
      // The last argument 0 leaves the buffer with the caller, and libzip reads it only in
      // zip_close. The bytes must therefore outlive this loop, which they do because `bytes`
      // refers into the parameter.
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return file;
  }

  // Declared before folder_, which is initialised from its path.
  testsupport::TempFolder temp_{"tw_obb"};
  fs::path folder_ = temp_.Path();
};

TEST_F(ObbReaderTest, EntriesAreAddressedByPathsBelowTheArchivesOwn) {
  const std::string big(100000, 'x');
  const fs::path file = MakeArchive({{"assets/Bundles/a.bundle", "alpha"}, {"assets/big.bin", big}});
  Vrox::ObbReader reader([&] { return file.string(); });
  const std::string base = reader.AssetsPath();
  EXPECT_EQ(base, file.string());
  EXPECT_TRUE(reader.Contains(base + "/assets/Bundles/a.bundle"));
  EXPECT_EQ(reader.ReadAll(base + "/assets/Bundles/a.bundle").value_or(""), "alpha");
  EXPECT_EQ(reader.ReadAll(base + "/assets/big.bin").value_or(""), big);
  auto stream = reader.GetInputStream(base + "/assets/Bundles/a.bundle");
  ASSERT_NE(stream, nullptr);
  std::string word;
  *stream >> word;
  EXPECT_EQ(word, "alpha");
  // The second path lacks the slash after the archive name, so matching the archive path as a bare
  // prefix would not be enough. The third is the archive itself, which is no entry.
  for (const std::string& other : {base + "/assets/missing", base + "assets/Bundles/a.bundle", base,
                                   std::string("/elsewhere/assets/Bundles/a.bundle"), std::string()}) {
    EXPECT_FALSE(reader.Contains(other)) << other;
    EXPECT_FALSE(reader.ReadAll(other).has_value()) << other;
    EXPECT_EQ(reader.GetInputStream(other), nullptr) << other;
  }
}

TEST_F(ObbReaderTest, AMissingOrDamagedArchiveNamesNoEntry) {
  Vrox::ObbReader none([] { return std::string(); });
  EXPECT_FALSE(none.Contains("/assets/a"));
  const fs::path damaged = folder_ / "damaged.obb";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // reader opens the file.
  std::ofstream(damaged) << "not a zip archive";
  Vrox::ObbReader reader([&] { return damaged.string(); });
  EXPECT_FALSE(reader.Contains(damaged.string() + "/a"));
  // Windows separators in the device's path read as "/".
  Vrox::ObbReader backslashes([] { return std::string("C:\\obb\\main.obb"); });
  EXPECT_EQ(backslashes.AssetsPath(), "C:/obb/main.obb");
}

}  // namespace
