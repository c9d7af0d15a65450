/*
 * Tests FileUtils on a temporary tree with a data folder, a package folder and a secret file
 * outside both. Names are resolved through an ordered list of search paths and the results are
 * cached, so several tests look a name up, change something and look it up again. Reading, copying
 * and changing folders are tried with climbing paths, absolute paths and a symbolic link, and
 * results are checked on disk as well as by return value.
 */
#include "sdk/file_utils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sdk_test_support.h"

namespace {

namespace fs = std::filesystem;
using Vrox::FileUtils;

class FileUtilsTest : public ::testing::Test {
 protected:
  FileUtilsTest()
      : package_(std::make_shared<Tarnwell::ApkReader>(Root(), Root() + "/package")),
        files_({Root(), Root() + "/package", Root() + "/data"}, package_) {
    root_.Write("data/a.txt", "persistent a");
    root_.Write("data/sub/c.txt", "persistent c");
    root_.Write("package/b.txt", "packaged b");
    // a.txt exists in both folders with different text, so what is read shows which search path
    // won.
    root_.Write("package/a.txt", "packaged a");
    root_.Write("secret.txt", "outside");
    fs::create_symlink(root_.Path() / "secret.txt", root_.Path() / "data" / "link.txt");
    // Data goes in before the package, so a file in data hides a packaged one of the same name.
    files_.AddSearchPath(Data(), false);
    files_.AddSearchPath(Package(), false);
  }
  // Forward slashes on each platform, to match the paths that the tests put together by hand.
  std::string Root() const { return root_.Path().generic_string(); }
  std::string Data() const { return Root() + "/data"; }
  std::string Package() const { return Root() + "/package"; }

  // The order of these members matters: package_ and files_ are built from root_'s path, and
  // files_ also takes package_.
  enginetest::TempRoot root_;
  sdktest::LogCapture log_;
  std::shared_ptr<Tarnwell::ApkReader> package_;
  FileUtils files_;
};

TEST_F(FileUtilsTest, SearchPathsSkipARepeatOnlyAtTheirOwnEnd) {
  FileUtils files({"/app", "/app/package", "/app/data"}, package_);
  // A new object already has one search path, ResSource below the first folder it was given.
  std::vector<std::string> expected{"/app/ResSource"};
  EXPECT_EQ(files.SearchPathArray(), expected);
  // The steps build on each other, so `after` is the list left by all steps up to this one. A
  // front insertion is compared with the first entry only and an append with the last only, which
  // is how "/x" comes to stand at both ends.
  struct Step {
    const char* path;
    bool front;
    std::vector<std::string> after;
  } steps[] = {
      {"/x", true, {"/x", "/app/ResSource"}},
      {"/x", true, {"/x", "/app/ResSource"}},         // already first
      {"/x", false, {"/x", "/app/ResSource", "/x"}},  // not last: appended
      {"/x", false, {"/x", "/app/ResSource", "/x"}},  // already last
      {"/y", false, {"/x", "/app/ResSource", "/x", "/y"}},
  };
  for (const Step& s : steps) {
    files.AddSearchPath(s.path, s.front);
    EXPECT_EQ(files.SearchPathArray(), s.after) << s.path << (s.front ? " front" : " back");
  }
}

TEST_F(FileUtilsTest, NamesResolveInSearchOrderAndStayCached) {
  EXPECT_EQ(files_.FullPathForFilename("a.txt"), Data() + "/a.txt");
  // Backslashes are turned into slashes, so both spellings lead to the same file.
  EXPECT_EQ(files_.FullPathForFilename("sub\\c.txt"), Data() + "/sub/c.txt");
  EXPECT_EQ(files_.FullPathForFilename("sub/c.txt"), Data() + "/sub/c.txt");
  EXPECT_EQ(files_.FullPathForFilename("b.txt"), Package() + "/b.txt");
  EXPECT_EQ(files_.GetDataFromFile("b.txt"), "packaged b");
  EXPECT_EQ(files_.GetDataFromFile("a.txt"), "persistent a");
  EXPECT_EQ(files_.FullPathForFilename(""), "");
  EXPECT_FALSE(files_.IsFileExists("none.txt"));
  EXPECT_FALSE(files_.GetDataFromFile("none.txt"));

  // Puts the package ahead of data, which should change the winner for a.txt. The name was
  // resolved before, though, so the old answer stays until the cache is purged.
  files_.AddSearchPath(Package(), true);
  EXPECT_EQ(files_.FullPathForFilename("a.txt"), Data() + "/a.txt");  // cached
  files_.PurgeCachedEntries();
  EXPECT_EQ(files_.FullPathForFilename("a.txt"), Package() + "/a.txt");
  EXPECT_EQ(files_.GetDataFromFile("a.txt"), "packaged a");
}

TEST_F(FileUtilsTest, NamesThatLeaveTheirFolderAreRefused) {
  // Covers climbing relative names, an absolute path outside, absolute paths that start in an
  // allowed folder and climb out, and the link by name and by full path. Lookup and reading are
  // both tried, since a caller may read without looking up first.
  for (std::string name :
       {std::string("../secret.txt"), std::string("sub/../../secret.txt"), Root() + "/secret.txt",
        Data() + "/../secret.txt", std::string("link.txt"), Data() + "/link.txt", Package() + "/../secret.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files_.FullPathForFilename(name), "");
    EXPECT_FALSE(files_.GetDataFromFile(name));
  }
  EXPECT_GT(log_.Count("FileUtils refuses reading outside its folders"), 0);
}

TEST_F(FileUtilsTest, CopyWritesBelowThePersistentFolderOnly) {
  // `landed` is read only when the copy succeeds, and an empty `line` means that the log is not
  // checked. A destination with a leading slash, "/b1.txt", lands below data and not at the root
  // of the disk. A bare source such as "b.txt" is found through the search paths, and the link out
  // of data is reported as a missing source.
  struct Case {
    std::string source, destination;
    bool copied;
    std::string landed;  // below data/
    std::string line;
  } cases[] = {
      {Data() + "/a.txt", "copies/a1.txt", true, "copies/a1.txt", ""},
      {Data() + "/a.txt", Data() + "/copies/a2.txt", true, "copies/a2.txt", ""},
      {Package() + "/b.txt", "/b1.txt", true, "b1.txt", ""},
      {"b.txt", "b2.txt", true, "b2.txt", ""},
      {Data() + "/a.txt", "../escaped.txt", false, "", "FileUtils refuses copying outside its folders"},
      {Data() + "/link.txt", "l.txt", false, "", "Source file not exists persistentDataPath : "},
      {Data() + "/none.txt", "n.txt", false, "", "Source file not exists persistentDataPath : "},
      {Package() + "/none.txt", "n.txt", false, "", "Source file not exists in package : "},
      {"a.txt", "a.txt", false, "", "Source path and destination path can not same when copy : a.txt"},
      {"", "x.txt", false, "", "Source path or destination path can not null when copy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.destination);
    // Keeps the count of one below to this case, as several cases expect the same line.
    log_.Clear();
    EXPECT_EQ(files_.Copy(c.source, c.destination), c.copied);
    if (c.copied) {
      EXPECT_TRUE(fs::is_regular_file(root_.Path() / "data" / c.landed));
    }
    if (!c.line.empty()) {
      EXPECT_EQ(log_.Count(c.line), 1);
    }
  }
  EXPECT_EQ(enginetest::ReadFile(root_.Path() / "data/b1.txt"), "packaged b");
  // "../escaped.txt" taken from data would land here, in the root.
  EXPECT_FALSE(fs::exists(root_.Path() / "escaped.txt"));
}

TEST_F(FileUtilsTest, DirectoriesAreManagedInsideThePersistentFolder) {
  // Neither folder exists yet, so the missing parent "made" has to be created too.
  EXPECT_TRUE(files_.CreateDirectory(Data() + "/made/deep"));
  EXPECT_TRUE(files_.IsDirectoryExists("made/deep"));
  EXPECT_TRUE(files_.IsDirectoryExists(Package()));
  EXPECT_FALSE(files_.CreateDirectory("../outside"));
  // The persistent folder itself may be emptied, as below, but not deleted.
  EXPECT_FALSE(files_.DeleteDirectory(Data()));
  // Exists on disk, but lies outside the folders, so the answer is still no.
  EXPECT_FALSE(files_.IsDirectoryExists("/"));

  EXPECT_TRUE(files_.CleanDirectory(Data()));
  EXPECT_TRUE(fs::is_directory(root_.Path() / "data"));
  EXPECT_TRUE(fs::is_empty(root_.Path() / "data"));
  EXPECT_TRUE(fs::exists(root_.Path() / "secret.txt"));  // the link went, not its target
  EXPECT_FALSE(files_.CleanDirectory("missing"));
}

TEST_F(FileUtilsTest, RenamingOrDeletingForgetsResolvedNames) {
  EXPECT_EQ(files_.FullPathForFilename("sub/c.txt"), Data() + "/sub/c.txt");
  EXPECT_TRUE(files_.Rename(Data() + "/sub/c.txt", Data() + "/sub/d.txt"));
  // The lookup above cached this name. Without dropping it, Rename would leave a path to a file
  // that is gone; no call to PurgeCachedEntries is needed here.
  EXPECT_EQ(files_.FullPathForFilename("sub/c.txt"), "");
  EXPECT_EQ(files_.FullPathForFilename("sub/d.txt"), Data() + "/sub/d.txt");
  EXPECT_TRUE(files_.DeleteDirectory("sub"));
  EXPECT_EQ(files_.FullPathForFilename("sub/d.txt"), "");
  // The source is allowed but the destination lies in the root, outside data, so the move is
  // refused.
  EXPECT_FALSE(files_.Rename(Data() + "/a.txt", Root() + "/moved.txt"));
}

TEST_F(FileUtilsTest, WritablePathAndAssetsPrefix) {
  EXPECT_EQ(files_.GetWritablePath(), Data());
  // Cuts off the package folder and keeps the slash after it; a path without that prefix comes
  // back unchanged.
  EXPECT_EQ(files_.SubAndroidAssetsPath(Package() + "/x/y.txt"), "/x/y.txt");
  EXPECT_EQ(files_.SubAndroidAssetsPath("x.txt"), "x.txt");
}

}  // namespace
