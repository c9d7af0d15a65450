// Scene objects put into UI placeholders: pooled objects from pools named by
// file (and kept apart when two templates share a file name), placement and
// replacement of what a wrapper shows, the load-now and over-frames forms,
// built-in templates in 3D loaders, and giving objects back to their pools.

#include "resources/prefab_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "assets/asset.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/transform.h"
#include "resources/game_object_pool.h"
#include "resources/object_pool_manager.h"
#include "resources_fixture.h"
#include "ui/go_wrapper.h"
#include "ui/object.h"

namespace resources_test {
namespace {

using engine::Vector3;
using Tarnwell::ObjectPoolManager;
using Tarnwell::PrefabLoader;

constexpr Vector3 kOne{1, 1, 1};
constexpr Vector3 kZero{0, 0, 0};

// The two ring templates share a file name but not a root name, so an instance's name tells which
// one was used. Hero has its own position and a material value, which later show that binding
// overrides the first and cloning keeps the second.
std::map<std::string, std::string> RingAssets() {
  return {{"fx/ring.prefab", R"({"name": "FxRing", "components": [{"class": "MeshRenderer"}]})"},
          {"ui/ring.prefab", R"({"name": "UiRing", "components": [{"class": "MeshRenderer"}]})"},
          {"UI/Hero.prefab", R"({"name": "Hero", "position": [5, 5, 5], "components": [{"class": "MeshRenderer",
             "fields": {"materials": [{"name": "Skin", "floats": {"_Cutoff": 0.5}}]}}]})"}};
}

// Compares within 0.001, as transforms go through float arithmetic. Angles are compared as plain
// numbers, so 0 and 360 would count as different.
bool Close(Vector3 a, Vector3 b) { return (a - b).Length() < 1e-3f; }

// A pool manager on the host object, as the start-up registers it.
class PrefabLoaderTest : public ResourcesTest {
 protected:
  PrefabLoaderTest() : ResourcesTest(RingAssets()) {
    // The loader's calls are not handed a manager, so one has to exist before a pooled object is
    // asked for.
    pools_ = E().CreateObject("GameManager")->AddComponent<ObjectPoolManager>();
  }

  // AddPrefabOnPool, stepped until the wrapper shows an object.
  engine::Object* Pooled(const PrefabLoader::WrapperPtr& wrapper, const std::string& path) {
    // The three vectors are scale, rotation and position, in that order.
    PrefabLoader::AddPrefabOnPool(wrapper, &graph_, path, {2, 2, 2}, {0, 90, 0}, {1, 2, 3});
    // A failed wait does not end the test; the caller may receive null and has to check for it.
    EXPECT_TRUE(StepUntil([&] { return wrapper->WrapTarget() != nullptr; })) << path;
    return wrapper->WrapTarget();
  }

  ObjectPoolManager* pools_ = nullptr;
  ui::Graph graph_;
};

TEST_F(PrefabLoaderTest, PooledObjectsComeFromThePoolNamedAfterTheFileWithTheTemplatesFullPath) {
  const std::string fxPath = Res("fx/ring.prefab"), uiPath = Res("ui/ring.prefab");
  auto fxWrapper = PrefabLoader::GetWrapper();
  engine::Object* fx = Pooled(fxWrapper, fxPath);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->Name().rfind("FxRing", 0), 0u);
  // The pool's name is the file name without folder or extension.
  ASSERT_NE(pools_->GetPool("ring"), nullptr);
  EXPECT_EQ(pools_->GetPool("ring")->ResPath(), fxPath);
  EXPECT_EQ(graph_.NativeObject(), fxWrapper.get());
  // The requested z of 3 is added to the wrapper's default depth; x and y pass through unchanged.
  EXPECT_TRUE(Close(fx->GetTransform().Position(), {1, 2, PrefabLoader::kDefaultPosZ + 3}));
  EXPECT_TRUE(Close(fx->GetTransform().LocalScale(), {2, 2, 2}));
  EXPECT_TRUE(Close(fx->GetTransform().EulerAngles(), {0, 90, 0}));

  // Another template of the same file name keeps its own pool and model.
  auto uiWrapper = PrefabLoader::GetWrapper();
  engine::Object* uiRing = Pooled(uiWrapper, uiPath);
  ASSERT_NE(uiRing, nullptr);
  const engine::Handle<engine::Object> uiRingAlive(uiRing);
  EXPECT_EQ(uiRing->Name().rfind("UiRing", 0), 0u);
  // "ring" is taken by a template from another path, so this pool is registered under its full
  // path instead.
  ASSERT_NE(pools_->GetPool(uiPath), nullptr);
  EXPECT_EQ(pools_->GetPool("ring")->ResPath(), fxPath);

  // Each goes back to its own pool, reset.
  PrefabLoader::ReturnGoWrapperPrefab(fx, fxPath);
  PrefabLoader::ReturnGoWrapperPrefab(uiRing, uiPath);
  EXPECT_EQ(pools_->GetPool("ring")->GetPoolAvailableSize(), 1);
  EXPECT_EQ(pools_->GetPool(uiPath)->GetPoolAvailableSize(), 1);
  EXPECT_FALSE(fx->ActiveSelf());
  EXPECT_TRUE(Close(fx->GetTransform().LocalPosition(), kZero));
  EXPECT_TRUE(Close(fx->GetTransform().LocalScale(), kOne));
  EXPECT_TRUE(Close(fx->GetTransform().EulerAngles(), kZero));

  // The wrapper moving on leaves the returned object to its pool.
  engine::Object* again = Pooled(fxWrapper, fxPath);
  EXPECT_EQ(again, fx) << "the pool hands out the object given back";
  engine::Object* other = E().CreateObject("Other");
  // Binding a new object destroys the one shown before, as the next test checks. Here that object
  // already lies in its pool, so destroying it would leave the pool with a dead entry.
  PrefabLoader::BindGoWrapper(uiWrapper, &graph_, other, kOne, kZero, kZero);
  Frames(1);
  EXPECT_TRUE(uiRingAlive) << "not destroyed in its pool";
  EXPECT_EQ(pools_->GetPool(uiPath)->GetPoolAvailableSize(), 1);
}

TEST_F(PrefabLoaderTest, BindingReplacesAndDestroysTheOldObjectButNoneChangesNothing) {
  auto wrapper = PrefabLoader::GetWrapper();
  EXPECT_EQ(wrapper->Z(), 1000);
  engine::Handle<engine::Object> first(E().CreateObject("First"));
  // The depth of 400 becomes the object's z, and isMask turns on material cloning.
  PrefabLoader::BindGoWrapper(wrapper, &graph_, first.Get(), kOne, kZero, kZero, 400, /*isMask=*/true);
  EXPECT_EQ(wrapper->WrapTarget(), first.Get());
  EXPECT_TRUE(wrapper->CloneMaterial());
  EXPECT_TRUE(Close(first->GetTransform().Position(), {0, 0, 400}));

  PrefabLoader::BindGoWrapper(wrapper, &graph_, nullptr, kOne, kZero, kZero);
  Frames(1);
  EXPECT_EQ(wrapper->WrapTarget(), first.Get());
  EXPECT_TRUE(first);

  engine::Handle<engine::Object> second(E().CreateObject("Second"));
  PrefabLoader::BindGoWrapper(wrapper, &graph_, second.Get(), kOne, kZero, kZero);
  // Treating this as a replacement would destroy the very object being bound, hence the check that
  // second is alive after the frame.
  PrefabLoader::BindGoWrapper(wrapper, &graph_, second.Get(), kOne, kZero, kZero);  // the same again
  Frames(1);
  EXPECT_FALSE(first) << "the object shown before is destroyed";
  EXPECT_TRUE(second);
  EXPECT_EQ(wrapper->WrapTarget(), second.Get());
}

TEST_F(PrefabLoaderTest, TheLoadNowFormFacesTheScreenAndKeepsTheOldObjectWhenTheTemplateIsMissing) {
  // Different factors on the two axes, so that swapping them would show in the wrapper.
  graph_.SetScale(2, 3);
  // Passing no wrapper makes the call create one; the later call passes one and gets the same one
  // back even though its template is missing.
  auto wrapper = PrefabLoader::AddShaderObject(nullptr, &graph_, "UI/Hero", 700);
  ASSERT_NE(wrapper, nullptr);
  engine::Object* hero = wrapper->WrapTarget();
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(graph_.NativeObject(), wrapper.get());
  EXPECT_EQ(wrapper->Z(), 700);
  EXPECT_EQ(wrapper->ScaleX(), 2);
  EXPECT_EQ(wrapper->ScaleY(), 3);
  EXPECT_TRUE(wrapper->SupportStencil());
  EXPECT_FALSE(wrapper->CloneMaterial());
  EXPECT_TRUE(Close(hero->GetTransform().EulerAngles(), {0, 180, 0}));

  const Problems problems;
  EXPECT_EQ(PrefabLoader::AddShaderObject(wrapper, &graph_, "UI/Nobody"), wrapper);
  Frames(1);
  EXPECT_EQ(wrapper->WrapTarget(), hero);
  EXPECT_TRUE(problems.Mention("UI/Nobody"));
}

TEST_F(PrefabLoaderTest, TheOverFramesFormBindsLaterAndCallsOnceWithClonedMaterials) {
  int calls = 0;
  engine::Object* given = nullptr;
  auto wrapper = PrefabLoader::AddShaderObject(
      nullptr, &graph_, "UI/Hero", {3, 3, 3}, {0, 180, 0}, {0, -50, 0},
      [&](engine::Object* made) {
        ++calls;
        given = made;
      },
      900, /*isMask=*/true);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->WrapTarget(), nullptr) << "not within the call";
  ASSERT_TRUE(StepUntil([&] { return calls > 0; }));
  // Extra frames would reveal a second callback.
  Frames(3);
  EXPECT_EQ(calls, 1);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(wrapper->WrapTarget(), given);
  // The position is the requested offset plus the depth: y is -50 and z is 900. The template's own
  // (5, 5, 5) is not added.
  EXPECT_TRUE(Close(given->GetTransform().Position(), {0, -50, 900}));
  EXPECT_TRUE(wrapper->CloneMaterial());
  EXPECT_EQ(given->GetComponent<engine::Renderer>()->GetMaterial().GetFloat("_Cutoff"), 0.5f);

  // A wrapper let go of before the instance arrives: the instance goes too.
  calls = 0;
  // The returned pointer is a temporary and dies with this statement. expired() then holds only if
  // the loader itself keeps no strong reference while the instance is being made.
  std::weak_ptr<ui::GoWrapper> dropped =
      PrefabLoader::AddShaderObject(nullptr, &graph_, "UI/Hero", kOne, kZero, kZero, [&](engine::Object*) { ++calls; });
  EXPECT_TRUE(dropped.expired());
  Frames(10);
  EXPECT_EQ(calls, 0);
}

TEST_F(PrefabLoaderTest, BuiltInTemplatesFillA3DLoaderAndPathsStayInTheirFolder) {
  const std::filesystem::path builtIn = std::filesystem::path(E().GetDevice().StreamingAssetsPath()) / "Resources";
  std::filesystem::create_directories(builtIn / "UI");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(builtIn / "UI" / "Stage.prefab") << R"({"name": "Stage"})";
  // This file does exist one level above the folder, so refusing "../Outside" below is due to the
  // path and not to an absent file.
  std::ofstream(builtIn.parent_path() / "Outside.prefab") << R"({"name": "Outside"})";

  ui::Loader3D loader;
  loader.SetSize(200, 50);
  engine::Handle<engine::Object> first(PrefabLoader::AddGameObject(&loader, "UI/Stage"));
  ASSERT_TRUE(first);
  EXPECT_EQ(loader.WrapTarget(), first.Get());
  EXPECT_EQ(loader.ContentWidth(), 100);
  EXPECT_EQ(loader.ContentHeight(), 100);
  // The smaller ratio wins: 200 / 100 = 2 and 50 / 100 = 0.5, so the scale is 0.5.
  EXPECT_EQ(loader.Wrapper().ScaleX(), 0.5f) << "100 x 100 fitted into 200 x 50";
  EXPECT_TRUE(Close(first->GetTransform().EulerAngles(), {0, 180, 0}));

  // The extension may be given or left out. This is a new instance of the same template, and it
  // replaces the first.
  engine::Handle<engine::Object> second(PrefabLoader::AddGameObject(&loader, "UI/Stage.prefab"));
  Frames(1);
  EXPECT_FALSE(first);
  EXPECT_EQ(loader.WrapTarget(), second.Get());

  const Problems problems;
  // A path leading upwards, an absolute one and a missing file each give null and leave the loader
  // showing its current object.
  for (const char* path : {"../Outside", "/etc/passwd", "UI/Nothing"}) {
    EXPECT_EQ(PrefabLoader::GetGameObject(path), nullptr) << path;
    EXPECT_EQ(PrefabLoader::AddGameObject(&loader, path), nullptr) << path;
  }
  EXPECT_EQ(loader.WrapTarget(), second.Get());
  EXPECT_TRUE(problems.Mention("../Outside"));
}

TEST_F(PrefabLoaderTest, MillisecondsAndPoolLimits) {
  // The value lies within one second and wraps from 999 to 0, so the difference of two readings is
  // not an elapsed time.
  const int ms = PrefabLoader::GetMillisecond();
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 999);
  auto pool = pools_->CreatePool("limited", kHitPath, 10, false, 1);
  // The last two arguments are size and maximum, and the manager created by the fixture must show
  // the change.
  PrefabLoader::SetPoolLimit("limited", 2, 5);
  EXPECT_EQ(pools_->GetPoolMaxSize("limited"), 5);
}

}  // namespace
}  // namespace resources_test
