/*
 * Drives scene loads, the start-up scene operation and template instantiation frame by frame, then
 * checks both their outcomes and the references they leave on bundles and assets. A test starts an
 * asynchronous call, steps the engine until the call reports done and then reads its status, its
 * error and the objects the engine holds. Release takes further frames, so checks on unloading
 * wait for a cache or a status to change instead of reading it at once. The caches are static and
 * shared, which lets the tests see references they do not hold themselves.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "asset_test_support.h"
#include "assets/asset.h"
#include "assets/bundle.h"
#include "assets/instantiate_object.h"
#include "assets/load_scene_operation.h"
#include "assets/manifest.h"
#include "assets/scene.h"
#include "assets/versions.h"
#include "engine/bundle.h"
#include "loading_test_support.h"

using assets_test::LoadingTest;
using assets_test::LogCapture;
using assets_test::StandardContent;
using assets_test::WriteFile;
using namespace Strata;

namespace {

constexpr const char* kFirst = "Assets/Scenes/First.scene";
constexpr const char* kSecond = "Assets/Scenes/Second.scene";
constexpr const char* kCube = "Assets/Prefabs/Cube.prefab";

// Gives 0 for a bundle that is not cached, so an absent bundle and a cached one without references
// look alike. Tests that must tell them apart ask the cache for the key.
int BundleCount(const std::string& name) {
  const auto found = Bundle::Cache().find(name);
  return found == Bundle::Cache().end() ? 0 : found->second->referenceCount();
}

class SceneLoadingTest : public LoadingTest {
 protected:
  void SetUp() override { Install(StandardContent()); }

  // Uses EXPECT because the ASSERT macros return void and do not compile in a function with a
  // result. If the stepping gives up, the test is marked failed but the unfinished scene is still
  // returned.
  std::shared_ptr<Scene> LoadToEnd(const std::string& path) {
    auto scene = Scene::LoadAsync(path);
    EXPECT_TRUE(StepUntil([&] { return scene->isDone(); }));
    return scene;
  }
};

}  // namespace

TEST_F(SceneLoadingTest, ANewSceneReplacesTheOldOneAndKeepsTheBundlesBothNeed) {
  bool called = false;
  auto first = Scene::LoadAsync(kFirst, [&](Scene& s) { called = s.status == LoadableStatus::SuccessToLoad; });
  EXPECT_NE(std::dynamic_pointer_cast<BundledScene>(first), nullptr);
  EXPECT_EQ(Scene::current, first);
  ASSERT_TRUE(StepUntil([&] { return first->isDone(); }));
  ASSERT_EQ(first->status, LoadableStatus::SuccessToLoad) << first->error;
  // One more frame is stepped so that the check on the callback does not depend on it running in
  // the same step that made isDone true.
  Frames(1);
  EXPECT_TRUE(called);
  EXPECT_EQ(first->sceneName, "First");
  EXPECT_EQ(engine_.ActiveSceneName(), "First");
  // A handle reads as false once its object is destroyed, which is how the end of the test tells
  // the removed root from the kept object.
  engine::Handle<engine::Object> firstRoot = engine_.Find("FirstRoot");
  engine::Handle<engine::Object> keeper = engine_.Find("Keeper");
  ASSERT_TRUE(firstRoot && keeper);
  // Has to be set before the second load. FirstRoot is left unmarked and so goes with its scene.
  keeper->SetSurvivesSceneLoads(true);
  EXPECT_EQ(BundleCount("base.bundle"), 1);

  auto second = Scene::LoadAsync(kSecond);
  // The new scene takes this place when the load is requested, not when it finishes: no frame has
  // been stepped since the call.
  EXPECT_EQ(Scene::main, second);
  // The shared bundle stays loaded while the new scene loads.
  ASSERT_TRUE(StepUntil([&] {
    EXPECT_GE(BundleCount("base.bundle"), 1);
    return second->isDone();
  }));
  ASSERT_EQ(second->status, LoadableStatus::SuccessToLoad) << second->error;
  // The old scene lets go of its bundles after the new one is done, so the counts below hold only
  // once first.bundle has left the cache.
  ASSERT_TRUE(StepUntil([] { return Bundle::Cache().count("first.bundle") == 0; }));
  EXPECT_EQ(first->status, LoadableStatus::Unloaded);
  EXPECT_EQ(Bundle::Cache().count("a.bundle"), 0u);
  EXPECT_EQ(BundleCount("base.bundle"), 1);
  EXPECT_EQ(BundleCount("second.bundle"), 1);
  EXPECT_FALSE(firstRoot);
  EXPECT_TRUE(keeper);
  EXPECT_NE(engine_.Find("SecondRoot"), nullptr);
}

TEST_F(SceneLoadingTest, ASceneNoManifestListsIsOneTheEngineHas) {
  // Written straight into the package and added to no manifest, so the load cannot go through a
  // bundle. The failed cast to BundledScene below confirms the route.
  WriteFile(dir_ / "package" / "Assets" / "Scenes" / "Plain.scene", R"({"objects": [{"name": "PlainRoot"}]})");
  auto scene = LoadToEnd("Assets/Scenes/Plain.scene");
  EXPECT_EQ(std::dynamic_pointer_cast<BundledScene>(scene), nullptr);
  EXPECT_EQ(scene->status, LoadableStatus::SuccessToLoad) << scene->error;
  EXPECT_EQ(scene->sceneName, "Plain");
  EXPECT_NE(engine_.Find("PlainRoot"), nullptr);
}

TEST_F(SceneLoadingTest, FailuresHaveTheirTexts) {
  // An empty path is refused by an exception at the call itself, whereas the later failures arrive
  // as the error of a finished scene.
  EXPECT_THROW(Scene::LoadAsync(""), std::invalid_argument);

  // Listed, but its bundle does not hold it: the engine has nothing to load.
  Manifest& manifest = *Versions::GetManifest("qv");
  manifest.AddAsset("Assets/Scenes/Ghost.scene", manifest.GetBundle("second.bundle")->id);
  LogCapture log;
  auto ghost = LoadToEnd("Assets/Scenes/Ghost.scene");
  EXPECT_EQ(ghost->error, "operation == null");

  EXPECT_EQ(LoadToEnd("Assets/Scenes/Unknown.scene")->error, "operation == null");
  // A listed scene still loads after two failures, so a failed load must not leave anything that
  // blocks the next one.
  EXPECT_EQ(LoadToEnd(kFirst)->status, LoadableStatus::SuccessToLoad);
}

TEST_F(SceneLoadingTest, TheStartUpsLoadWaitsForTheRegistry) {
  // A registry the start-up has not initialised yet.
  Versions::Reset();
  auto load = LoadSceneOperation::LoadAsync(kSecond);
  // Checked before any frame is stepped: the operation has started an initialization of its own
  // and requests the scene only after that, so scene is still null.
  EXPECT_NE(load->initialization, nullptr);
  EXPECT_EQ(load->scene, nullptr);
  ASSERT_TRUE(StepUntil([&] { return load->isDone(); }));
  EXPECT_EQ(load->status, OperationStatus::Success) << load->error;
  EXPECT_NE(std::dynamic_pointer_cast<BundledScene>(load->scene), nullptr);
  EXPECT_NE(engine_.Find("SecondRoot"), nullptr);

  auto missing = LoadSceneOperation::LoadAsync("Assets/Scenes/Unknown.scene");
  ASSERT_TRUE(StepUntil([&] { return missing->isDone(); }));
  EXPECT_EQ(missing->error, "operation == null");
}

// ---- instantiating templates -----------------------------------------------------------

TEST_F(SceneLoadingTest, AnInstanceKeepsItsTemplateLoadedUntilItIsGone) {
  auto instantiate = InstantiateObject::InstantiateAsync(kCube);
  ASSERT_TRUE(StepUntil([&] { return instantiate->isDone(); }));
  ASSERT_EQ(instantiate->status, OperationStatus::Success) << instantiate->error;
  ASSERT_TRUE(instantiate->result);
  EXPECT_EQ(instantiate->result->Name(), "Cube");
  // Holding the asset here lets the test read its status after it has left the cache.
  std::shared_ptr<Asset> asset = instantiate->asset;
  EXPECT_EQ(asset->referenceCount(), 1);

  // Idle frames must not release the template while its instance is alive.
  Frames(3);
  EXPECT_EQ(asset->status, LoadableStatus::SuccessToLoad);
  // Destroyed by a scene change, not through the operation.
  Scene::LoadAsync(kSecond);
  // Destroy is never called here, so the operation has to notice by itself that its instance is
  // gone before the template can be unloaded.
  ASSERT_TRUE(StepUntil([&] { return asset->status == LoadableStatus::Unloaded; }));
  EXPECT_TRUE(InstantiateObject::AllObjects().empty());
  EXPECT_EQ(Asset::Cache().count(kCube), 0u);
}

TEST_F(SceneLoadingTest, DestroyRemovesTheInstanceAndReleasesTheTemplate) {
  auto instantiate = InstantiateObject::InstantiateAsync(kCube);
  ASSERT_TRUE(StepUntil([&] { return instantiate->isDone(); }));
  engine::Handle<engine::Object> instance = instantiate->result;
  std::shared_ptr<Asset> asset = instantiate->asset;
  instantiate->Destroy();
  // The reference is dropped inside Destroy, before another frame. The instance and the asset may
  // take longer to go, hence the wait below.
  EXPECT_EQ(asset->referenceCount(), 0);
  ASSERT_TRUE(StepUntil([&] { return !instance && asset->status == LoadableStatus::Unloaded; }));
  EXPECT_TRUE(InstantiateObject::AllObjects().empty());
}

// The meddle function runs right after the request and before any frame, so it disturbs an
// operation that is still under way. As a plain function pointer it accepts only lambdas without
// captures.
struct FailedInstantiation {
  const char* name;
  const char* path;
  void (*meddle)(InstantiateObject& operation);
  const char* error;
};

class FailedInstantiationTest : public SceneLoadingTest, public testing::WithParamInterface<FailedInstantiation> {};

TEST_P(FailedInstantiationTest, EndsWithItsText) {
  // The case is recognised by its name, so renaming it in the table alone would leave the bundle
  // in place. The manifest still lists the asset, which makes the load fail instead of the lookup.
  if (std::string(GetParam().name) == "FailedAsset") std::filesystem::remove(Package() / "base.bundle");
  LogCapture log;
  auto instantiate = InstantiateObject::InstantiateAsync(GetParam().path);
  GetParam().meddle(*instantiate);
  ASSERT_TRUE(StepUntil([&] { return instantiate->isDone(); }));
  EXPECT_EQ(instantiate->status, OperationStatus::Failed);
  EXPECT_EQ(instantiate->error, GetParam().error);
  EXPECT_FALSE(instantiate->result);
  Frames(1);
  EXPECT_TRUE(log.Contains(std::string("Unable to complete InstantiateObject with error: ") + GetParam().error));
  // Whatever it had requested is let go.
  ASSERT_TRUE(StepUntil([] { return Asset::Cache().empty() && Bundle::Cache().empty(); }));
  EXPECT_TRUE(InstantiateObject::AllObjects().empty());
}

// The cases stop the operation at different points: no asset for the path, an asset whose load
// fails, an asset unloaded while the operation waits for it, and a Destroy before completion. The
// names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, FailedInstantiationTest,
    testing::Values(
        FailedInstantiation{"UnknownPath", "Assets/Prefabs/Nothing.prefab", [](InstantiateObject&) {}, "asset == null"},
        FailedInstantiation{"FailedAsset", kCube, [](InstantiateObject&) {},
                            "asset.status == LoadableStatus.LoadFailed"},
        FailedInstantiation{"AssetGone", kCube, [](InstantiateObject& o) { o.asset->Unload(); }, "asset.asset == null"},
        FailedInstantiation{"Cancelled", kCube, [](InstantiateObject& o) { o.Destroy(); }, "User Cancelled"}),
    [](const testing::TestParamInfo<FailedInstantiation>& info) { return info.param.name; });
