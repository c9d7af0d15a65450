// First-run unpacking of the expansion file over real zip archives.

#include "sdk/obb_unpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "engine/log.h"
#include "sdk/obb_reader.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;

// Runs the first-start unpack on real files and checks both what reaches the data folder and what
// is reported. The tests prepare an archive file, in some cases damage it or change the data
// folder, call Unpack, and then inspect the result and the disk. The marker file carries state
// from one run to the next: with it a run writes nothing, without it missing files are put back,
// and a run that met a problem leaves no marker. Unpack builds a new reader for each call, so
// repeated calls stand for separate starts.
class ObbUnpackTest : public ::testing::Test {
 protected:
  ObbUnpackTest() {
    engine::Log::SetConsoleOutput(false);
  }

  // Entries are stored uncompressed, so a test can damage one's bytes in place.
  fs::path MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path file = folder_ / "main.1.obb";
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
      // The source only borrows the bytes (last argument 0), and they are read in zip_close, so
      // they must stay alive until then.
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
      EXPECT_GE(index, 0) << name;
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return file;
  }

  // Flips one byte of the stored bytes `marker` in the archive file.
  static void Damage(const fs::path& archive, const std::string& marker) {
    std::string bytes = ReadFile(archive);
    // The search takes the first match in the whole file, headers included, so a marker must not
    // also occur in an entry name or in an earlier entry's bytes.
    const std::size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // For the marker's first letter this turns 'D' (0x44) into 'd' (0x64). The file keeps its
    // length and its zip offsets, so the archive still opens and only the entry's stored CRC-32 no
    // longer fits.
    bytes[at] ^= 0x20;
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  }

  Vrox::ObbUnpackResult Unpack(const fs::path& archive) {
    Vrox::ObbReader reader([archive] { return archive.string(); });
    return Vrox::UnpackObb(reader, Data());
  }

  fs::path Data() const { return folder_ / "data"; }

  testsupport::TempFolder temp_{"tw_obbunpack"};
  fs::path folder_ = temp_.Path();
};

TEST_F(ObbUnpackTest, UnpacksEveryFileOnceAndLeavesLaterChangesAlone) {
  const std::string big(300000, 'b');
  // Three entries but only two files: "Bundles/" names a folder, which is why filesWritten is 2
  // below.
  const fs::path archive = MakeArchive({{"Bundles/", ""}, {"Bundles/a.bundle", "alpha"}, {"deep/er/big.bin", big}});
  const Vrox::ObbUnpackResult first = Unpack(archive);
  // The streamed message is evaluated only when the expectation fails, that is when the list has
  // an element, so front() is not called on an empty list.
  EXPECT_TRUE(first.problems.empty()) << first.problems.front();
  EXPECT_EQ(first.filesWritten, 2u);
  EXPECT_EQ(ReadFile(Data() / "Bundles/a.bundle"), "alpha");
  EXPECT_EQ(ReadFile(Data() / "deep/er/big.bin"), big);
  EXPECT_TRUE(fs::exists(Data() / Vrox::OBB_UNPACKED_MARKER));

  // Files the runtime has since replaced (a hot update) are not put back.
  std::ofstream(Data() / "Bundles/a.bundle", std::ios::trunc) << "newer";
  const Vrox::ObbUnpackResult second = Unpack(archive);
  EXPECT_TRUE(second.alreadyUnpacked);
  EXPECT_EQ(second.filesWritten, 0u);
  EXPECT_EQ(ReadFile(Data() / "Bundles/a.bundle"), "newer");
}

TEST_F(ObbUnpackTest, AnUnpackThatDidNotFinishIsCompletedByTheNextStart) {
  const fs::path archive = MakeArchive({{"a.bin", "one"}, {"b/c.bin", "two"}});
  ASSERT_TRUE(Unpack(archive).problems.empty());
  // What a kill part way leaves: some files, no marker (each file is whole or absent).
  fs::remove(Data() / Vrox::OBB_UNPACKED_MARKER);
  // With a.bin still present and b/c.bin gone, the next run has to work file by file rather than
  // take an existing data folder as finished.
  fs::remove(Data() / "b/c.bin");
  const Vrox::ObbUnpackResult again = Unpack(archive);
  EXPECT_FALSE(again.alreadyUnpacked);
  EXPECT_TRUE(again.problems.empty());
  EXPECT_EQ(ReadFile(Data() / "b/c.bin"), "two");
  EXPECT_TRUE(fs::exists(Data() / Vrox::OBB_UNPACKED_MARKER));
}

// Five of the six names must be refused, each for a different shape: a leading "..", a ".." that
// climbs out only after "sub" is resolved, an absolute path, a path through a symbolic link, and a
// backslash. The sixth shows that a refusal does not stop the rest.
TEST_F(ObbUnpackTest, NamesLeadingOutOfTheDataFolderAreRefusedAndTheRestUnpacked) {
  fs::create_directories(Data());
  fs::create_directories(folder_ / "elsewhere");
  // The link has to exist before the unpack: "link/through.txt" looks harmless as text and leads
  // outside only through what is on disk.
  fs::create_symlink(folder_ / "elsewhere", Data() / "link");
  const fs::path archive = MakeArchive({{"../outside.txt", "x"},
                                        {"sub/../../outside2.txt", "x"},
                                        {"/abs.txt", "x"},
                                        {"link/through.txt", "x"},
                                        {"back\\slash.txt", "x"},
                                        {"fine.txt", "ok"}});
  const Vrox::ObbUnpackResult result = Unpack(archive);
  EXPECT_EQ(result.filesWritten, 1u);
  EXPECT_EQ(result.problems.size(), 5u);
  EXPECT_EQ(ReadFile(Data() / "fine.txt"), "ok");
  // Data() is folder_ / "data", so one step up from it lands in folder_, where both ".." entries
  // would have ended.
  EXPECT_FALSE(fs::exists(folder_ / "outside.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "outside2.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  EXPECT_TRUE(fs::is_empty(folder_ / "elsewhere"));
  // A refused entry keeps the unpack unrecorded: it is reported again on the next start.
  EXPECT_FALSE(fs::exists(Data() / Vrox::OBB_UNPACKED_MARKER));
}

TEST_F(ObbUnpackTest, ADamagedEntryIsAnErrorAndLeavesNoFile) {
  const std::string good = "intact entry bytes";
  const std::string bad = "DAMAGED-ENTRY-" + std::string(5000, 'z');
  const fs::path archive = MakeArchive({{"good.bin", good}, {"bad.bin", bad}});
  Damage(archive, "DAMAGED-ENTRY-");
  // The archive lists good.bin first, and its content must survive the failure of the entry after
  // it.
  const Vrox::ObbUnpackResult result = Unpack(archive);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_NE(result.problems[0].find("bad.bin"), std::string::npos) << result.problems[0];
  EXPECT_EQ(ReadFile(Data() / "good.bin"), good);
  EXPECT_FALSE(fs::exists(Data() / "bad.bin"));
  // Whatever else is in the folder fails here, be it a partly written temporary file or the
  // marker.
  for (const auto& entry : fs::directory_iterator(Data())) {
    EXPECT_TRUE(entry.path().filename() == "good.bin") << "left behind: " << entry.path();
  }
}

TEST_F(ObbUnpackTest, AFileThatIsNoArchiveIsAProblemAndNoArchivePathIsNothingToDo) {
  std::ofstream(folder_ / "main.1.obb") << "not a zip";
  const Vrox::ObbUnpackResult broken = Unpack(folder_ / "main.1.obb");
  EXPECT_EQ(broken.problems.size(), 1u);
  EXPECT_FALSE(fs::exists(Data() / Vrox::OBB_UNPACKED_MARKER));
  // An empty archive path differs from a broken archive: it gives no problem and no files, while
  // the broken one gives exactly one problem.
  Vrox::ObbReader none([] { return std::string(); });
  const Vrox::ObbUnpackResult nothing = Vrox::UnpackObb(none, Data());
  EXPECT_TRUE(nothing.problems.empty());
  EXPECT_EQ(nothing.filesWritten, 0u);
}

}  // namespace
