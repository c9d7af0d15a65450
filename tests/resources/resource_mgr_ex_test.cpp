/*
 * Checks the resource manager against a real packed bundle: how short names become full paths, who
 * holds the reference on a loaded asset, how instances and callbacks behave, and where files may
 * be saved. Most tests load something and then compare the reference count in the asset cache,
 * because the count shows whether the manager or the caller has to give it back. Releases and
 * completions may take effect on a later frame, so the tests step frames before looking at the
 * result. Three parameterized tables cover the path rules, the loads that stay loaded, and the
 * accepted and refused save paths.
 */
#include "resources/resource_mgr_ex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/asset.h"
#include "assets/instantiate_object.h"
#include "engine/engine.h"
#include "resources_fixture.h"

namespace resources_test {
namespace {

using ResManager::ResourceMgrEx;
using ResManager::ResourcePaths;
namespace fs = std::filesystem;

struct PathCase {
  const char* row;
  // Computed when the table is registered, before any fixture has made an engine, so the path
  // functions have to work without one.
  std::string built;
  std::string expected;
};

class ResourcePathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResourcePathTable, ShortNamesBecomePathsBelowTheResourceRoot) {
  EXPECT_EQ(GetParam().built, GetParam().expected) << GetParam().row;
}

// Suffix rules differ by kind. Audio adds the given suffix to "a" and gets "a.wav", but leaves
// "a.ogg" and "b.mp3" alone even though ".wav" was passed. Material names are expected to carry
// their extension already.
INSTANTIATE_TEST_SUITE_P(
    , ResourcePathTable,
    ::testing::Values(
        PathCase{"LoadPrefab, Instantiate(name, false)", ResourcePaths::Prefab("Fx/Hit"),
                 "Assets/ResSource/Fx/Hit.prefab"},
        PathCase{"LoadTexture, LoadSprite", ResourcePaths::Texture("UI/Icon"), "Assets/ResSource/UI/Icon.png"},
        PathCase{"LoadMaterial adds nothing", ResourcePaths::Material("M/Stone.mat"), "Assets/ResSource/M/Stone.mat"},
        PathCase{"LoadVideoClip appends .mp4", ResourcePaths::VideoClip("intro"), "Assets/ResSource/intro.mp4"},
        PathCase{"LoadVideoClip keeps .mp4", ResourcePaths::VideoClip("intro.mp4"), "Assets/ResSource/intro.mp4"},
        PathCase{"LoadAudio keeps .ogg", ResourcePaths::Audio("a.ogg", ".wav"), "Assets/ResSource/a.ogg"},
        PathCase{"LoadAudio keeps .mp3", ResourcePaths::Audio("b.mp3", ".wav"), "Assets/ResSource/b.mp3"},
        PathCase{"LoadAudio appends the suffix", ResourcePaths::Audio("a", ".wav"), "Assets/ResSource/a.wav"},
        PathCase{"LoadAssetEx", ResourcePaths::Under("Config/x.json"), "Assets/ResSource/Config/x.json"}));

class ResourceMgrTest : public ResourcesTest {
 protected:
  // The base class has built the engine by the time this initializer runs, so Instance() has one
  // to live in. The reference must not be used after the fixture is gone.
  ResourceMgrTest() : res(*ResourceMgrEx::Instance()) {}
  ResourceMgrEx& res;
};

TEST_F(ResourceMgrTest, TheInstanceIsOneComponentOnAPersistentObject) {
  EXPECT_EQ(ResourceMgrEx::Instance(), &res);
  EXPECT_EQ(res.GetObject().Name(), "ResourceMgrEx");
  EXPECT_TRUE(res.GetObject().SurvivesSceneLoads());
}

struct KeptCase {
  const char* operation;
  // Wraps each loader so that it returns the common base handle, which lets one table hold loaders
  // with different return types.
  std::function<engine::Handle<engine::AssetObject>(ResourceMgrEx&)> load;
  std::string path;
  engine::AssetType type;
};

// ResourceMgrTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class ResourceMgrKeptLoads : public ResourceMgrTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(ResourceMgrKeptLoads, LoadTheNamedAssetAndKeepItLoaded) {
  const KeptCase& c = GetParam();
  engine::Handle<engine::AssetObject> loaded = c.load(res);
  ASSERT_TRUE(loaded) << c.operation;
  EXPECT_EQ(loaded->Name(), c.path);
  EXPECT_EQ(loaded->Type(), c.type);
  // The caller received just the object and nothing it could release, so this one reference is
  // held on the manager's side.
  EXPECT_EQ(References(c.path), 1);
}

// LoadTexture and LoadSprite are expected to end at the same asset, a Texture. The material file
// is packed as plain text, hence its Text type.
INSTANTIATE_TEST_SUITE_P(
    , ResourceMgrKeptLoads,
    ::testing::Values(
        KeptCase{"LoadTexture",
                 [](ResourceMgrEx& r) { return engine::Handle<engine::AssetObject>(r.LoadTexture("UI/Icon")); },
                 Res("UI/Icon.png"), engine::AssetType::Texture},
        KeptCase{"LoadSprite",
                 [](ResourceMgrEx& r) { return engine::Handle<engine::AssetObject>(r.LoadSprite("UI/Icon")); },
                 Res("UI/Icon.png"), engine::AssetType::Texture},
        KeptCase{"LoadMaterial", [](ResourceMgrEx& r) { return r.LoadMaterial("Mats/Stone.mat"); },
                 Res("Mats/Stone.mat"), engine::AssetType::Text},
        KeptCase{"LoadVideoClip",
                 [](ResourceMgrEx& r) { return engine::Handle<engine::AssetObject>(r.LoadVideoClip("Video/intro")); },
                 Res("Video/intro.mp4"), engine::AssetType::VideoClip},
        KeptCase{"LoadVideoClip .mp4",
                 [](ResourceMgrEx& r) {
                   // The name already ends in .mp4, so the expected path is the same as in the row
                   // above, without a doubled suffix.
                   return engine::Handle<engine::AssetObject>(r.LoadVideoClip("Video/intro.mp4"));
                 },
                 Res("Video/intro.mp4"), engine::AssetType::VideoClip}));

TEST_F(ResourceMgrTest, HandedOutLoadsAreTheCallersToRelease) {
  auto audio = res.LoadAudio("Sfx/boom", ".wav");
  ASSERT_TRUE(audio);
  ASSERT_NE(audio->Get<engine::AudioClip>(), nullptr);
  // The fixture's sound has 800 samples at 8000 per second, which is 0.1 seconds.
  EXPECT_DOUBLE_EQ(audio->Get<engine::AudioClip>()->Length(), 0.1);
  auto text = res.LoadAssetEx("Text/Note.txt", engine::AssetType::Text);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Get<engine::TextAsset>()->Text(), "a note");
  EXPECT_EQ(References(Res("Text/Note.txt")), 1);
  res.UnLoadResource(text);
  // A null asset is accepted and changes nothing.
  res.UnLoadResource(nullptr);
  EXPECT_EQ(References(Res("Text/Note.txt")), 0);
  // The count drops to 0 at once, but the asset leaves the cache during later frames, so the cache
  // is checked after stepping.
  Frames(2);
  EXPECT_EQ(Cached(Res("Text/Note.txt")), nullptr);
}

TEST_F(ResourceMgrTest, LoadPrefabMakesAnInstanceOrSaysTheResourceIsMissing) {
  engine::Object* made = res.LoadPrefab("Effects/Hit");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name(), "Hit");
  // Created after the successful load, so the message found below can come from the missing prefab
  // alone.
  Problems problems;
  EXPECT_EQ(res.LoadPrefab("Effects/Missing"), nullptr);
  EXPECT_TRUE(problems.Mention("LoadPrefab Error ! path = " + kMissPath + "，资源不存在"));
  EXPECT_FALSE(res.LoadTexture("UI/None"));  // quietly nothing
}

TEST_F(ResourceMgrTest, AnInstanceKeepsItsTemplateUntilItIsDestroyedByAnyone) {
  // Handles and not raw pointers: they turn false once their object is destroyed, which the checks
  // below rely on.
  engine::Handle<engine::Object> viaDestroy(res.Instantiate(kHitPath));
  engine::Handle<engine::Object> viaScene(res.Instantiate("Effects/Hit", /*isFullPath=*/false));
  ASSERT_TRUE(viaDestroy && viaScene);
  EXPECT_EQ(References(kHitPath), 2);
  // Each instance holds its own reference on the shared template, so the count goes from 2 to 1
  // here and must stay at 1 on the second call.
  res.Destroy(viaDestroy);
  res.Destroy(viaDestroy);  // again: nothing more is released
  EXPECT_EQ(References(kHitPath), 1);
  // This bypasses the manager, which must still notice the loss within the next frames, release
  // the template and drop its record of the instance.
  viaScene->Destroy();  // by other means
  Frames(2);
  EXPECT_EQ(References(kHitPath), 0);
  EXPECT_EQ(res.InstanceCount(), 0u);
  EXPECT_FALSE(viaDestroy);

  // The manager did not create this object and has no template to release for it, yet Destroy must
  // still remove it.
  engine::Handle<engine::Object> stranger(E().CreateObject("Stranger"));
  res.Destroy(stranger);
  Frames(1);
  EXPECT_FALSE(stranger);
  EXPECT_EQ(res.Instantiate(kMissPath), nullptr);
}

TEST_F(ResourceMgrTest, AsynchronousCompletionsArriveOnALaterFrameAlsoWhenAlreadyLoaded) {
  // Holds one reference and makes the asset ready, so the load below could finish at once. It must
  // still wait for a frame: a callback never runs inside the call that requested it. The final
  // count of 2 is this reference plus the new one.
  auto warm = Warm(kHitPath);
  int calls = 0;
  auto asset = res.LoadAssetAsync(kHitPath, [&](Strata::Asset& done) {
    ++calls;
    EXPECT_NE(done.Get<engine::TemplateAsset>(), nullptr);
  });
  ASSERT_EQ(asset, warm);
  EXPECT_EQ(calls, 0);
  Frames(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(asset->referenceCount(), 2);

  Problems problems;
  EXPECT_EQ(res.LoadAssetAsync(kMissPath, engine::AssetType::Template, [&](Strata::Asset&) { ++calls; }), nullptr);
  EXPECT_TRUE(problems.Mention("No find asset " + kMissPath));
}

TEST_F(ResourceMgrTest, LoadTextAssetGivesTheTextAndCanGiveTheReferenceBackAtOnce) {
  // By default the reference is given back before the call returns, yet the text stays readable
  // through the returned handle.
  auto released = res.LoadTextAsset(Res("Text/Note.txt"));
  ASSERT_TRUE(released);
  EXPECT_EQ(released->Text(), "a note");
  EXPECT_EQ(References(Res("Text/Note.txt")), 0);
  auto kept = res.LoadTextAsset(Res("Text/Note.txt"), /*bAfterRemove=*/false);
  ASSERT_TRUE(kept);
  EXPECT_EQ(References(Res("Text/Note.txt")), 1);
  EXPECT_FALSE(res.LoadTextAsset(Res("Text/None.txt")));
}

TEST_F(ResourceMgrTest, AsynchronousInstancesReachTheCallerOnceAndFailuresToo) {
  std::vector<engine::Object*> got;
  auto ok = res.InstantiateAsyncFor(kHitPath, [&](engine::Object* o) { got.push_back(o); });
  Problems problems;
  auto missing = res.InstantiateAsyncFor(kMissPath, [&](engine::Object* o) { got.push_back(o); });
  auto cancelled = res.InstantiateAsyncFor(kHitPath, [&](engine::Object* o) { got.push_back(o); });
  // Destroying the pending request cancels it, so its callback must not run.
  res.Destroy(cancelled);
  ASSERT_TRUE(StepUntil([&] { return got.size() >= 2; }));
  // Extra frames give a wrongly delivered third callback the time to arrive before the size is
  // checked.
  Frames(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], nullptr);  // the unknown path fails on the first update
  ASSERT_NE(got[1], nullptr);
  EXPECT_EQ(got[1]->Name(), "Hit");
  EXPECT_TRUE(problems.Mention("InstantiateAsync error ,resPath = " + kMissPath));

  int operations = 0;
  res.InstantiateAsync(kHitPath, [&](Strata::Operation& op) {
    ++operations;
    EXPECT_EQ(op.status, Strata::OperationStatus::Success);
  });
  ASSERT_TRUE(StepUntil([&] { return operations == 1; }));
}

struct SaveCase {
  const char* label;
  // Functions of the device and not plain strings, because the folders are known only once the
  // fixture has made its engine, after the table is registered.
  std::function<std::string(const engine::Device&)> path;
  std::function<std::string(const engine::Device&)> written;  // empty: refused
};

class ResourceMgrSaveFile : public ResourceMgrTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ResourceMgrSaveFile, WritesOnlyInsideItsFoldersThroughATemporaryFile) {
  const SaveCase& c = GetParam();
  const engine::Device& device = E().GetDevice();
  Problems problems;
  // The explicit length of 10 keeps the zero byte and the four letters after it; a plain C string
  // would end after "bytes". This shows that the data is written as binary.
  const bool saved = res.SaveFile(std::string_view("bytes\0here", 10), c.path(device));
  // A nullptr in the table makes an empty std::function, which marks the row as refused.
  if (!c.written) {
    EXPECT_FALSE(saved) << c.label;
    EXPECT_TRUE(problems.Mention("SaveFile: refused")) << c.label;
    EXPECT_FALSE(fs::exists(root_.Path() / "escaped.bin")) << c.label;
    return;
  }
  ASSERT_TRUE(saved) << c.label;
  const fs::path file = c.written(device);
  EXPECT_EQ(enginetest::ReadFile(file), std::string("bytes\0here", 10)) << c.label;
  // The target must be the sole entry in its folder, so a temporary file that was not renamed or
  // removed fails here.
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    EXPECT_EQ(entry.path().filename(), file.filename()) << "left behind: " << entry.path();
  }
}

std::string Data(const engine::Device& d) { return d.PersistentDataPath(); }
std::string Cache(const engine::Device& d) { return d.TemporaryCachePath(); }

// Paths are judged by where they end, not by how they start: "a/../../escaped.bin" goes down one
// folder and up two, so it leaves the data folder. An absolute path passes below the data or cache
// folder, but the data folder itself is no file name and is refused.
INSTANTIATE_TEST_SUITE_P(
    , ResourceMgrSaveFile,
    ::testing::Values(SaveCase{"relative, new folders", [](auto&) { return std::string("pics/a/b.png"); },
                               [](auto& d) { return Data(d) + "/pics/a/b.png"; }},
                      SaveCase{"absolute in the data folder", [](auto& d) { return Data(d) + "/x/y.bin"; },
                               [](auto& d) { return Data(d) + "/x/y.bin"; }},
                      SaveCase{"absolute in the cache folder", [](auto& d) { return Cache(d) + "/web/z.png"; },
                               [](auto& d) { return Cache(d) + "/web/z.png"; }},
                      SaveCase{"relative leaving", [](auto&) { return std::string("../escaped.bin"); }, nullptr},
                      SaveCase{"relative leaving midway", [](auto&) { return std::string("a/../../escaped.bin"); },
                               nullptr},
                      SaveCase{"absolute with ..", [](auto& d) { return Data(d) + "/../escaped.bin"; }, nullptr},
                      SaveCase{"absolute elsewhere",
                               [](auto& d) { return fs::path(d.DataPath()).string() + "/escaped.bin"; }, nullptr},
                      SaveCase{"the folder itself", [](auto& d) { return Data(d); }, nullptr}));

}  // namespace
}  // namespace resources_test
