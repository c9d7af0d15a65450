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
using tarnwell::devtools::BuildContent;
using tarnwell::devtools::SummaryTable;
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
            (std::vector<std::string>{"Assets/Code/Tarnwell/Lua/Main.lua.txt", "Assets/Code/Tarnwell/Lua/battle/Battle.lua.txt"}));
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
