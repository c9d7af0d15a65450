/*
 * Steps the asset system through frames on a small set of bundles and checks when assets and
 * bundles are loaded, shared, failed and unloaded. Requests for one path share a counted asset;
 * the asset holds its dependencies, and those hold counted bundles. A Release that brings the
 * count to zero only queues the asset, and a sweep on a later frame unloads it and gives its
 * bundles back, so the tests step until a cache changes instead of checking at once. The caches
 * and the version tables are static state, so a test that wants a fresh load first waits for the
 * bundle cache to empty. The downloading tests use the same content with the bundles left on a
 * server, which must be serving before the first load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "asset_test_support.h"
#include "assets/asset.h"
#include "assets/bundle.h"
#include "assets/dependencies.h"
#include "assets/download.h"
#include "assets/manifest.h"
#include "assets/updater.h"
#include "assets/versions.h"
#include "engine/bundle.h"
#include "loading_test_support.h"

using assets_test::LoadingTest;
using assets_test::LogCapture;
using assets_test::ReadFile;
using assets_test::StandardContent;
using assets_test::WriteFile;
using namespace Strata;
namespace fs = std::filesystem;

namespace {

constexpr auto kText = engine::AssetType::Text;

// Gives null when the bundle is not cached. The returned shared_ptr keeps the object readable but
// is no reference in the sense of referenceCount, which changes with loads and releases alone.
std::shared_ptr<Bundle> Cached(const std::string& name) {
  const auto found = Bundle::Cache().find(name);
  return found == Bundle::Cache().end() ? nullptr : found->second;
}

int CountLines(const LogCapture& log, const std::string& text) { return static_cast<int>(log.Count(text)); }

// A text that is not found gives lines.size(), which compares greater than each real index. A test
// that relies on the line being there has to check that the result is below the size.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& text) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return i;
  }
  return lines.size();
}

class AssetLoadingTest : public LoadingTest {
 protected:
  void SetUp() override { Install(StandardContent()); }

  // Returns with one reference held, which the caller has to Release if the asset is to be
  // unloaded. EXPECT is used since a function with a return value cannot ASSERT, and a null asset
  // is passed on instead of being stepped.
  std::shared_ptr<Asset> LoadToEnd(const std::string& path) {
    auto asset = Asset::LoadAsync(path, kText);
    EXPECT_NE(asset, nullptr);
    if (asset) {
      EXPECT_TRUE(StepUntil([&] { return asset->isDone(); }));
    }
    return asset;
  }
  // Until the asset has left the cache (its sweep ran).
  bool SweptAway(const std::string& path) {
    // Only the cache entry counts here: a shared_ptr held by the test does not stop the sweep, so
    // the status and fields of the asset can still be read afterwards.
    return StepUntil([&] { return Asset::Cache().count(path) == 0; });
  }
  static std::string Text(const Asset& asset) {
    const auto* text = asset.Get<engine::TextAsset>();
    return text ? std::string(text->Text()) : std::string("<none>");
  }
};

}  // namespace

// Follows the counts through a whole life: two requests give the asset 2 references, the first
// Release leaves 1 and changes nothing, the second leaves 0 and queues it. Its bundle goes from 2
// to 1 meanwhile, because the sibling asset still holds it.
TEST_F(AssetLoadingTest, TwoRequestsShareOneAssetWhoseBundleIsReadOnce) {
  LogCapture log;
  auto first = Asset::LoadAsync("Assets/A/One.txt", kText);
  auto second = Asset::LoadAsync("Assets/A/One.txt", kText);
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->referenceCount(), 2);
  ASSERT_TRUE(StepUntil([&] { return first->isDone(); }));
  EXPECT_EQ(Text(*first), "one");

  auto sibling = LoadToEnd("Assets/A/Two.txt");
  EXPECT_EQ(Text(*sibling), "two");
  // One line in the log for two assets of the same bundle: the second load found the bundle
  // already cached.
  EXPECT_EQ(CountLines(log, "Load LocalBundle " + (Package() / "a.bundle").string()), 1);
  EXPECT_EQ(Cached("a.bundle")->referenceCount(), 2);  // one per asset

  first->Release();
  // Gives the sweep three frames to run, so a sweep that ignored the remaining reference would
  // show up.
  Frames(3);
  EXPECT_EQ(first->status, LoadableStatus::SuccessToLoad);
  first->Release();
  // The last Release only puts the asset on the unused list; unloading it is left to the sweep.
  EXPECT_EQ(Asset::Unused().size(), 1u);
  ASSERT_TRUE(SweptAway("Assets/A/One.txt"));
  EXPECT_EQ(first->status, LoadableStatus::Unloaded);
  // The asset lets go of its engine object when it is unloaded, even though the test still holds
  // the asset itself.
  EXPECT_FALSE(first->asset);

  // The other asset of the bundle keeps it, and its object, loaded.
  EXPECT_EQ(Cached("a.bundle")->referenceCount(), 1);
  EXPECT_TRUE(Cached("a.bundle")->assetBundle->IsLoaded());
  EXPECT_EQ(Text(*sibling), "two");
}

TEST_F(AssetLoadingTest, DependenciesLoadFirstAndAreReleasedLast) {
  auto asset = Asset::LoadAsync("Assets/A/One.txt", kText);
  auto bundled = std::static_pointer_cast<BundledAsset>(asset);
  ASSERT_NE(bundled->dependencies, nullptr);
  const auto& bundles = bundled->dependencies->bundles;
  ASSERT_EQ(bundles.size(), 2u);
  EXPECT_EQ(bundles[0]->info.name, "a.bundle");  // its own first
  EXPECT_EQ(bundles[1]->info.name, "base.bundle");
  // A copy, because bundles refers to a list inside the asset's dependencies. The copied pointers
  // keep both bundles readable after the unload, for the last two checks of the test.
  const std::vector<std::shared_ptr<Bundle>> held = bundles;
  // The asset is read from its bundle only once every bundle it needs is loaded.
  ASSERT_TRUE(StepUntil([&] {
    // Catches the first step at which the asset has got past waiting for its bundles.
    // SuccessToLoad is accepted too, since reading may start and finish within one step.
    if (asset->status == LoadableStatus::Loading || asset->status == LoadableStatus::SuccessToLoad) {
      EXPECT_TRUE(held[0]->isDone() && held[1]->isDone());
      return true;
    }
    return false;
  }));
  ASSERT_TRUE(StepUntil([&] { return asset->isDone(); }));
  EXPECT_EQ(asset->status, LoadableStatus::SuccessToLoad);

  // Created after the load, so it holds only the lines of the unloading.
  LogCapture log;
  asset->Release();
  ASSERT_TRUE(SweptAway("Assets/A/One.txt"));
  ASSERT_TRUE(StepUntil([] { return Bundle::Cache().empty(); }));
  const auto lines = log.Messages();
  // The asset must be gone before either of its bundles; the order of the two bundles between
  // themselves is left open.
  const std::size_t assetGone = IndexOf(lines, "Unload BundledAsset Assets/A/One.txt.");
  ASSERT_LT(assetGone, lines.size());
  EXPECT_LT(assetGone, IndexOf(lines, "Unload LocalBundle " + (Package() / "a.bundle").string()));
  EXPECT_LT(assetGone, IndexOf(lines, "Unload LocalBundle " + (Package() / "base.bundle").string()));
  EXPECT_FALSE(held[0]->assetBundle);
  EXPECT_FALSE(held[1]->assetBundle);
}

// Releasing a pending load does not cancel it: the asset stays cached until the load has ended, is
// then unloaded, and its callback is dropped because nobody holds the asset any more.
TEST_F(AssetLoadingTest, AnAsynchronousLoadReleasedBeforeItFinishesIsUnloadedWhenItEnds) {
  bool called = false;
  auto asset = Asset::LoadAsync("Assets/B/Three.txt", kText, [&](Asset&) { called = true; });
  asset->Release();
  EXPECT_EQ(asset->referenceCount(), 0);
  // The bundle loads on a worker, which may already be done here; only a
  // load still running must wait in the cache.
  const bool stillLoading = !asset->isDone();
  // Runs one sweep by hand. A load still running after it was also running during it, so the cache
  // must still hold the asset; checking isDone again afterwards rules out a worker that finished
  // in between.
  Asset::UpdateAssets();
  if (stillLoading && !asset->isDone()) {
    EXPECT_EQ(Asset::Cache().count("Assets/B/Three.txt"), 1u);
  }
  ASSERT_TRUE(SweptAway("Assets/B/Three.txt"));
  EXPECT_EQ(asset->status, LoadableStatus::Unloaded);
  EXPECT_FALSE(called);
  ASSERT_TRUE(StepUntil([] { return Bundle::Cache().empty(); }));
}

// Load on a path that is already pending returns the same asset, adds a second reference and
// finishes the work before it returns. The earlier request's callback is not called inside that
// call, so code after Load cannot count on it having run.
TEST_F(AssetLoadingTest, LoadCompletesAnAsynchronousLoadInTheCallAndTheCallbackFollows) {
  engine::AssetObject* seen = nullptr;
  auto pending = Asset::LoadAsync("Assets/A/One.txt", kText, [&](Asset& a) { seen = a.asset.Get(); });
  auto now = Asset::Load("Assets/A/One.txt", kText);
  ASSERT_EQ(now, pending);
  EXPECT_EQ(now->status, LoadableStatus::SuccessToLoad);
  EXPECT_EQ(Text(*now), "one");
  EXPECT_EQ(now->referenceCount(), 2);
  EXPECT_EQ(seen, nullptr);  // callbacks run on a later frame
  Frames(1);
  EXPECT_EQ(seen, now->asset.Get());
}

// The new request lifts the count from 0 back to 1 before a sweep has run. The frames that follow
// must notice this and take the asset off the unused list without unloading it.
TEST_F(AssetLoadingTest, AnAssetRequestedAgainBeforeTheSweepStaysCached) {
  auto asset = LoadToEnd("Assets/A/One.txt");
  asset->Release();
  auto again = Asset::LoadAsync("Assets/A/One.txt", kText);
  EXPECT_EQ(again, asset);
  Frames(3);
  EXPECT_EQ(asset->status, LoadableStatus::SuccessToLoad);
  EXPECT_EQ(asset->referenceCount(), 1);
  EXPECT_TRUE(Asset::Unused().empty());
}

TEST_F(AssetLoadingTest, TheSweepsWaitWhileTheFrameBudgetIsSpent) {
  auto asset = LoadToEnd("Assets/A/One.txt");
  asset->Release();
  // Moves the virtual clock two whole slices ahead without starting a frame, so the update below
  // finds its budget used up and leaves the released asset alone. The steps after it sweep the
  // asset as usual.
  engine_.GetVirtualClock()->Advance(Updater::maxUpdateTimeSlice * 2);
  Asset::UpdateAssets();
  EXPECT_EQ(asset->status, LoadableStatus::SuccessToLoad);
  ASSERT_TRUE(SweptAway("Assets/A/One.txt"));
}

// A path that no manifest lists gives a null pointer and no cache entry, so callers must test the
// result. A listed path whose data is bad gives an asset with an error instead.
TEST_F(AssetLoadingTest, AnUnknownPathGivesNothing) {
  LogCapture log;
  EXPECT_EQ(Asset::LoadAsync("Assets/Nowhere.txt", kText), nullptr);
  EXPECT_EQ(Asset::Load("Assets/Nowhere.txt", kText), nullptr);
  EXPECT_TRUE(log.Contains("FileNotFoundException Assets/Nowhere.txt"));
  EXPECT_TRUE(Asset::Cache().empty());
}

TEST_F(AssetLoadingTest, AnAliasLoadsTheAssetItStandsFor) {
  // The alias is resolved before the asset is made, so pathOrURL holds the real path and not the
  // alias.
  Versions::NameWithPaths["Three"] = "Assets/B/Three.txt";
  auto asset = LoadToEnd("Three");
  EXPECT_EQ(asset->pathOrURL, "Assets/B/Three.txt");
  EXPECT_EQ(Text(*asset), "three");
}

// A damaged bundle file fails what needs it, names the file, and leaves the
// counts of every other bundle as they were.
struct DamagedBundle {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they get is
  // the file.
  void (*damage)(const fs::path& file);
};

class DamagedBundleTest : public AssetLoadingTest, public testing::WithParamInterface<DamagedBundle> {};

TEST_P(DamagedBundleTest, FailsItsLoadablesAndNothingElse) {
  // The damage is done before the first load, while no bundle has the file open.
  GetParam().damage(Package() / "a.bundle");
  auto base = LoadToEnd("Assets/Shared/Base.txt");
  auto other = LoadToEnd("Assets/B/Three.txt");
  // The starting point for the counts: base.bundle has one reference even with both assets loaded,
  // so b.bundle does not depend on it. The failing asset takes a second reference on base.bundle,
  // and must give it back.
  ASSERT_EQ(Cached("base.bundle")->referenceCount(), 1);

  LogCapture log;
  // Empty until the callback runs, which keeps "not called yet" apart from each possible status.
  std::optional<LoadableStatus> reported;
  auto asset = Asset::LoadAsync("Assets/A/One.txt", kText, [&](Asset& a) { reported = a.status; });
  ASSERT_TRUE(StepUntil([&] { return reported.has_value(); }));  // the failure reaches its caller
  EXPECT_EQ(*reported, LoadableStatus::FailedToLoad);
  EXPECT_EQ(asset->error, "assetBundle == null");
  EXPECT_TRUE(log.Contains("Cannot open the bundle " + (Package() / "a.bundle").string()));
  EXPECT_TRUE(log.Contains("Unable to load LocalBundle " + (Package() / "a.bundle").string() +
                           " with error: assetBundle == null"));
  // The test does not Release this asset: a failed load leaves the cache on its own, and its
  // broken bundle follows.
  ASSERT_TRUE(SweptAway("Assets/A/One.txt"));
  ASSERT_TRUE(StepUntil([] { return Bundle::Cache().count("a.bundle") == 0; }));
  EXPECT_EQ(Cached("base.bundle")->referenceCount(), 1);
  EXPECT_EQ(Cached("b.bundle")->referenceCount(), 1);
  EXPECT_EQ(Text(*base), "base");

  // Loading at once fails the same way, within the call.
  auto now = Asset::Load("Assets/A/Two.txt", kText);
  // Unlike for an unknown path, the asset exists and carries the error. Its text differs from that
  // of the asynchronous load above, so the two ways of loading can be told apart in a log.
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->status, LoadableStatus::FailedToLoad);
  EXPECT_EQ(now->error, "dependencies.assetBundle == null");
}

// Three ways for a file to be unusable: absent, cut to half its size, or complete but not an
// archive. All three must end in the same error texts.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedBundleTest,
    testing::Values(DamagedBundle{"Missing", [](const fs::path& file) { fs::remove(file); }},
                    DamagedBundle{"Truncated",
                                  [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
                    DamagedBundle{"NotAZip", [](const fs::path& file) { WriteFile(file, "not a zip archive"); }}),
    [](const testing::TestParamInfo<DamagedBundle>& info) { return info.param.name; });

// Records the manifest lists that its bundles do not bear out.
struct BrokenRecord {
  const char* name;
  const char* path;
  int bundle;      // -1: a.bundle's id
  int dependency;  // an extra dependency id of the record's bundle, or -1
  // Chooses Load over LoadAsync; the same missing asset gives "target == null" with the first and
  // "asset == null" with the second.
  bool immediate;
  // The asset's own error, which can differ from the text in the log line. With no bundle record
  // the asset says "assetBundle == null", while the logged line comes from its Dependencies and
  // says "info == null".
  const char* assetError;
  const char* logLine;
};

class BrokenRecordTest : public AssetLoadingTest, public testing::WithParamInterface<BrokenRecord> {};

TEST_P(BrokenRecordTest, FailsWithItsText) {
  const BrokenRecord& record = GetParam();
  Manifest& manifest = *Versions::GetManifest("qv");
  const int a = manifest.GetBundle("a.bundle")->id;
  // Changes the manifest in memory, before the first load reads it; the bundle files stay as they
  // are. That is how a record comes to promise something its bundle does not contain.
  manifest.AddAsset(record.path, record.bundle < 0 ? a : record.bundle);
  // A bundle's id is also its index in manifest.bundles. The table's 99 lies past the few bundles
  // installed here, so looking it up finds no record.
  if (record.dependency >= 0) manifest.bundles[static_cast<std::size_t>(a)].deps.push_back(record.dependency);
  LogCapture log;
  auto asset = record.immediate ? Asset::Load(record.path, kText) : Asset::LoadAsync(record.path, kText);
  ASSERT_NE(asset, nullptr);
  ASSERT_TRUE(StepUntil([&] { return asset->isDone(); }));
  EXPECT_NE(asset->status, LoadableStatus::SuccessToLoad);
  EXPECT_EQ(asset->error, record.assetError);
  // One more frame after the load has ended, so that whatever is logged on completion is in before
  // the check.
  Frames(1);
  EXPECT_TRUE(log.Contains(record.logLine)) << record.logLine;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BrokenRecordTest,
    testing::Values(BrokenRecord{"NotInTheBundle", "Assets/A/Missing.txt", -1, -1, false, "asset == null",
                                 "Unable to load BundledAsset Assets/A/Missing.txt with error: asset == null"},
                    BrokenRecord{"NotInTheBundleAtOnce", "Assets/A/Missing.txt", -1, -1, true, "target == null",
                                 "Unable to load BundledAsset Assets/A/Missing.txt with error: target == null"},
                    BrokenRecord{"NoBundleRecord", "Assets/X/Orphan.txt", 99, -1, false, "assetBundle == null",
                                 "Unable to load Dependencies Assets/X/Orphan.txt with error: info == null"},
                    BrokenRecord{"NoDependencyRecord", "Assets/A/Odd.txt", -1, 99, false, "assetBundle == null",
                                 "Unable to load Dependencies Assets/A/Odd.txt with error: info == null"}),
    [](const testing::TestParamInfo<BrokenRecord>& info) { return info.param.name; });

TEST_F(AssetLoadingTest, DependenciesOfAPathNoManifestListsAreNotFound) {
  // Made directly, because Asset::Load and LoadAsync return null for such a path and would not get
  // as far as this error.
  auto dependencies = Dependencies::Create("Assets/Nowhere.txt");
  dependencies->Load();
  EXPECT_EQ(dependencies->status, LoadableStatus::FailedToLoad);
  EXPECT_EQ(dependencies->error, "Dependencies not found");
}

// ---- bundles still on the content server -------------------------------------------------

class DownloadedBundleTest : public LoadingTest {
 protected:
  void SetUp() override { Install(StandardContent(), /*bundlesBuiltIn=*/false); }
};

// The type of the cached bundle shows where it comes from: a DownloadBundle on first use, a
// LocalBundle once the file is in the download folder.
TEST_F(DownloadedBundleTest, IsFetchedOnFirstUseAndReadFromTheDownloadFolderNextTime) {
  auto& server = Serve();
  auto asset = Asset::LoadAsync("Assets/A/One.txt", kText);
  ASSERT_NE(std::dynamic_pointer_cast<DownloadBundle>(Cached("a.bundle")), nullptr);
  ASSERT_TRUE(StepUntil([&] { return asset->isDone(); }));
  ASSERT_EQ(asset->status, LoadableStatus::SuccessToLoad) << asset->error;
  EXPECT_TRUE(fs::exists(Downloaded() / "a.bundle"));
  EXPECT_TRUE(fs::exists(Downloaded() / "base.bundle"));
  // The finished download also records its path under the bundle's name, which later loads use to
  // find the file.
  EXPECT_EQ(Versions::BundleWithPathOrUrLs["a.bundle"], (Downloaded() / "a.bundle").string());

  asset->Release();
  // Without this wait the second request would reuse the cached bundle, and the test would say
  // nothing about reading the file.
  ASSERT_TRUE(StepUntil([] { return Bundle::Cache().empty(); }));
  // With the server still running, an unchanged count shows that the second load sent no request
  // at all.
  const std::size_t requests = server.Requests().size();
  auto again = Asset::LoadAsync("Assets/A/One.txt", kText);
  EXPECT_NE(std::dynamic_pointer_cast<LocalBundle>(Cached("a.bundle")), nullptr);
  ASSERT_TRUE(StepUntil([&] { return again->isDone(); }));
  EXPECT_EQ(again->status, LoadableStatus::SuccessToLoad);
  EXPECT_EQ(server.Requests().size(), requests);
}

// There is no stepping here: the download, the opening of the bundle and the reading of the asset
// all have to end inside the one call.
TEST_F(DownloadedBundleTest, LoadImmediateDrivesTheDownloadToItsEnd) {
  Serve();
  auto asset = Asset::Load("Assets/B/Three.txt", kText);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->status, LoadableStatus::SuccessToLoad) << asset->error;
  EXPECT_EQ(std::string(asset->Get<engine::TextAsset>()->Text()), "three");
  EXPECT_TRUE(fs::exists(Downloaded() / "b.bundle"));
}

TEST_F(DownloadedBundleTest, AFailedDownloadFailsTheBundleWithTheDownloadersText) {
  // Only b.bundle is served with a wrong byte, and with no retries allowed the first failed check
  // is final.
  Serve({.wrongByteAt = 10, .onlyFile = "b.bundle"});
  Download::MaxRetryTimes = 0;
  std::string reported;
  auto asset = Asset::LoadAsync("Assets/B/Three.txt", kText, [&](Asset& a) { reported = a.error; });
  // Held from the start, so its error can still be read once the failed bundle has left the cache.
  // The caller sees only "assetBundle == null"; the downloader's CRC text stays on the bundle.
  const auto bundle = Cached("b.bundle");
  ASSERT_TRUE(StepUntil([&] { return !reported.empty(); }));
  EXPECT_EQ(reported, "assetBundle == null");
  EXPECT_NE(bundle->status, LoadableStatus::SuccessToLoad);
  EXPECT_NE(bundle->error.find("download crc"), std::string::npos) << bundle->error;
  // A download that fails its check must not leave a file under the bundle's name, where a later
  // run could take it for a finished copy.
  EXPECT_FALSE(fs::exists(Downloaded() / "b.bundle"));
}

// A copy in the download folder is found by its size alone; its first load
// in a run checks its CRC, and a damaged one is replaced from the server.
TEST_F(DownloadedBundleTest, ACopyFoundBySizeIsCheckedOnItsFirstLoadAndFetchedAgainWhenDamaged) {
  auto& server = Serve();
  const std::string good = ReadFile(Built() / "b.bundle");
  const auto fetches = [&server] {
    int count = 0;
    for (const auto& request : server.Requests()) count += request.path.ends_with("/b.bundle") ? 1 : 0;
    return count;
  };
  struct Case {
    const char* name;
    bool damaged;
    int fetched;
  };
  for (const Case& c : {Case{"intact copy", false, 0}, Case{"damaged copy", true, 1}}) {
    SCOPED_TRACE(c.name);
    // Clearing both tables makes each case look like a new run: no copy counts as checked and no
    // bundle has a known path.
    Versions::CheckedDownloads.clear();
    Versions::BundleWithPathOrUrLs.clear();
    server.ClearRequests();
    std::string copy = good;
    // Flipping bits of one byte in the middle keeps the size as it was, so the copy is still found
    // and only the CRC can tell that it is damaged.
    if (c.damaged) copy[copy.size() / 2] ^= 0x5a;
    WriteFile(Downloaded() / "b.bundle", copy);

    auto asset = Asset::LoadAsync("Assets/B/Three.txt", kText);
    ASSERT_TRUE(StepUntil([&] { return asset->isDone(); }));
    ASSERT_EQ(asset->status, LoadableStatus::SuccessToLoad) << asset->error;
    EXPECT_EQ(std::string(asset->Get<engine::TextAsset>()->Text()), "three");
    // Holds for both cases: the intact copy is left as it was, and the damaged one has been
    // replaced by the server's bytes.
    EXPECT_EQ(ReadFile(Downloaded() / "b.bundle"), good);
    EXPECT_EQ(fetches(), c.fetched);

    // Checked once per run: later loads open the file directly.
    asset->Release();
    ASSERT_TRUE(StepUntil([] { return Bundle::Cache().empty(); }));
    auto again = Asset::LoadAsync("Assets/B/Three.txt", kText);
    // A LocalBundle now, after the replaced copy as well: the check of the first load has been
    // remembered, and the fetch count below stays the same.
    EXPECT_NE(std::dynamic_pointer_cast<LocalBundle>(Cached("b.bundle")), nullptr);
    ASSERT_TRUE(StepUntil([&] { return again->isDone(); }));
    EXPECT_EQ(again->status, LoadableStatus::SuccessToLoad) << again->error;
    EXPECT_EQ(fetches(), c.fetched);
    // Empties the cache so the next case opens its own copy of the file and does not find this
    // bundle still loaded.
    again->Release();
    ASSERT_TRUE(StepUntil([] { return Bundle::Cache().empty(); }));
  }
}
