/*
 * Checks how scenes and templates are loaded from an asset bundle. The fixture packs one scene and
 * one template into a zip, opens it as a Bundle and hands it to the engine through a BundleSource.
 * The engine then finds content there by name or path. A direct load needs one Step before the old
 * objects are gone; an asynchronous one reads in the first frame and swaps the scenes in the
 * second, unless activation is held back. Objects marked as survivors outlive both kinds of load.
 */
#include <string>

#include "bundle_fixture.h"
#include "engine/scene_loading.h"

namespace {

// Counts the calls a scene's component gets.
class Greeter : public engine::Component {
 public:
  // Static because the engine creates the component itself and the tests hold no pointer to it.
  // The count therefore outlives a test and has to be reset by the fixture.
  static inline int awakes = 0;
  static inline int starts = 0;

 protected:
  void OnAwake() override { ++awakes; }
  void OnStart() override { ++starts; }
};

constexpr const char* kLoginScene = R"({"objects": [
  {"name": "Login", "components": [{"class": "Greeter"}], "children": [{"name": "Panel"}]},
  {"name": "Camera"}]})";

// Starts each test with a survivor tree, GameManager with a child, next to OldScene, which a
// successful load must remove.
class SceneLoadingTest : public enginetest::BundleTest {
 protected:
  SceneLoadingTest() {
    engine::ComponentClasses::Register<Greeter>("Greeter");
    Greeter::awakes = Greeter::starts = 0;
    enginetest::WriteZip(BundlePath("login.bundle"),
                         {{"Assets/Scenes/ScLogin.scene", kLoginScene},
                          {"Assets/ResSource/Units/Archer.prefab", R"({"name": "Archer"})"}});
    bundle_ = engine::Bundle::LoadFromFile(BundlePath("login.bundle"));
    // The fixture keeps its own pointers to the bundle and the source, so a test can unload the
    // bundle while the engine still has the source in its list.
    source_ = std::make_shared<engine::BundleSource>(bundle_);
    E().AddContentSource(source_);
    engine::Object* manager = E().CreateObject("GameManager");
    // Set on the root alone; Child has to survive because it belongs to the tree.
    manager->SetSurvivesSceneLoads(true);
    E().CreateObject("Child", &manager->GetTransform());
    E().CreateObject("OldScene");
  }

  void ExpectLoginShownWithSurvivors() {
    EXPECT_EQ(E().ActiveSceneName(), "ScLogin");
    EXPECT_NE(E().Find("Login/Panel"), nullptr);
    EXPECT_NE(E().Find("Camera"), nullptr);
    EXPECT_NE(E().Find("GameManager/Child"), nullptr);
    EXPECT_EQ(E().Find("OldScene", true), nullptr);
  }

  std::shared_ptr<engine::Bundle> bundle_;
  std::shared_ptr<engine::BundleSource> source_;
};

TEST_F(SceneLoadingTest, ABundledSceneLoadsByNameOrPathKeepingSurvivors) {
  // Four spellings of one scene: bare name, bare name in lower case, path without the ending, and
  // full path.
  for (const char* name : {"ScLogin", "sclogin", "Assets/Scenes/ScLogin", "Assets/Scenes/ScLogin.scene"}) {
    ASSERT_TRUE(E().LoadScene(name)) << name;
    E().Step();
    ExpectLoginShownWithSurvivors();
    // The load has just removed it. The next round needs an old object again, or its check would
    // pass without anything being replaced.
    E().CreateObject("OldScene");
  }
}

TEST_F(SceneLoadingTest, AnAsynchronousLoadCompletesOverFramesAndStartsTheScene) {
  auto operation = E().LoadSceneAsync("ScLogin");
  ASSERT_TRUE(operation);
  EXPECT_EQ(operation->SceneName(), "ScLogin");
  EXPECT_FALSE(operation->IsDone());
  // The first frame takes the load to 0.9 and leaves the old scene whole. The swap belongs to the
  // next frame, so a caller never sees a half-replaced scene here.
  E().Step();
  EXPECT_FLOAT_EQ(operation->Progress(), 0.9f);
  EXPECT_NE(E().Find("OldScene"), nullptr);
  EXPECT_EQ(E().Find("Login"), nullptr);
  E().Step();
  ASSERT_TRUE(operation->IsDone());
  EXPECT_EQ(operation->Progress(), 1.0f);
  EXPECT_EQ(Greeter::awakes, 1);
  EXPECT_EQ(Greeter::starts, 1);  // started in the frame it was shown
  ExpectLoginShownWithSurvivors();
}

TEST_F(SceneLoadingTest, HeldActivationWaitsAtNinetyPercent) {
  auto operation = E().LoadSceneAsync("ScLogin");
  operation->SetAllowSceneActivation(false);
  // More frames than the two a free load needs, so the wait is due to the held activation. One
  // Step after the release is enough, because the reading is already done.
  StepFrames(5);
  EXPECT_FALSE(operation->IsDone());
  EXPECT_FLOAT_EQ(operation->Progress(), 0.9f);
  EXPECT_NE(E().Find("OldScene"), nullptr);
  operation->SetAllowSceneActivation(true);
  E().Step();
  EXPECT_TRUE(operation->IsDone());
  ExpectLoginShownWithSurvivors();
}

TEST_F(SceneLoadingTest, ALoadRunsOnWhenItsOperationIsDropped) {
  // Drops the caller's pointer at once. The engine must hold the operation itself, and the load
  // still takes its usual two frames.
  E().LoadSceneAsync("ScLogin").reset();
  StepFrames(2);
  ExpectLoginShownWithSurvivors();
}

TEST_F(SceneLoadingTest, TemplatesComeFromTheBundleToo) {
  // Asked for without an ending, though the bundle entry is called Archer.prefab.
  std::optional<engine::Template> archer = E().LoadTemplate("Assets/ResSource/Units/Archer");
  ASSERT_TRUE(archer);
  EXPECT_EQ(archer->root.name, "Archer");
}

TEST_F(SceneLoadingTest, ScenesOfAnUnloadedOrRemovedBundleAreNotFound) {
  EXPECT_EQ(E().LoadSceneAsync("ScMissing"), nullptr);
  // The source stays in the engine's list, but its bundle no longer serves the scene, so the load
  // is refused with null just as for an unknown name.
  bundle_->Unload(true);
  EXPECT_EQ(E().LoadSceneAsync("ScLogin"), nullptr);

  bundle_ = engine::Bundle::LoadFromFile(BundlePath("login.bundle"));
  auto source = std::make_shared<engine::BundleSource>(bundle_);
  E().AddContentSource(source);
  // The source is picked out by its address. The bundle behind it is still open, so the failed
  // load below comes from the removal, not from an unload.
  E().RemoveContentSource(source.get());
  EXPECT_FALSE(E().LoadScene("ScLogin"));
  E().Step();
  EXPECT_NE(E().Find("OldScene"), nullptr);  // nothing was replaced
}

}  // namespace
