/*
 * Exercises ApkReader against archives and folders built on disk for the purpose. WriteZip makes a
 * real archive, and DeclareSize can then falsify the size recorded for its first entry, so reading
 * is tested apart from what the headers claim. The reader takes a container path and a streaming
 * path, and answers for names given either in full below the streaming path or relative to it. A
 * plain folder in place of the archive has to serve the same names and keep the same borders.
 */
#include "sdk/apk_reader.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/engine/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using Tarnwell::ApkReader;

// Writes a zip archive of deflated entries with libzip.
void WriteZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  // libzip neither copies nor frees a buffer passed with a final 0, and it reads and compresses
  // the data only in zip_close. The strings in entries must therefore stay alive until that call
  // returns.
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
    // A failed add gives a negative index, which has to be caught before the cast to unsigned
    // below.
    ASSERT_GE(index, 0);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

// Rewrites the uncompressed size the archive declares for its first entry,
// in the local header and in the central directory alike.
void DeclareSize(const fs::path& file, std::uint32_t size) {
  // Both sizes are overwritten in place, so the file keeps its length and the offsets stored in
  // the archive stay valid. The size field sits 22 bytes into a local header and 24 bytes into a
  // central directory record.
  std::string bytes = enginetest::ReadFile(file);
  std::size_t local = bytes.find("PK\x03\x04");
  std::size_t central = bytes.find("PK\x01\x02");
  // Without a match the position would be npos, and adding 22 or 24 to it would wrap round to a
  // wrong index.
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  std::memcpy(&bytes[local + 22], &size, 4);
  std::memcpy(&bytes[central + 24], &size, 4);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Text(std::size_t length) {
  std::string text(length, ' ');
  // Since 7 and 26 share no factor, the text runs through all 26 letters before it repeats: a, h,
  // o, v, c and so on. A lost or shifted piece would thus show up in a comparison.
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
  return text;
}

class ApkReaderTest : public ::testing::Test {
 protected:
  ApkReaderTest() { engine::Log::SetConsoleOutput(false); }
  fs::path Apk() const { return root_.Path() / "base.apk"; }
  std::string Streaming() const { return Apk().string() + "!/assets"; }
  enginetest::TempRoot root_;
};

TEST_F(ApkReaderTest, EntriesAreReadWholeWhateverSizeTheyDeclare) {
  const std::string body = Text(200000);
  // The three sizes are one far below the real length, the exact length, and one far above it that
  // still fits in 32 bits.
  for (std::uint32_t declared : {10u, 200000u, 4000000000u}) {
    SCOPED_TRACE(declared);
    // big.txt has to be the first entry, because DeclareSize patches the first headers it finds.
    WriteZip(Apk(), {{"assets/big.txt", body}, {"lib/other.so", "x"}});
    DeclareSize(Apk(), declared);
    ApkReader reader(Apk().string(), Streaming());
    ASSERT_TRUE(reader.IsArchive());
    ASSERT_TRUE(reader.Contains("big.txt"));
    std::optional<std::string> read = reader.ReadAll(Streaming() + "/big.txt");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), body.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of 200000 characters.
    EXPECT_TRUE(*read == body);
  }
}

TEST_F(ApkReaderTest, PathsMapToAssetEntriesAndNeverLeaveThem) {
  WriteZip(Apk(), {{"assets/Android/a.txt", "A"}, {"lib/x.so", "L"}});
  ApkReader reader(Apk().string(), Streaming());
  struct Case {
    std::string path;
    std::optional<std::string> entry;
  } cases[] = {
      {Streaming() + "/Android/a.txt", "assets/Android/a.txt"},
      {Streaming() + "\\Android\\a.txt", "assets/Android/a.txt"},
      {"Android/a.txt", "assets/Android/a.txt"},
      {"Android/./a.txt", "assets/Android/a.txt"},
      {"../lib/x.so", std::nullopt},
      {Streaming() + "/../lib/x.so", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {Streaming(), std::nullopt},
  };
  // EntryName only translates a path; it turns backslashes round and drops "." steps. lib/x.so
  // really is in the archive, so its empty result comes from the mapping and not from a missing
  // entry. The streaming path alone names no entry either.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(reader.EntryName(c.path), c.entry);
  }
  EXPECT_TRUE(reader.Contains("Android/a.txt"));
  EXPECT_FALSE(reader.Contains("../lib/x.so"));
  EXPECT_FALSE(reader.ReadAll("missing.txt"));
  EXPECT_EQ(reader.AssetsPath(), Apk().string() + "/assets");
}

TEST_F(ApkReaderTest, APackageFolderServesTheSameNames) {
  root_.Write("package/Android/a.txt", "A");
  root_.Write("secret.txt", "S");
  // The link's own name lies inside the package, so a check of the path text alone would let it
  // pass.
  fs::create_symlink(root_.Path() / "secret.txt", root_.Path() / "package" / "link.txt");
  ApkReader reader(root_.Path().string(), (root_.Path() / "package").string());
  EXPECT_FALSE(reader.IsArchive());
  EXPECT_EQ(reader.ReadAll((root_.Path() / "package/Android/a.txt").string()), "A");
  EXPECT_EQ(reader.ReadAll("Android/a.txt"), "A");
  EXPECT_FALSE(reader.Contains("../secret.txt"));
  EXPECT_FALSE(reader.Contains("link.txt"));  // leads out of the package
}

}  // namespace
