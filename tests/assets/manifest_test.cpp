/*
 * Exercises the manifest's text form, by writing it, reading it back and feeding it hand-made
 * files, and the small version file saved beside it. Most tests start from the two-bundle manifest
 * built by SampleManifest and check what Save, Load, ToText or a lookup makes of it. Save also
 * produces the version file and the copies whose names end in the CRC, so the tests of those files
 * call it first. A test that writes does so in its own TempFolder, so no files pass from one test
 * to the next.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "asset_test_support.h"
#include "assets/manifest.h"
#include "assets/manifest_version_file.h"
#include "assets/utility.h"

using assets_test::ReadFile;
using assets_test::TempFolder;
using assets_test::WriteFile;
using Strata::Manifest;
using Strata::ManifestVersionFile;
using Strata::Utility;

namespace {

Manifest SampleManifest() {
  Manifest m;
  m.name = "qv";
  m.version = 7;
  // The comma shows that this value is read back whole, not split into fields as the table records
  // are.
  m.appVersion = "1.2,3";
  auto& ui = m.AddBundle("ui.bundle");
  ui.crc = 11;
  ui.size = 100;
  auto& lua = m.AddBundle("lua/main.bundle");
  // The largest 32-bit value, with a size above 32 bits below it: a signed or narrower type
  // anywhere on the way would change them.
  lua.crc = 4294967295u;
  lua.size = 5000000000ull;
  m.bundles[1].deps = {0};
  // Elements in braces are evaluated left to right, so the ids come out as 0 and 1. The casts are
  // needed because braces refuse a narrowing conversion to int.
  m.bundles[0].assets = {static_cast<int>(m.AddAsset("Assets/UI/Login.prefab", 0)),
                         static_cast<int>(m.AddAsset("Assets/UI/Main.prefab", 0))};
  m.bundles[1].assets = {static_cast<int>(m.AddAsset("Assets/Code/Tarnwell/Lua/Main.lua.txt", 1)),
                         static_cast<int>(m.AddAsset("Loose.txt", 1))};
  m.AddGroup("login", {0});
  m.AddGroup("all", {0, 1});
  return m;
}

}  // namespace

TEST(Manifest, WriteThenReadGivesTheSameManifest) {
  TempFolder dir;
  Manifest written = SampleManifest();
  std::vector<std::string> aliasesSeen;
  const std::string suffixed = written.Save((dir / "qv").string());
  // The suffix is the CRC of the file just written, so it can be recomputed from disk.
  ASSERT_EQ(suffixed, fmt::format("qv_{}", Utility::ComputeCRC32((dir / "qv").string())));

  Manifest read;
  read.onReadAsset = [&](const std::string& path) { aliasesSeen.push_back(path); };
  ASSERT_EQ(read.Load((dir / "qv").string()), "");
  EXPECT_EQ(read.version, 7);
  EXPECT_EQ(read.appVersion, "1.2,3");
  EXPECT_FALSE(read.useBinary);
  EXPECT_EQ(read.allAssetPaths, written.allAssetPaths);
  // The folder table is rebuilt in order of first use. Loose.txt has no folder and adds no entry.
  EXPECT_EQ(read.directories, (std::vector<std::string>{"Assets/UI", "Assets/Code/Tarnwell/Lua"}));
  EXPECT_EQ(aliasesSeen, written.allAssetPaths);
  ASSERT_EQ(read.bundles.size(), 2u);
  EXPECT_EQ(read.bundles[1].name, "lua/main.bundle");
  EXPECT_EQ(read.bundles[1].crc, 4294967295u);
  EXPECT_EQ(read.bundles[1].size, 5000000000ull);
  EXPECT_EQ(read.bundles[1].deps, std::vector<int>{0});
  EXPECT_EQ(read.bundles[0].assets, (std::vector<int>{0, 1}));
  EXPECT_EQ(read.GetAsset("Loose.txt")->bundle, 1);
  EXPECT_EQ(read.GetBundle("ui.bundle")->id, 0);
  EXPECT_EQ(read.GetBundle(1)->name, "lua/main.bundle");
  // Ids run from 0 to 1 here, so 2 is the first index past the end and yields null.
  EXPECT_EQ(read.GetBundle(2), nullptr);
  EXPECT_EQ(read.GetBundlesWithGroups({"login"}).size(), 1u);
  // login gives bundle 0 and all gives 0 and 1. The union holds two bundles, not three, and the
  // unknown group adds nothing.
  EXPECT_EQ(read.GetBundlesWithGroups({"login", "all", "nope"}).size(), 2u);
  // An empty selection stands for the whole table, not for no bundles.
  EXPECT_EQ(read.GetBundlesWithGroups({}).size(), 2u);
  EXPECT_EQ(read.ToText(), written.ToText());
}

TEST(Manifest, DirectoryCompressionWritesEachFolderOnceAndBareNamesWithMinusOne) {
  const std::string text = SampleManifest().ToText();
  EXPECT_NE(text.find("[Directories]\n0,Assets/UI\n1,Assets/Code/Tarnwell/Lua\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Paths]\n0,0,Login.prefab\n1,0,Main.prefab\n2,1,Main.lua.txt\n3,-1,Loose.txt\n\n"),
            std::string::npos)
      << text;
  // The last two fields are the asset ids and the dependency ids, each joined with a bar.
  // ui.bundle has no dependencies, yet its trailing comma stays, which keeps the record at six
  // fields.
  EXPECT_NE(text.find("[Bundles]\n0,ui.bundle,11,100,0|1,\n1,lua/main.bundle,4294967295,5000000000,2|3,0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[Groups]\nlogin,0\nall,0|1\n[UseBinary]\nFalse\n"), std::string::npos) << text;
}

TEST(Manifest, ReadingIsLenientAboutLayoutButRefusesBrokenRecords) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // a part of the error, empty when it must load
  };
  // Path 1 names folder 9, which the folder table lacks, so it must load as the bare name y.txt.
  const std::string head = "[Directories]\r\n0,A\r\n[Paths]\r\n0,0,x.txt\r\n1,9,y.txt\r\n";
  const Case cases[] = {
      {"comments, CR line ends, lines before any header",
       "junk\n// note\n# note\n\n[Version]\r\n3\r\n[UseBinary]\r\ntrue\r\n" + head + "[Assets]\r\n0,0\r\n1,0\r\n", ""},
      {"asset id without a path", head + "[Assets]\n5,0\n", "asset id 5 has no path"},
      {"bundle id list that is no list", "[Bundles]\n0,a,1,2,1|x,\n", "is not a list of numbers"},
      {"bundle line too short", "[Bundles]\n0,a,1\n", "fewer than 6 fields"},
      {"group named twice", "[Groups]\ng,0\ng,1\n", "group g is listed twice"},
      {"bundle name leaving its folder", "[Bundles]\n0,../../evil,1,2,,\n", "would leave its folder"},
      {"absolute bundle name", "[Bundles]\n0,/etc/passwd,1,2,,\n", "would leave its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteFile(dir / "m", c.text);
    Manifest m;
    const std::string error = m.Load((dir / "m").string());
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(m.version, 3);
      EXPECT_TRUE(m.useBinary);
      EXPECT_EQ(m.allAssetPaths, (std::vector<std::string>{"A/x.txt", "y.txt"}));
      EXPECT_NE(m.GetAsset("y.txt"), nullptr);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // A refused file must not leave half of its records behind, even when earlier sections were
      // readable.
      EXPECT_TRUE(m.bundles.empty() && m.assets.empty() && m.groups.empty());
    }
  }
}

// A missing file is no error: Load returns an empty text and clears the tables, but the version
// stays at the 7 it had before.
TEST(Manifest, AMissingFileLeavesAnEmptyManifest) {
  Manifest m = SampleManifest();
  EXPECT_EQ(m.Load("/no/such/manifest"), "");
  EXPECT_TRUE(m.bundles.empty());
  EXPECT_TRUE(m.allAssetPaths.empty());
  EXPECT_EQ(m.version, 7);
}

TEST(Manifest, DependenciesOutsideTheTableAreSkipped) {
  Manifest m = SampleManifest();
  // Index 9 lies past the two bundles and -1 before them, so only 0 resolves.
  m.bundles[1].deps = {0, 9, -1};
  const auto deps = m.GetDependencies(m.bundles[1]);
  ASSERT_EQ(deps.size(), 1u);
  EXPECT_EQ(deps[0]->name, "ui.bundle");
}

TEST(Manifest, WritingRefusesPathsThatCannotBeReadBack) {
  TempFolder dir;
  Manifest m = SampleManifest();
  // A comma separates the fields of a path record, so this name would be split on reading.
  m.AddAsset("Assets/a,b.txt", 0);
  std::string error;
  EXPECT_EQ(m.Save((dir / "qv").string(), &error), "");
  EXPECT_NE(error.find("a,b.txt"), std::string::npos);
  // The refusal comes before the target file is created, so nothing incomplete is left under that
  // name.
  EXPECT_FALSE(std::filesystem::exists(dir / "qv"));
}

TEST(ManifestVersionFile, ReadsVersionAndCrcFromThreeFieldsAndZeroOtherwise) {
  struct Case {
    const char* text;
    int version;
    std::uint32_t crc;
  };
  // Fewer than three fields give zeros for both values, even where the first is readable. A field
  // that is no number reads as 0, and a fourth field is ignored.
  const Case cases[] = {
      {"5,1234,99", 5, 99}, {"5,1234", 0, 0}, {"", 0, 0}, {"x,1,y", 0, 0}, {"2,3,4,5", 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempFolder dir;
    WriteFile(dir / "qv.version", c.text);
    const auto file = ManifestVersionFile::Load((dir / "qv.version").string());
    EXPECT_EQ(file.version, c.version);
    EXPECT_EQ(file.crc, c.crc);
  }
  const auto missing = ManifestVersionFile::Load("/no/such/qv.version");
  EXPECT_EQ(missing.version, 0);
  EXPECT_EQ(missing.crc, 0u);
}

TEST(ManifestVersionFile, SavingWritesTheVersionFileAndTheCrcSuffixedCopies) {
  TempFolder dir;
  assets_test::LogCapture log;
  Manifest m = SampleManifest();
  const std::string suffixed = m.Save((dir / "qv").string());
  const std::string manifestText = ReadFile(dir / "qv");
  const std::uint32_t crc = Utility::ComputeCRC32((dir / "qv").string());
  EXPECT_EQ(suffixed, fmt::format("qv_{}", crc));
  // The three fields are the version, the manifest's length in bytes and its CRC.
  EXPECT_EQ(ReadFile(dir / "qv.version"), fmt::format("7,{},{}", manifestText.size(), crc));
  EXPECT_EQ(ReadFile(dir / (suffixed + ".version")), ReadFile(dir / "qv.version"));
  EXPECT_EQ(ReadFile(dir / suffixed), manifestText);
  EXPECT_FALSE(log.Contains("Version not changed."));

  // With the manifest unchanged, a second call logs that and still returns the same suffixed name,
  // so callers can use the result either way.
  EXPECT_EQ(m.SaveVersion((dir / "qv").string()), suffixed);
  EXPECT_TRUE(log.Contains("Version not changed."));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
  }
}
