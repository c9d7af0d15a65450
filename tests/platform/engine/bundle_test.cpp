/*
 * Drives bundle loading end to end: archives are written to disk, opened within the call or
 * through a request, and their entries read as typed assets. The shared fixture writes ui.bundle
 * in its constructor, so a test body can open it at once. Requests finish in a stepped frame, in
 * Complete() or, for assets, when their bundle unloads, so the order of those calls and the checks
 * between them matters. The LoadWorker tests need no engine and use promises to fix which jobs
 * have begun. Later tests write their own archives for damaged entries, false sizes and sounds.
 */
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bundle_fixture.h"
#include "engine/asset_types.h"
#include "engine/bundle.h"
#include "engine/engine.h"
#include "engine/loading.h"

namespace {

using engine::AssetType;
using enginetest::ZipEntry;

constexpr const char* kScript = "Assets/Code/Tarnwell/Lua/Main.lua.txt";
constexpr const char* kBundledUnit = "Assets/ResSource/Units/Archer.prefab";
constexpr const char* kIcon = "Assets/ResSource/UI/Icon.png";
constexpr const char* kBundledScene = "Assets/Scenes/ScLogin.scene";

class BundleContentsTest : public enginetest::BundleTest {
 protected:
  // Runs after the base constructor has started the engine. A fatal assertion inside WriteZip
  // returns only from WriteZip, but GoogleTest then skips the test body, so no test sees a
  // half-written archive.
  BundleContentsTest() {
    // Map.bytes begins with a zero byte, so its length is passed explicitly; built from the bare
    // literal, the string would be empty.
    enginetest::WriteZip(BundlePath("ui.bundle"),
                         {{kScript, "print('hello')"},
                          {"Assets/ResSource/Config/Tips.json", R"({"tips": []})"},
                          {"Assets/ResSource/Data/Map.bytes", std::string("\0\1\2", 3)},
                          {kBundledUnit, R"({"name": "Archer", "children": [{"name": "Bow"}]})"},
                          {kBundledScene, R"({"objects": [{"name": "Login"}]})"},
                          {kIcon, enginetest::PngBytes(48, 20)},
                          {"Assets/ResSource/", ""}});  // a folder entry
  }
  std::shared_ptr<engine::Bundle> Open() { return engine::Bundle::LoadFromFile(BundlePath("ui.bundle")); }
};

TEST_F(BundleContentsTest, ListsItsAssetsAndFindsThemIgnoringCase) {
  auto bundle = Open();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->Name(), "ui.bundle");
  EXPECT_EQ(bundle->AllAssetNames().size(), 6u);  // the folder entry is no asset
  // The scene is listed here and also counts among the six names above.
  EXPECT_EQ(bundle->AllScenePaths(), std::vector<std::string>{kBundledScene});
  EXPECT_TRUE(bundle->Contains(kIcon));
  EXPECT_TRUE(bundle->Contains("assets/ressource/ui/icon.PNG"));
  EXPECT_FALSE(bundle->Contains("Assets/ResSource/UI/Other.png"));
}

// The four signature bytes and 18 zeros make a 22-byte file. That is a valid archive, unlike the
// zero-length file that MissingOrDamagedBundlesAreReportedWithTheirFile expects to be refused.
TEST_F(BundleContentsTest, AnArchiveWithoutEntriesIsAnEmptyBundle) {
  // What the content build writes for a bundle with no assets: the end record alone.
  root_.Write("package/none.bundle", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  auto bundle = engine::Bundle::LoadFromFile(BundlePath("none.bundle"));
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->AllAssetNames().empty());
  EXPECT_FALSE(bundle->LoadAsset(kScript));
}

TEST_F(BundleContentsTest, LoadsEachKindByPathAndType) {
  auto bundle = Open();
  ASSERT_TRUE(bundle);
  struct Case {
    const char* path;
    AssetType requested;
    AssetType loaded;  // Any: nothing loads
  } cases[] = {
      {kScript, AssetType::Any, AssetType::Text},
      {kScript, AssetType::Text, AssetType::Text},
      {"Assets/ResSource/Config/Tips.json", AssetType::Any, AssetType::Text},
      {"Assets/ResSource/Data/Map.bytes", AssetType::Any, AssetType::Text},
      {kBundledUnit, AssetType::Any, AssetType::Template},
      {kBundledScene, AssetType::Scene, AssetType::Scene},
      {kIcon, AssetType::Texture, AssetType::Texture},
      {kIcon, AssetType::Text, AssetType::Any},  // a texture is not text
      {kBundledUnit, AssetType::Texture, AssetType::Any},
      {"Assets/ResSource/Missing.txt", AssetType::Any, AssetType::Any},
  };
  // Any has two meanings in the table: as a request it accepts whatever kind the entry is, as an
  // outcome it marks a load that must fail. A loaded object reports its concrete kind, so Any
  // cannot be mistaken for a real result.
  for (const Case& c : cases) {
    engine::Handle<engine::AssetObject> object = bundle->LoadAsset(c.path, c.requested);
    if (c.loaded == AssetType::Any) {
      EXPECT_FALSE(object) << c.path;
      continue;
    }
    ASSERT_TRUE(object) << c.path;
    EXPECT_EQ(object->Type(), c.loaded) << c.path;
    EXPECT_EQ(object->Name(), c.path);
  }
  EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("Assets/ResSource/Data/Map.bytes")->Bytes(), std::string("\0\1\2", 3));
  EXPECT_EQ(bundle->LoadAsset<engine::TemplateAsset>(kBundledUnit)->GetTemplate().root.children.at(0).name, "Bow");
  // The JSON has no top-level name, only an object called Login, so ScLogin comes from the scene's
  // file name.
  EXPECT_EQ(bundle->LoadAsset<engine::SceneAsset>(kBundledScene)->Description().name, "ScLogin");
  auto icon = bundle->LoadAsset<engine::Texture>(kIcon);
  EXPECT_EQ(icon->Width(), 48);
  EXPECT_EQ(icon->Height(), 20);
  // Loading again gives the same object.
  EXPECT_EQ(bundle->LoadAsset(kIcon).Get(), icon.Get());
}

// The worker may have read the archive before IsDone() is first checked. The request must still
// say false, because finishing is left to a later Step().
TEST_F(BundleContentsTest, OpensOnAWorkerAndFinishesInALaterFrame) {
  auto request = engine::Bundle::LoadFromFileAsync(BundlePath("ui.bundle"));
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->IsDone());  // never within the call
  ASSERT_TRUE(StepUntilDone(*request));
  EXPECT_EQ(request->Progress(), 1.0f);
  ASSERT_TRUE(request->Result()) << request->Error();
  EXPECT_TRUE(request->Result()->LoadAsset<engine::TextAsset>(kScript));
}

TEST_F(BundleContentsTest, CompletingAnOpenWaitsForItsWorker) {
  auto request = engine::Bundle::LoadFromFileAsync(BundlePath("ui.bundle"));
  // No frame has been stepped yet, so Complete() has to deliver the result itself instead of
  // relying on the frame loop.
  ASSERT_TRUE(request->Complete());
  EXPECT_TRUE(request->IsDone());
  E().Step();  // the queued finish finds it done already
  EXPECT_TRUE(request->Result()->Contains(kBundledUnit));
}

// Holds the engine's load worker on a job until released, so what is queued
// behind it is known not to have begun.
class BusyWorker {
 public:
  explicit BusyWorker(engine::LoadWorker& worker) : worker_(worker) {
    std::string problem;
    // The job captures this, so the object must outlive it; the destructor sees to that by
    // releasing and then waiting. The constructor does not wait for the job to begin: jobs are
    // taken in order, so later ones stay behind it either way.
    job_ = worker_.Queue([this] { release_.get_future().wait(); }, &problem);
  }
  ~BusyWorker() { Release(); }
  void Release() {
    // Lets a test release early and the destructor call this again. A second set_value() would
    // throw, and from a destructor that ends the program.
    if (released_) return;
    released_ = true;
    // Must come before RunOrWait(). If the worker is inside the job, waiting first would deadlock;
    // if it has not begun, the job runs on this thread and finds the future ready.
    release_.set_value();
    worker_.RunOrWait(*job_);
  }

 private:
  engine::LoadWorker& worker_;
  std::promise<void> release_;
  std::shared_ptr<engine::LoadJob> job_;
  bool released_ = false;
};

TEST_F(BundleContentsTest, OpensBehindABusyWorkerAreCompletedHereOrWithdrawn) {
  // Declared before the requests, so it is destroyed after them. If an assertion leaves the test
  // early, they go while the worker is still held.
  BusyWorker busy(*E().GetLoading().Worker());
  auto needed = engine::Bundle::LoadFromFileAsync(BundlePath("ui.bundle"));
  auto dropped = engine::Bundle::LoadFromFileAsync(BundlePath("ui.bundle"));
  // Not waited for: the worker has not reached it, so this thread opens it.
  ASSERT_TRUE(needed->Complete()) << needed->Error();
  EXPECT_TRUE(needed->Result()->Contains(kScript));
  dropped.reset();  // withdrawn before the worker reaches it
  busy.Release();
  // A fresh open shows that the worker carries on past the withdrawn job.
  auto later = engine::Bundle::LoadFromFileAsync(BundlePath("ui.bundle"));
  ASSERT_TRUE(StepUntilDone(*later));
  EXPECT_TRUE(later->Result()) << later->Error();
  EXPECT_TRUE(needed->Result()->Contains(kScript));
}

// How far the worker had got by Restart() is left to chance: the open may be waiting, running or
// read. Complete() has to produce the bundle in each case.
TEST_F(BundleContentsTest, AnOpenLeftWhenTheEngineGoesStillCompletes) {
  auto request = engine::Bundle::LoadFromFileAsync(BundlePath("ui.bundle"));
  Restart();
  ASSERT_TRUE(request->Complete()) << request->Error();
  EXPECT_TRUE(request->Result()->Contains(kBundledUnit));
}

TEST(LoadWorker, RunsEachJobOnceInOrderAndHandsBackThoseNotBegun) {
  engine::LoadWorker worker;
  // Needed because record() is called both from the worker and from this thread.
  std::mutex mutex;
  std::vector<std::string> ran;
  std::vector<std::thread::id> threads;
  auto record = [&](std::string name) {
    std::lock_guard lock(mutex);
    ran.push_back(std::move(name));
    threads.push_back(std::this_thread::get_id());
  };
  std::promise<void> started;
  std::promise<void> release;
  std::string problem;
  auto gate = worker.Queue(
      [&] {
        started.set_value();
        release.get_future().wait();
        record("gate");
      },
      &problem);
  auto first = worker.Queue([&] { record("first"); }, &problem);
  auto second = worker.Queue([&] { record("second"); }, &problem);
  auto withdrawn = worker.Queue([&] { record("withdrawn"); }, &problem);
  ASSERT_TRUE(gate && first && second && withdrawn) << problem;
  // Without this wait the worker might not have taken the gate yet, and RunOrWait(*gate) could run
  // it here, failing the check on threads[1].
  started.get_future().wait();

  worker.RunOrWait(*second);  // the worker is held at the gate: runs here
  worker.Withdraw(*withdrawn);
  // Has to precede RunOrWait(*gate), which would otherwise wait for a job that cannot end.
  release.set_value();
  worker.RunOrWait(*gate);  // begun by the worker: waited for
  // The worker may have run this already, or it may run here. Its order is fixed but its thread is
  // not, so threads[2] is not checked.
  worker.RunOrWait(*first);
  worker.Stop();

  // "second" comes first because it ran here while the gate was held, and it appears once although
  // the worker passes its place in the queue later. "withdrawn" is absent.
  const std::vector<std::string> expected = {"second", "gate", "first"};
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(threads[0], std::this_thread::get_id());
  EXPECT_NE(threads[1], std::this_thread::get_id());
}

TEST(LoadWorker, WithdrawingARunningJobWaitsForItsEnd) {
  engine::LoadWorker worker;
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> ended{false};
  std::string problem;
  auto job = worker.Queue(
      [&] {
        started.set_value();
        release.get_future().wait();
        ended = true;
      },
      &problem);
  ASSERT_TRUE(job) << problem;
  started.get_future().wait();
  // Withdraw() blocks this thread until the job ends, so another thread has to release it.
  std::thread releaser([&] { release.set_value(); });
  worker.Withdraw(*job);
  // Checked before the join, so it rests on Withdraw() having waited and not on the releaser
  // thread.
  EXPECT_TRUE(ended);
  releaser.join();
}

TEST(LoadWorker, AfterStoppingQueuedJobsRunOnTheCallerAndNewOnesAreRefused) {
  engine::LoadWorker worker;
  std::promise<void> release;
  std::string problem;
  auto gate = worker.Queue([&] { release.get_future().wait(); }, &problem);
  // The gate opens before Stop(), so the worker may run the queued job or leave it for the caller.
  // The count is one in both cases, and the second RunOrWait() adds nothing.
  int ran = 0;
  auto queued = worker.Queue([&] { ++ran; }, &problem);
  release.set_value();
  worker.RunOrWait(*gate);
  worker.Stop();
  worker.RunOrWait(*queued);
  worker.RunOrWait(*queued);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(worker.Queue([&] { ++ran; }, &problem));
  EXPECT_FALSE(problem.empty());
}

TEST_F(BundleContentsTest, MissingOrDamagedBundlesAreReportedWithTheirFile) {
  const std::string whole = enginetest::ReadFile(BundlePath("ui.bundle"));
  root_.Write("package/text.bundle", "not an archive at all");
  // A zip's directory lies at its end, so keeping the first half loses it.
  root_.Write("package/truncated.bundle", whole.substr(0, whole.size() / 2));
  root_.Write("package/empty.bundle", "");
  std::filesystem::create_directories(BundlePath("folder.bundle"));
  for (const char* name : {"missing.bundle", "text.bundle", "truncated.bundle", "empty.bundle", "folder.bundle"}) {
    const std::string file = BundlePath(name).string();
    // Made afresh for each name, so a line logged for one bundle cannot satisfy the check for the
    // next.
    enginetest::LoggedProblems problems;
    EXPECT_FALSE(engine::Bundle::LoadFromFile(file)) << name;
    EXPECT_TRUE(problems.Mentions(file)) << name;

    auto request = engine::Bundle::LoadFromFileAsync(file);
    ASSERT_TRUE(StepUntilDone(*request)) << name;
    EXPECT_FALSE(request->Result()) << name;
    EXPECT_NE(request->Error().find(file), std::string::npos) << name << ": " << request->Error();
  }
}

TEST_F(BundleContentsTest, AssetsLoadOverFramesAndMeetSynchronousLoads) {
  // One repeated letter deflates to a few kilobytes, so it is the unpacked size that spreads the
  // reading over frames.
  const std::string big(3u << 20, 'x');  // three frames' worth of reading
  enginetest::WriteZip(BundlePath("big.bundle"),
                       {{"Assets/ResSource/Big.bytes", big}, {kBundledUnit, R"({"name": "A"})"}});
  auto bundle = engine::Bundle::LoadFromFile(BundlePath("big.bundle"));
  ASSERT_TRUE(bundle);
  auto request = bundle->LoadAssetAsync("Assets/ResSource/Big.bytes", AssetType::Text);
  EXPECT_FALSE(request->IsDone());
  E().Step();
  EXPECT_FALSE(request->IsDone());
  EXPECT_GT(request->Progress(), 0.0f);
  EXPECT_LT(request->Progress(), 1.0f);
  // A synchronous load of the same asset in the meantime: both end with one object.
  auto now = bundle->LoadAsset<engine::TextAsset>("Assets/ResSource/Big.bytes");
  ASSERT_TRUE(now);
  // Five frames is more than the read needs, so a request that stalls fails the next assertion
  // instead of hanging the test.
  for (int frame = 0; frame < 5 && !request->IsDone(); ++frame) E().Step();
  ASSERT_TRUE(request->IsDone());
  EXPECT_EQ(request->Result().Get(), now.Get());
  EXPECT_EQ(request->ResultAs<engine::TextAsset>()->Bytes().size(), big.size());

  // An asset already loaded still arrives through the frame loop.
  auto again = bundle->LoadAssetAsync(kBundledUnit);
  // Loaded after the request was queued but before a frame ran. The request stays open until
  // Step() and then hands out this same object.
  auto unit = bundle->LoadAsset(kBundledUnit);
  EXPECT_FALSE(again->IsDone());
  E().Step();
  EXPECT_TRUE(again->IsDone());
  EXPECT_EQ(again->Result().Get(), unit.Get());
}

// Waits for an asset request in a staged task, as a loader component would.
class Waiter : public engine::Component {
 public:
  std::shared_ptr<engine::AssetRequest> request;
  bool resumed = false;
  // Reads the request member, so that must be set before the task is started.
  engine::Task Run() {
    co_await engine::WaitFor(request);
    resumed = true;
  }
};

TEST_F(BundleContentsTest, AStagedTaskWaitsForAnAssetRequest) {
  auto bundle = Open();
  Waiter* waiter = E().CreateObject("Loader")->AddComponent<Waiter>();
  waiter->request = bundle->LoadAssetAsync(kScript);
  waiter->StartTask(waiter->Run());
  EXPECT_FALSE(waiter->resumed);
  // One frame both finishes the request and resumes the task waiting on it.
  E().Step();
  EXPECT_TRUE(waiter->resumed);
  EXPECT_EQ(waiter->request->ResultAs<engine::TextAsset>()->Text(), "print('hello')");
}

TEST_F(BundleContentsTest, FailedAssetRequestsSayWhy) {
  auto bundle = Open();
  struct Case {
    const char* path;
    AssetType type;
    const char* why;
  } cases[] = {{"Assets/ResSource/Nothing.txt", AssetType::Any, "has no"},
               {kIcon, AssetType::AudioClip, "is a texture, not an audio clip"}};
  for (const Case& c : cases) {
    // A load that cannot succeed still gives a request; the failure arrives in a frame, through
    // Error().
    auto request = bundle->LoadAssetAsync(c.path, c.type);
    E().Step();
    ASSERT_TRUE(request->IsDone()) << c.path;
    EXPECT_FALSE(request->Result()) << c.path;
    EXPECT_NE(request->Error().find(c.why), std::string::npos) << request->Error();
  }
}

TEST_F(BundleContentsTest, UnloadingWithObjectsKillsTheirHandles) {
  auto bundle = Open();
  engine::Handle<engine::AssetObject> loaded[] = {bundle->LoadAsset(kScript), bundle->LoadAsset(kBundledUnit),
                                                  bundle->LoadAsset(kIcon), bundle->LoadAsset(kBundledScene)};
  for (const auto& handle : loaded) ASSERT_TRUE(handle);
  // Left unfinished on purpose: no frame is stepped before Unload(), which has to end it with an
  // error itself.
  auto pending = bundle->LoadAssetAsync("Assets/ResSource/Config/Tips.json");

  bundle->Unload(true);
  for (const auto& handle : loaded) EXPECT_FALSE(handle);
  EXPECT_FALSE(bundle->IsLoaded());
  EXPECT_FALSE(bundle->Contains(kScript));
  EXPECT_FALSE(bundle->LoadAsset(kScript));
  EXPECT_TRUE(pending->IsDone());
  EXPECT_NE(pending->Error().find("unloaded"), std::string::npos);
  bundle->Unload(true);  // a second time does nothing
}

TEST_F(BundleContentsTest, UnloadingWithoutObjectsKeepsThemWithTheEngine) {
  auto bundle = Open();
  auto unit = bundle->LoadAsset<engine::TemplateAsset>(kBundledUnit);
  bundle->Unload(false);
  // Dropping the last reference normally unloads the objects too. After Unload(false) they no
  // longer belong to the bundle, so the template survives and can be instantiated.
  bundle.reset();
  ASSERT_TRUE(unit);
  EXPECT_NE(E().Instantiate(unit->GetTemplate()), nullptr);
}

TEST_F(BundleContentsTest, DroppingTheLastReferenceUnloadsWithObjects) {
  auto bundle = Open();
  auto request = bundle->LoadAssetAsync(kScript);
  auto script = bundle->LoadAsset(kScript);
  // The pending request does not keep the bundle alive; if it did, the script's handle would still
  // be valid.
  bundle.reset();
  EXPECT_FALSE(script);
  E().Step();
  EXPECT_TRUE(request->IsDone());
  EXPECT_FALSE(request->Result());
}

TEST_F(BundleContentsTest, DamagedAssetsFailWithAReason) {
  const std::string scratch = (root_.Path() / "scratch.wav").string();
  enginetest::WriteZip(BundlePath("bad.bundle"), {{"Assets/A.png", "no image"},
                                                  {"Assets/A.prefab", "{ not json"},
                                                  {"Assets/A.scene", R"({"objects": 3})"},
                                                  {"Assets/A.ogg", "no sound"}});
  // The archive itself is sound, so it opens; the damage shows only when each entry is decoded.
  // The scene is valid JSON whose objects value has the wrong type.
  auto bundle = engine::Bundle::LoadFromFile(BundlePath("bad.bundle"));
  for (const char* path : {"Assets/A.png", "Assets/A.prefab", "Assets/A.scene", "Assets/A.ogg"}) {
    enginetest::LoggedProblems problems;
    EXPECT_FALSE(bundle->LoadAsset(path)) << path;
    EXPECT_TRUE(problems.Mentions(std::string("Cannot load ") + path + " from the bundle bad.bundle")) << path;
  }
}

// Deflated data marks its own end, so all 20000 bytes arrive whether the header says 100 or
// 4000000000. Stored data has only the declared size to go by, so either false size makes the load
// fail.
TEST_F(BundleContentsTest, EntriesAreReadToTheirEndWhateverTheyDeclare) {
  const std::string text(20000, 'a');
  struct Case {
    std::uint32_t declared;
    bool stored;
    bool loads;
  } cases[] = {{100, false, true}, {4000000000u, false, true}, {100, true, false}, {4000000000u, true, false}};
  for (const Case& c : cases) {
    const auto file = BundlePath("lying.bundle");
    enginetest::WriteZip(file, {{"Assets/Lie.txt", text, c.stored}});
    enginetest::DeclareFirstEntrySize(file, c.declared);
    auto bundle = engine::Bundle::LoadFromFile(file);
    ASSERT_TRUE(bundle);
    // Starts after the open, so "damaged" must come from loading the entry.
    enginetest::LoggedProblems problems;
    auto sync = bundle->LoadAsset<engine::TextAsset>("Assets/Lie.txt");
    auto async = bundle->LoadAssetAsync("Assets/Lie.txt");
    ASSERT_TRUE(StepUntilDone(*async, 10));
    if (c.loads) {
      ASSERT_TRUE(sync) << c.declared;
      EXPECT_EQ(sync->Text(), text);
      EXPECT_EQ(async->Result().Get(), sync.Get());
    } else {
      // A stored entry's data cannot be longer than it says: the archive is damaged.
      EXPECT_FALSE(sync);
      EXPECT_FALSE(async->Result());
      EXPECT_TRUE(problems.Mentions("damaged")) << c.declared;
    }
  }
}

// Sound facts come from the file, for each container the content uses.
TEST_F(BundleContentsTest, ClipsKnowTheirLengthChannelsAndRate) {
  struct Case {
    const char* path;
    int format;
    int channels;
    int rate;
  } cases[] = {{"Assets/Sound/Hit.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100},
               {"Assets/Sound/Theme.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 22050},
               {"Assets/Sound/Click.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 22050}};
  std::vector<ZipEntry> entries;
  for (const Case& c : cases) {
    const auto scratch = root_.Path() / std::filesystem::path(c.path).filename();
    // Half as many frames again as the rate gives 1.5 seconds: 66150 frames at 44100, 33075 at
    // 22050.
    entries.push_back({c.path, enginetest::SoundBytes(scratch, c.format, c.rate * 3 / 2, c.channels, c.rate)});
    // SoundBytes returns nothing when libsndfile cannot open the format for writing, which would
    // otherwise look like a bundle failure below.
    ASSERT_FALSE(entries.back().bytes.empty()) << c.path;
  }
  enginetest::WriteZip(BundlePath("sound.bundle"), entries);
  auto bundle = engine::Bundle::LoadFromFile(BundlePath("sound.bundle"));
  for (const Case& c : cases) {
    auto clip = bundle->LoadAsset<engine::AudioClip>(c.path);
    ASSERT_TRUE(clip) << c.path;
    // The tolerance of 0.01 seconds is about 220 frames at 22050.
    EXPECT_NEAR(clip->Length(), 1.5, 0.01) << c.path;
    EXPECT_EQ(clip->Channels(), c.channels) << c.path;
    EXPECT_EQ(clip->Frequency(), c.rate) << c.path;
  }
}

TEST(TextureImage, ReadsThePngSizeOrSaysWhy) {
  auto texture = engine::Texture::LoadImage("web/pic.png", enginetest::PngBytes(3, 7));
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Width(), 3);
  EXPECT_EQ(texture->Height(), 7);
  std::string problem;
  // The name ends in .png but the bytes decide, and they carry a GIF signature.
  EXPECT_FALSE(engine::Texture::LoadImage("web/pic.png", "GIF89a", &problem));
  EXPECT_NE(problem.find("not a PNG image"), std::string::npos);
}

}  // namespace
