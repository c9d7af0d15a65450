#include <gtest/gtest.h>

#include <zip.h>

#include <fmt/format.h>

#include "asset_test_support.h"
#include "assets/manifest.h"
#include "assets/manifest_version_file.h"
#include "assets/utility.h"
#include "devtools/content_build.h"

using assets_test::ReadFile;
using assets_test::TempFolder;
using assets_test::WriteFile;
using Tarnwell::devtools::BuildContent;
using Tarnwell::devtools::SummaryTable;
namespace fs = std::filesystem;

namespace {

const char* kBuildFile = R"({
  "manifest": "qv", "version": 4, "appVersion": "0.1.0",
  "bundles": [
    {"name": "lua.bundle", "folders": [{"from": "scripts", "as": "Assets/Code/Tarnwell/Lua"}]},
    {"name": "ui/login.bundle", "folders": ["Assets/ResSource/UI"], "deps": ["lua.bundle"]}
  ],
  "groups": [{"name": "login", "bundles": ["ui/login.bundle", "lua.bundle"]}]
})";

void WriteSource(const fs::path& source, const std::string& buildFile = kBuildFile) {
  WriteFile(source / "build.json", buildFile);
  WriteFile(source / "scripts/Main.lua.txt", "print('main')\n");
  WriteFile(source / "scripts/battle/Battle.lua.txt", "return {}\n");
  WriteFile(source / "Assets/ResSource/UI/Login.prefab", R"({"name": "Login"})");
}

std::map<std::string, std::string> FilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = ReadFile(entry.path());
  }
  return files;
}

std::vector<std::string> ZipEntries(const fs::path& file) {
  std::vector<std::string> names;
  int error = 0;
  zip_t* archive = zip_open(file.string().c_str(), ZIP_RDONLY, &error);
  if (!archive) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  zip_close(archive);
  return names;
}

}  // namespace

TEST(ContentBuild, WritesBundlesManifestVersionFileAndCopies) {
  TempFolder source, out;
  WriteSource(source.Path());
  const auto result = BuildContent(source.Path().string(), out.Path().string());
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(ZipEntries(out / "lua.bundle"),
            (std::vector<std::string>{"Assets/Code/Tarnwell/Lua/Main.lua.txt",
                                      "Assets/Code/Tarnwell/Lua/battle/Battle.lua.txt"}));
  EXPECT_EQ(ZipEntries(out / "ui/login.bundle"), std::vector<std::string>{"Assets/ResSource/UI/Login.prefab"});

  Strata::Manifest manifest;
  ASSERT_EQ(manifest.Load((out / "qv").string()), "");
  EXPECT_EQ(manifest.version, 4);
  EXPECT_EQ(manifest.appVersion, "0.1.0");
  ASSERT_EQ(manifest.bundles.size(), 2u);
  for (const auto& bundle : manifest.bundles) {
    EXPECT_EQ(bundle.size, fs::file_size(out / bundle.name));
    EXPECT_EQ(bundle.crc, Strata::Utility::ComputeCRC32((out / bundle.name).string()));
  }
  EXPECT_EQ(manifest.GetAsset("Assets/ResSource/UI/Login.prefab")->bundle, 1);
  EXPECT_EQ(manifest.bundles[1].deps, std::vector<int>{0});
  EXPECT_EQ(manifest.GetBundlesWithGroups({"login"}).size(), 2u);

  const auto version = Strata::ManifestVersionFile::Load((out / "qv.version").string());
  EXPECT_EQ(version.version, 4);
  EXPECT_EQ(version.crc, result.manifestCrc);
  EXPECT_EQ(result.suffixedName, fmt::format("qv_{}", result.manifestCrc));
  EXPECT_EQ(ReadFile(out / result.suffixedName), ReadFile(out / "qv"));
  EXPECT_EQ(ReadFile(out / (result.suffixedName + ".version")), ReadFile(out / "qv.version"));
  EXPECT_FALSE(fs::exists(out / "qv.bin"));

  const std::string table = SummaryTable(result);
  const auto row = table.find("\nlua.bundle ");
  ASSERT_NE(row, std::string::npos) << table;
  const std::string line = table.substr(row + 1, table.find('\n', row + 1) - row - 1);
  EXPECT_NE(line.find(fmt::format(" {}  ", result.bundles[0].size)), std::string::npos) << line;
  EXPECT_NE(line.find(fmt::format(" {}  ", result.bundles[0].crc)), std::string::npos) << line;
  EXPECT_NE(table.find(result.suffixedName), std::string::npos) << table;
}

TEST(ContentBuild, TheSameSourceGivesTheSameBytes) {
  TempFolder source, first, second;
  WriteSource(source.Path());
  ASSERT_EQ(BuildContent(source.Path().string(), first.Path().string(), true).error, "");
  // File times and build order must not matter.
  for (const auto& entry : fs::recursive_directory_iterator(source.Path())) {
    fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(30));
  }
  ASSERT_EQ(BuildContent(source.Path().string(), second.Path().string(), true).error, "");
  const auto files = FilesOf(first.Path());
  EXPECT_TRUE(files.contains("qv.bin"));
  EXPECT_EQ(files, FilesOf(second.Path()));
}

TEST(ContentBuild, NamesThatWouldLeaveTheirFolderAreRefused) {
  struct Case {
    const char* name;
    std::string buildFile;
    std::string error;
  };
  const Case cases[] = {
      {"bundle name", R"({"bundles": [{"name": "../evil.bundle", "folders": ["scripts"]}]})", "would leave its folder"},
      {"absolute bundle name", R"({"bundles": [{"name": "/tmp/evil.bundle", "folders": ["scripts"]}]})",
       "would leave its folder"},
      {"source folder", R"({"bundles": [{"name": "a", "folders": ["../outside"]}]})", "would leave its folder"},
      {"asset folder", R"({"bundles": [{"name": "a", "folders": [{"from": "scripts", "as": "/abs"}]}]})",
       "would leave its folder"},
      {"manifest name", R"({"manifest": "../qv", "bundles": []})", "would leave its folder"},
      {"unknown dependency", R"({"bundles": [{"name": "a", "folders": ["scripts"], "deps": ["b"]}]})",
       "unknown bundle \"b\""},
      {"not json", "{", "build file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    WriteSource(root / "src", c.buildFile);
    const auto result = BuildContent((root / "src").string(), (root / "out").string());
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(root / "evil.bundle"));
    EXPECT_FALSE(fs::exists(root / "out" / "qv"));
  }
}

namespace {

// Entry name -> compression method, in archive order.
std::vector<std::pair<std::string, zip_int32_t>> EntryMethods(const fs::path& file) {
  std::vector<std::pair<std::string, zip_int32_t>> methods;
  int error = 0;
  zip_t* archive = zip_open(file.string().c_str(), ZIP_RDONLY, &error);
  if (!archive) return methods;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    methods.emplace_back(stat.name, static_cast<zip_int32_t>(stat.comp_method));
  }
  zip_close(archive);
  return methods;
}

// Twelve bundles, so several are written at once.
std::string ManyBundlesBuildFile(int count) {
  std::string bundles;
  for (int i = 0; i < count; ++i) {
    bundles += fmt::format(R"({}{{"name": "b{}.bundle", "folders": [{{"from": "res/b{}", "as": "Assets/B{}"}}]}})",
                           i == 0 ? "" : ",", i, i, i);
  }
  return fmt::format(R"({{"manifest": "qv", "version": 1, "bundles": [{}]}})", bundles);
}

}  // namespace

TEST(ContentBuild, IncompressibleEntriesAreStoredAndTheRestDeflated) {
  TempFolder source, out;
  WriteFile(source / "build.json", R"({"bundles": [{"name": "mixed.bundle", "folders": ["res"]}]})");
  const std::string noise = assets_test::Bytes(100000, 7);  // as a picture or a sound is to deflate
  std::string text;
  while (text.size() < 100000) text += "local unit = battle.units[index] -- the next one\n";
  WriteFile(source / "res/picture.png", noise);
  WriteFile(source / "res/script.lua.txt", text);
  WriteFile(source / "res/tiny.txt", "x");
  ASSERT_EQ(BuildContent(source.Path().string(), out.Path().string()).error, "");
  using Methods = std::vector<std::pair<std::string, zip_int32_t>>;
  EXPECT_EQ(EntryMethods(out / "mixed.bundle"), (Methods{{"res/picture.png", ZIP_CM_STORE},
                                                         {"res/script.lua.txt", ZIP_CM_DEFLATE},
                                                         {"res/tiny.txt", ZIP_CM_DEFLATE}}));
  // Stored or not, every entry reads back as it was.
  int error = 0;
  zip_t* archive = zip_open((out / "mixed.bundle").string().c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : {std::pair{"res/picture.png", noise}, std::pair{"res/script.lua.txt", text}}) {
    zip_file_t* entry = zip_fopen(archive, name, 0);
    ASSERT_NE(entry, nullptr) << name;
    std::string read(bytes.size() + 1, '\0');
    read.resize(static_cast<std::size_t>(zip_fread(entry, read.data(), read.size())));
    zip_fclose(entry);
    EXPECT_EQ(read, bytes) << name;
  }
  zip_close(archive);
}

TEST(ContentBuild, BundlesWrittenSideBySideKeepThePlanOrderAndTheSameBytes) {
  constexpr int kBundles = 12;
  TempFolder source, first, second;
  WriteFile(source / "build.json", ManyBundlesBuildFile(kBundles));
  for (int i = 0; i < kBundles; ++i) {
    // Sizes differ widely, so the bundles finish in another order than planned.
    for (int f = 0; f < 3; ++f) {
      WriteFile(source / fmt::format("res/b{}/f{}.txt", i, f),
                assets_test::Bytes(1000 + (kBundles - i) * 20000, i * 3 + f));
    }
  }
  const auto built = BuildContent(source.Path().string(), first.Path().string());
  ASSERT_EQ(built.error, "");
  ASSERT_EQ(BuildContent(source.Path().string(), second.Path().string()).error, "");
  EXPECT_EQ(FilesOf(first.Path()), FilesOf(second.Path()));

  Strata::Manifest manifest;
  ASSERT_EQ(manifest.Load((first / "qv").string()), "");
  ASSERT_EQ(manifest.bundles.size(), static_cast<std::size_t>(kBundles));
  ASSERT_EQ(built.bundles.size(), static_cast<std::size_t>(kBundles));
  for (int i = 0; i < kBundles; ++i) {
    const auto& bundle = manifest.bundles[static_cast<std::size_t>(i)];
    EXPECT_EQ(bundle.name, fmt::format("b{}.bundle", i));
    EXPECT_EQ(built.bundles[static_cast<std::size_t>(i)].name, bundle.name);
    EXPECT_EQ(bundle.size, fs::file_size(first / bundle.name));
    EXPECT_EQ(bundle.crc, Strata::Utility::ComputeCRC32((first / bundle.name).string()));
    EXPECT_EQ(manifest.GetAsset(fmt::format("Assets/B{}/f0.txt", i))->bundle, i);
  }
}

TEST(ContentBuild, AnAssetInTwoBundlesIsRefusedBeforeAnyBundleIsWritten) {
  TempFolder source, out;
  WriteFile(source / "build.json", R"({"bundles": [{"name": "a.bundle", "folders": ["res"]},
                                                   {"name": "b.bundle", "folders": ["res"]}]})");
  WriteFile(source / "res/shared.txt", "both");
  const auto result = BuildContent(source.Path().string(), out.Path().string());
  EXPECT_NE(result.error.find("asset res/shared.txt is in two bundles"), std::string::npos) << result.error;
  EXPECT_FALSE(fs::exists(out / "a.bundle"));
  EXPECT_FALSE(fs::exists(out / "qv"));
}

TEST(ContentBuild, LinkedFoldersAreNotFollowedOutOfTheSource) {
  const std::pair<const char*, const char*> cases[] = {
      {"linked", R"({"bundles": [{"name": "a", "folders": ["linked"]}]})"},
      {"through", R"({"bundles": [{"name": "a", "folders": ["linked/deeper"]}]})"},
      {"inner", R"({"bundles": [{"name": "a", "folders": ["scripts"]}]})"},
  };
  for (const auto& [name, buildFile] : cases) {
    SCOPED_TRACE(name);
    TempFolder root;
    WriteSource(root / "src", buildFile);
    WriteFile(root / "outside/deeper/secret.txt", "secret");
    fs::create_directory_symlink(root / "outside", root / "src/linked");
    fs::create_directory_symlink(root / "outside", root / "src/scripts/inner");
    const auto result = BuildContent((root / "src").string(), (root / "out").string());
    EXPECT_NE(result.error.find("is a link; links are not packed"), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(root / "out" / "a"));
  }
}
