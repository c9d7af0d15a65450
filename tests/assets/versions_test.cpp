/*
 * Checks the static registry of manifests: how it resolves assets and bundles, sizes downloads,
 * clears old files, names assets by alias and takes updates from a server. The first group of
 * tests registers hand-made manifests and places files of chosen lengths in the download folder.
 * The second group installs a built package and fetches newer manifests from a local content
 * server. Registry state is static and outlives a single test, so the first fixture resets it on
 * both sides of each one. Long operations advance only while the engine is stepped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "asset_test_support.h"
#include "assets/manifest.h"
#include "assets/startup.h"
#include "assets/strata_info.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "engine/engine.h"
#include "loading_test_support.h"

using assets_test::LoadingTest;
using assets_test::LogCapture;
using assets_test::StandardContent;
using assets_test::TempFolder;
using assets_test::WriteFile;
using namespace Strata;
namespace fs = std::filesystem;

namespace {

struct BundleSize {
  std::string name;
  std::uint64_t size;
};

// Bundles get their ids by position, starting at 0. The tests rely on this when they pass bare
// numbers for assets, dependencies and groups.
std::shared_ptr<Manifest> MakeManifest(const std::string& name, int version, const std::vector<BundleSize>& bundles) {
  auto manifest = std::make_shared<Manifest>();
  manifest->name = name;
  manifest->version = version;
  for (const auto& [bundle, size] : bundles) manifest->AddBundle(bundle).size = size;
  return manifest;
}

// Reduces each download to its file name. The set hides repeats, so a test that cares about
// duplicates must also check the length of the list.
std::set<std::string> Names(const std::vector<DownloadInfo>& infos) {
  std::set<std::string> names;
  for (const DownloadInfo& info : infos) names.insert(fs::path(info.savePath).filename().string());
  return names;
}

class VersionsTest : public testing::Test {
 protected:
  VersionsTest() : engine_({.root = dir_.Path()}) {
    // Clears whatever an earlier test in the process left in the static registry before the
    // updater is set up on this engine.
    Versions::Reset();
    Updater::EnsureCreated(engine_);
  }
  ~VersionsTest() override {
    // The engine goes first, so that nothing is still being stepped when the registry is emptied.
    engine_.Shutdown();
    Versions::Reset();
  }
  fs::path Downloaded() const { return dir_ / "data" / "Bundles"; }
  // Only the length matters to these tests: a file in the download folder counts as a bundle when
  // its size matches the manifest.
  void Present(const std::string& name, std::size_t length) {
    WriteFile(Downloaded() / name, std::string(length, 'x'));
  }
  // A failed ASSERT_TRUE leaves only this helper, so the calling test carries on even if the
  // operation never finished.
  template <class Op>
  void RunToEnd(const std::shared_ptr<Op>& operation) {
    ASSERT_TRUE(assets_test::StepUntil(engine_, [&] { return operation->isDone(); }));
  }

  TempFolder dir_;
  engine::Engine engine_;
};

}  // namespace

// Every setting travels in the one value, and a reset leaves exactly the
// defaults a new value has.
TEST_F(VersionsTest, SettingsTravelAsOneValueAndAResetPutsTheDefaultsBack) {
  const VersionsSettings chosen{.playerDataPath = "/package/Bundles",
                                .downloadURL = "http://127.0.0.1:1/",
                                .downloadDataPath = "/data/Bundles",
                                .temporaryPath = "/cache",
                                .localProtocol = "file://",
                                .platformName = "Android",
                                .offlineMode = true};
  Versions::SetSettings(chosen);
  EXPECT_EQ(Versions::Settings(), chosen);
  // The same settings can also be read and written as separate static members, which many tests
  // below do.
  EXPECT_EQ(Versions::DownloadURL, "http://127.0.0.1:1/");
  Versions::Reset();
  EXPECT_EQ(Versions::Settings(), VersionsSettings{});
}

TEST_F(VersionsTest, ASecondManifestOfTheSameNameReplacesTheFirstInPlace) {
  EXPECT_EQ(StrataInfo::GetVersion(), "");
  Versions::Override(MakeManifest("qv", 1, {}));
  Versions::Override(MakeManifest("extra", 5, {}));
  auto newer = MakeManifest("qv", 2, {});
  Versions::Override(newer);
  ASSERT_EQ(Versions::Manifests.size(), 2u);
  // The newer manifest takes over slot 0 and the id of the one it replaces and is not appended
  // after extra.
  EXPECT_EQ(newer->id, 0);
  EXPECT_EQ(Versions::Manifests[0], newer);
  EXPECT_EQ(Versions::GetManifest("qv"), newer);
  // Joins the versions in slot order, so qv at 2 and extra at 5 give 2.5, whereas GetVersion on
  // the next line gives just the 5 of the last manifest.
  EXPECT_EQ(Versions::ManifestsVersion(), "2.5");
  EXPECT_EQ(StrataInfo::GetVersion(), "5");
  Versions::DownloadURL = "http://127.0.0.1:1/";
  EXPECT_EQ(StrataInfo::GetDownloadURL(), "http://127.0.0.1:1/");
  EXPECT_EQ(StrataInfo::GetInfo(), "");
}

TEST_F(VersionsTest, DependencyLookupsPreferTheLastManifestAndKeepHoles) {
  // Both manifests list Assets/X.txt, each in a bundle of its own, so the answer shows which
  // manifest a lookup chose.
  auto first = MakeManifest("qv", 1, {{"old.bundle", 1}});
  first->AddAsset("Assets/X.txt", 0);
  auto second = MakeManifest("extra", 1, {{"new.bundle", 1}, {"dep.bundle", 1}});
  second->AddAsset("Assets/X.txt", 0);
  second->AddAsset("Assets/Y.txt", 1);
  second->bundles[0].deps = {1, 7};
  Versions::Override(first);
  Versions::Override(second);

  std::string path = "Assets/X.txt";
  // GetAsset answers from the first manifest, while GetDependencies below answers from the last.
  // The two calls can therefore disagree about the same path.
  EXPECT_EQ(Versions::GetAsset(path), first->GetAsset("Assets/X.txt"));
  AssetDependencies found;
  ASSERT_TRUE(Versions::GetDependencies("Assets/X.txt", found));
  EXPECT_EQ(found.manifest, second);
  EXPECT_EQ(found.bundle->name, "new.bundle");
  // Two ids give two entries, even though one is unknown. Its place is kept as null, so whoever
  // walks the list must test each pointer.
  ASSERT_EQ(found.dependencies.size(), 2u);
  EXPECT_EQ(found.dependencies[0]->name, "dep.bundle");
  EXPECT_EQ(found.dependencies[1], nullptr);  // id 7 names no record
  EXPECT_FALSE(Versions::GetDependencies("Assets/Z.txt", found));
  // Compares addresses: the lookup hands out the manifest's own record and not a copy.
  EXPECT_EQ(Versions::GetBundle("dep.bundle"), &second->bundles[1]);
  const auto paths = Versions::GetAllAssetPaths();
  // Compared as sets, so the order of the paths and a repeated Assets/X.txt make no difference.
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), (std::set<std::string>{"Assets/X.txt", "Assets/Y.txt"}));
}

TEST_F(VersionsTest, ABundleIsReadFromThePackageTheDownloadFolderOrTheServer) {
  auto manifest = MakeManifest("qv", 1, {{"builtin.bundle", 10}, {"fetched.bundle", 10}, {"remote.bundle", 10}});
  Versions::Override(manifest);
  // Being listed here is enough for a bundle to count as part of the package. No file is written
  // for it.
  Versions::PlayerAssets = {"builtin.bundle"};
  Present("fetched.bundle", 10);
  Present("remote.bundle", 9);  // one byte short: not there
  const auto& b = manifest->bundles;
  // With no content server named it can only be looked for on the device.
  EXPECT_EQ(Versions::GetBundlePathOrURL(b[2]), (Downloaded() / "remote.bundle").string());
  Versions::DownloadURL = "http://127.0.0.1:1/";
  EXPECT_EQ(Versions::GetBundlePathOrURL(b[0]), (dir_ / "package" / "Bundles" / "builtin.bundle").string());
  EXPECT_EQ(Versions::GetBundlePathOrURL(b[1]), (Downloaded() / "fetched.bundle").string());
  // The address is the server, the platform name and the bundle name joined by slashes.
  EXPECT_EQ(Versions::GetBundlePathOrURL(b[2]), "http://127.0.0.1:1/Android/remote.bundle");
  EXPECT_TRUE(Versions::IsRemote(Versions::GetBundlePathOrURL(b[2])));
  EXPECT_FALSE(Versions::IsRemote(Versions::GetBundlePathOrURL(b[1])));
  // A server named later is the one a bundle not yet fetched comes from.
  Versions::DownloadURL = "http://127.0.0.1:2";
  // This server is given without a trailing slash, yet the result has the same form as before.
  EXPECT_EQ(Versions::GetBundlePathOrURL(b[2]), "http://127.0.0.1:2/Android/remote.bundle");
  // A remote answer is not stored, which is what lets the changed server take effect on the very
  // next call.
  EXPECT_EQ(Versions::BundleWithPathOrUrLs.count("remote.bundle"), 0u);
  Versions::OfflineMode = true;
  // Offline mode wins over the server: the bundle is now looked for in the package, although
  // PlayerAssets does not list it.
  EXPECT_EQ(Versions::GetBundlePathOrURL(b[2]), (dir_ / "package" / "Bundles" / "remote.bundle").string());

  // Drops the files together with the remembered paths, since a path kept for fetched.bundle would
  // point at a deleted file. The folder itself remains.
  Versions::ClearDownloadData();
  EXPECT_TRUE(Versions::BundleWithPathOrUrLs.empty());
  EXPECT_TRUE(fs::is_directory(Downloaded()));
  EXPECT_FALSE(fs::exists(Downloaded() / "fetched.bundle"));
}

TEST_F(VersionsTest, SizingCountsWhatIsMissingAfterAPartialUpdateOnce) {
  auto qv = MakeManifest("qv", 2,
                         {{"full.bundle", 100},
                          {"short.bundle", 100},
                          {"missing.bundle", 50},
                          {"builtin.bundle", 70},
                          {"shared.bundle", 30}});
  // Id 2 is missing.bundle, the third entry above.
  qv->AddGroup("login", {2});
  auto extra = MakeManifest("extra", 1, {{"shared.bundle", 30}, {"other.bundle", 20}});
  Versions::Override(qv);
  Versions::Override(extra);
  Versions::PlayerAssets = {"builtin.bundle"};
  Versions::DownloadURL = "http://127.0.0.1:1/";
  Present("full.bundle", 100);
  Present("short.bundle", 99);

  auto size = Versions::GetDownloadSizeAsync();
  RunToEnd(size);
  EXPECT_EQ(size->status, OperationStatus::Success);
  EXPECT_EQ(Names(size->result),
            (std::set<std::string>{"short.bundle", "missing.bundle", "shared.bundle", "other.bundle"}));
  // Needed beside the comparison of names, because the set would hide a second entry for
  // shared.bundle, which both manifests list.
  EXPECT_EQ(size->result.size(), 4u);
  // Adds up to 100 for short.bundle, 50 for missing.bundle, 30 for shared.bundle and 20 for
  // other.bundle. The 99 bytes already present are not subtracted, and shared.bundle counts once.
  EXPECT_EQ(size->totalSize, 200u);
  const DownloadInfo& first = size->result.front();
  EXPECT_EQ(first.url, "http://127.0.0.1:1/Android/short.bundle");
  EXPECT_EQ(first.savePath, (Downloaded() / "short.bundle").string());
  EXPECT_EQ(first.size, 100u);

  auto group = Versions::GetDownloadSizeAsync(std::vector<std::string>{"login"});
  RunToEnd(group);
  EXPECT_EQ(Names(group->result), (std::set<std::string>{"missing.bundle"}));

  Versions::OfflineMode = true;
  auto offline = Versions::GetDownloadSizeAsync();
  // Offline there is nothing to fetch, so the operation is already done when it is returned and no
  // frame is stepped.
  EXPECT_TRUE(offline->isDone());
  EXPECT_TRUE(offline->result.empty());
}

TEST_F(VersionsTest, ClearingDeletesOnlyRegularFilesNoManifestNeeds) {
  auto manifest = MakeManifest("qv", 1, {{"used.bundle", 4}});
  Versions::Override(manifest);
  const TempFolder outside;
  WriteFile(outside / "precious.bundle", "keep");
  // Not only bundles count as needed: the manifest's own file, its .version file and the .part
  // file of a listed bundle must survive as well. The two stale names match nothing in the
  // manifest.
  for (const char* name : {"qv", "qv.version", "used.bundle", "used.bundle.part", "stale.bundle", "stale.txt"}) {
    Present(name, 4);
  }
  WriteFile(Downloaded() / "sub" / "inner.bundle", "keep");
  // Points outside the folder, so following the link while clearing would delete a file that does
  // not belong to the registry.
  fs::create_symlink(outside / "precious.bundle", Downloaded() / "linked.bundle");

  auto clear = Versions::ClearAsync();
  EXPECT_EQ(clear->size, 6);  // regular files directly in the folder, the link not among them
  RunToEnd(clear);
  EXPECT_EQ(clear->status, OperationStatus::Success);
  for (const char* kept : {"qv", "qv.version", "used.bundle", "used.bundle.part", "sub/inner.bundle"}) {
    EXPECT_TRUE(fs::exists(Downloaded() / kept)) << kept;
  }
  EXPECT_FALSE(fs::exists(Downloaded() / "stale.bundle"));
  EXPECT_FALSE(fs::exists(Downloaded() / "stale.txt"));
  EXPECT_TRUE(fs::is_symlink(Downloaded() / "linked.bundle"));
  EXPECT_EQ(assets_test::ReadFile(outside / "precious.bundle"), "keep");
}

TEST_F(VersionsTest, ClearingAnEmptyFolderFinishesAtOnceAndWithoutManifestsNothingGoes) {
  Versions::Override(MakeManifest("qv", 1, {}));
  fs::create_directories(Downloaded());
  auto empty = Versions::ClearAsync();
  int completions = 0;
  // Attached after the call has returned. Even with nothing to clear, the next step must still run
  // the callback, and exactly once.
  empty->completed.push_back([&](Operation&) { ++completions; });
  engine_.Step();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(empty->progress, 1.0f);

  // The list and the lookup by name are cleared together, as either one alone would still know qv.
  Versions::Manifests.clear();
  Versions::NameWithManifests.clear();
  Present("anything.bundle", 1);
  auto unknown = Versions::ClearAsync();
  RunToEnd(unknown);
  // Without a manifest no file can be called unneeded, so clearing keeps everything instead of
  // emptying the folder.
  EXPECT_TRUE(fs::exists(Downloaded() / "anything.bundle"));
}

// An empty alias stands for a path that contains none of the keys and gets no short name.
struct AliasCase {
  const char* path;
  LoadMode mode;
  const char* alias;
};

class AliasTest : public VersionsTest, public testing::WithParamInterface<AliasCase> {};

TEST_P(AliasTest, TheStartUpRuleNamesKeyedPathsByFileName) {
  const AliasCase& c = GetParam();
  EXPECT_EQ(Startup::AliasFor(c.path, {"Scenes", "Prefabs"}, c.mode), c.alias);
}

// Only the last extension is cut, so Hero.lod.prefab becomes Hero.lod. Main.lua.txt lies under
// neither Scenes nor Prefabs and gets no alias.
INSTANTIATE_TEST_SUITE_P(
    Cases, AliasTest,
    testing::Values(AliasCase{"Assets/Scenes/ScLogin.scene", LoadMode::LoadByName, "ScLogin.scene"},
                    AliasCase{"Assets/Scenes/ScLogin.scene", LoadMode::LoadByNameWithoutExtension, "ScLogin"},
                    AliasCase{"Assets/Prefabs/Hero.lod.prefab", LoadMode::LoadByNameWithoutExtension, "Hero.lod"},
                    AliasCase{"Assets/Code/Main.lua.txt", LoadMode::LoadByName, ""}));

TEST_F(VersionsTest, TwoAssetsOfOneNameKeepTheFirstAlias) {
  // Has to be in place before assets are added, because the alias is worked out as each one is
  // read.
  Versions::customLoadPath = [](const std::string& path) {
    return Startup::AliasFor(path, {"Scenes"}, LoadMode::LoadByNameWithoutExtension);
  };
  Manifest manifest;
  manifest.AddBundle("scenes.bundle");
  // Connects this manifest to the registry without registering it, so AddAsset alone fills
  // NameWithPaths.
  manifest.onReadAsset = Versions::OnReadAsset;
  LogCapture log;
  manifest.AddAsset("Assets/Scenes/A/ScLogin.scene", 0);
  manifest.AddAsset("Assets/Scenes/B/ScLogin.scene", 0);
  // Both scenes shorten to ScLogin. The second is logged and does not replace the first, so the
  // order of adding decides which one the alias means.
  EXPECT_EQ(Versions::NameWithPaths["ScLogin"], "Assets/Scenes/A/ScLogin.scene");
  EXPECT_TRUE(log.Contains("ScLogin already exist Assets/Scenes/A/ScLogin.scene"));
  std::string path = "ScLogin";
  // Rewrites its argument in place, turning the alias into the full path.
  Versions::GetActualPath(path);
  EXPECT_EQ(path, "Assets/Scenes/A/ScLogin.scene");
}

TEST(FormatBytes, UsesTheLargestUnitNotAboveTheValue) {
  // The unit is chosen before rounding: 1048575 is one byte below a megabyte, so it stays in KB
  // and rounds up to 1024 KB. For 1234567 the division by 1048576 gives about 1.177, shown as 1.18
  // MB.
  const std::pair<std::uint64_t, const char*> cases[] = {{0, "0 B"},           {1, "1 B"},
                                                         {1023, "1023 B"},     {1024, "1 KB"},
                                                         {1536, "1.5 KB"},     {3 * 1048576 / 2, "1.5 MB"},
                                                         {1048575, "1024 KB"}, {5ull << 30, "5 GB"},
                                                         {1234567, "1.18 MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Utility::FormatBytes(bytes), text) << bytes;
}

// ---- against the package and the content server ---------------------------------------------

class RegistryUpdateTest : public LoadingTest {
 protected:
  // The content server's newer build of the same content.
  Tarnwell::devtools::ContentServer& ServeVersion(int version) {
    // Runs after the package has been installed, so the package keeps its older build while the
    // server offers the newer one.
    assets_test::BuildBundles(dir_ / "newer", Built(), StandardContent(), version);
    return Serve();
  }
};

TEST_F(RegistryUpdateTest, InitialisingRegistersThePackageManifests) {
  Install(StandardContent());
  ASSERT_NE(Versions::GetManifest("qv"), nullptr);
  EXPECT_EQ(Versions::GetManifest("qv")->version, 1);
  EXPECT_EQ(Versions::PlayerAssets.count("a.bundle"), 1u);
  EXPECT_TRUE(Versions::FuncCreateAsset && Versions::FuncCreateScene && Versions::FuncCreateManifest);
  EXPECT_TRUE(fs::is_directory(Downloaded()));
  EXPECT_EQ(Versions::Initialization()->status, OperationStatus::Success);

  // Names a second manifest that the package does not hold, so the next initialization has to fail
  // on it.
  WriteFile(dir_ / "package" / "PlayerSettings.json", R"({"manifests": ["qv", "absent"]})");
  auto again = Versions::InitializeAsync(&engine_);
  ASSERT_TRUE(StepUntil([&] { return again->isDone(); }));
  EXPECT_EQ(again->status, OperationStatus::Failed);
  // Searching backwards from position 0 tests whether the text starts with this prefix. What
  // follows "with" is left open.
  EXPECT_EQ(again->error.rfind("Failed to load " + (dir_ / "package" / "Bundles" / "absent").string() + " with ", 0),
            0u)
      << again->error;
  // The first initialization had filled this set, so a failed one must not leave the old entries
  // behind.
  EXPECT_TRUE(Versions::PlayerAssets.empty());
}

TEST_F(RegistryUpdateTest, AnUpdateFetchesTheServerManifestAndTheCallerDecidesWhatToKeep) {
  Install(StandardContent());
  ServeVersion(2);
  auto update = Versions::UpdateAsync({"qv"});
  ASSERT_TRUE(StepUntil([&] { return update->isDone(); }));
  ASSERT_EQ(update->status, OperationStatus::Success) << update->error;
  EXPECT_EQ(update->version(), "2");
  EXPECT_TRUE(update->changed());
  // A finished update has only fetched the manifest. The registry stays at version 1 until
  // Override puts the new one in.
  EXPECT_EQ(Versions::GetManifest("qv")->version, 1);
  update->Override();
  EXPECT_EQ(Versions::GetManifest("qv")->version, 2);
  update->SaveVersion();
  EXPECT_TRUE(fs::exists(Downloaded() / "qv"));
  EXPECT_TRUE(fs::exists(Downloaded() / "qv.version"));
  // With the manifest and its version file saved in the download folder, the registered qv no
  // longer counts as changed.
  EXPECT_FALSE(Versions::IsChanged("qv"));
  update->Dispose();
  EXPECT_TRUE(update->assets.empty());
}

TEST_F(RegistryUpdateTest, AFailedFetchRegistersNothing) {
  Install(StandardContent());
  fs::create_directories(Built() / "empty");
  Tarnwell::devtools::ContentServerOptions options;
  // The server does run, but over an empty folder, so the request is answered and the manifest is
  // still not found.
  options.contentDir = (Built() / "empty").string();
  server_ = std::make_unique<Tarnwell::devtools::ContentServer>(options);
  server_->Start();
  Versions::DownloadURL = server_->BaseUrl();
  // Without retries the first failed request already ends the update.
  Download::MaxRetryTimes = 0;
  auto update = Versions::UpdateAsync({"qv"});
  ASSERT_TRUE(StepUntil([&] { return update->isDone(); }));
  EXPECT_EQ(update->status, OperationStatus::Failed);
  EXPECT_EQ(update->error.rfind("Failed to load qv with ", 0), 0u) << update->error;
  EXPECT_FALSE(update->changed());
  // Must do nothing after a failed fetch. The checks below make sure that the old manifest is
  // neither replaced nor emptied.
  update->Override();
  EXPECT_EQ(Versions::GetManifest("qv")->version, 1);
  EXPECT_FALSE(Versions::GetManifest("qv")->bundles.empty());
  update->Dispose();
}

TEST_F(RegistryUpdateTest, TheStartupComponentInitialisesAndUpdatesTheRegistry) {
  // Leaves the registry uninitialised, so that the component has to do that work itself.
  Install(StandardContent(), true, /*initialize=*/false);
  auto& server = ServeVersion(3);
  LogCapture log;
  engine::Object* object = engine_.CreateObject("Strata");
  auto* startup = object->AddComponent<Startup>();
  startup->ApplyFields({{"downloadURL", server.BaseUrl()}, {"autoUpdate", true}, {"loadMode", 0}});
  int finished = 0;
  // Added before any frame is stepped. The count shows that initialization and update together
  // report the end just once.
  startup->onFinished.push_back([&] { ++finished; });
  ASSERT_TRUE(StepUntil([&] { return startup->finished(); }));
  EXPECT_EQ(finished, 1);
  // The test never sets this; the component marks its own object, so a scene change does not
  // remove it.
  EXPECT_TRUE(object->SurvivesSceneLoads());
  EXPECT_EQ(Versions::DownloadURL, server.BaseUrl());
  EXPECT_EQ(Versions::GetManifest("qv")->version, 3);
  // The alias keeps its extension, which shows that the loadMode field reached the rule before the
  // assets were read.
  EXPECT_EQ(Versions::NameWithPaths["First.scene"], "Assets/Scenes/First.scene");
  EXPECT_TRUE(log.Contains("Success to initialize Runtime with:"));
  EXPECT_TRUE(log.Contains("API Version: 6.1.8"));
  EXPECT_TRUE(log.Contains("Success to update versions with version: 3"));
}
