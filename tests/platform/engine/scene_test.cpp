/*
 * Drives the engine from JSON text: templates are parsed and instantiated, scenes are loaded from
 * files under the fixture's root_ or from an added content source, and the resulting object tree
 * is inspected. The fixture registers one component class, whose static awake counter and
 * per-object fields show which components woke and what they had been given by then. Refused input
 * is judged by the problem text that Parse writes, a failed load by what is left in the running
 * engine.
 */
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

// Remembers its "speed" field and counts awakes (fields are set before awake).
class Speedy : public engine::Component {
 public:
  static inline int awakes = 0;
  float speed = 0;
  // Copy of speed taken in OnAwake. The -1 means it never woke, which differs from waking with the
  // default speed of 0.
  float speedAtAwake = -1;
  void ApplyFields(const nlohmann::json& fields) override { speed = fields.value("speed", 0.0f); }

 protected:
  void OnAwake() override {
    ++awakes;
    speedAtAwake = speed;
  }
};

class SceneTest : public enginetest::EngineTest {
 protected:
  SceneTest() {
    engine::ComponentClasses::Register<Speedy>("Speedy");
    // The counter is static and outlives a test, so it has to start from 0 here or the counts
    // would carry over.
    Speedy::awakes = 0;
  }
};

// "Missing" is a class the fixture does not register; the unit must still parse and instantiate
// with it. Hidden's Speedy has no fields and sits on an inactive object.
constexpr const char* kSceneUnit = R"({
  "name": "Unit", "layer": 8, "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
  "components": [{"class": "Speedy", "fields": {"speed": 4.5}}, {"class": "Missing"}],
  "children": [
    {"name": "Body", "children": [{"name": "Head", "position": [0, 1, 0]}]},
    {"name": "Hidden", "active": false, "components": [{"class": "Speedy"}]}
  ]})";

TEST_F(SceneTest, TemplateBuildsTheTreeWithFieldsBeforeAwake) {
  std::string problem;
  std::optional<engine::Template> unit = engine::Template::Parse(kSceneUnit, &problem);
  ASSERT_TRUE(unit) << problem;
  engine::Object* a = E().Instantiate(*unit);
  engine::Object* b = E().Instantiate(*unit);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Layer(), 8);
  Speedy* speedy = a->GetComponent<Speedy>();
  ASSERT_NE(speedy, nullptr);
  EXPECT_EQ(speedy->speedAtAwake, 4.5f);
  // Two units with one active Speedy each give 2; if the Hidden children woke as well, the count
  // would be 4.
  EXPECT_EQ(Speedy::awakes, 2);  // the inactive child's component stays asleep
  // Body adds no offset. The scale makes (0,1,0) into (0,2,0), the 90 degree yaw turns about Y and
  // leaves that alone, and the unit's position brings it to (1,4,3).
  engine::Transform* head = a->GetTransform().Find("Body/Head");
  ASSERT_NE(head, nullptr);
  // Head at local (0,1,0) under the unit scaled by 2 at (1,2,3).
  EXPECT_TRUE(engine::Near(head->Position(), {1, 4, 3}));
  EXPECT_TRUE(engine::Near(a->GetTransform().EulerAngles(), {0, 90, 0}, 1e-3f));
  EXPECT_FALSE(a->GetTransform().Find("Hidden")->GetObject().ActiveSelf());
}

TEST_F(SceneTest, DamagedTemplatesNameTheSpot) {
  struct Case {
    const char* json;
    const char* mentions;
  } cases[] = {
      {"{", "JSON"},
      {"{\"active\": true}", "name"},
      {R"({"name": "A", "position": [1, 2]})", "position"},
      {R"({"name": "A", "children": [{"name": "B", "components": [{"fields": {}}]}]})", "'B' components[0]"},
      {R"({"name": "A", "layer": 40})", "layer"},
      {R"({"name": "A", "children": {}})", "children"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a mention cannot be left over from the one before.
    std::string problem;
    EXPECT_FALSE(engine::Template::Parse(c.json, &problem)) << c.json;
    EXPECT_NE(problem.find(c.mentions), std::string::npos) << c.json << " -> " << problem;
  }
}

// A template of `levels` objects, each the only child of the one above;
// `deepest` is the innermost object's text.
std::string NestedTemplate(int levels, const std::string& name, const std::string& deepest = R"({"name": "Leaf"})") {
  // Each level opens an object and its children array, and the second loop closes both. Counting
  // `deepest`, the text holds levels + 1 objects. The name is pasted in as it is, so a caller must
  // pass it already escaped for JSON.
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"name": ")" + name + R"(", "children": [)";
  text += deepest;
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

TEST_F(SceneTest, DeepNestingIsRefusedBeforeItIsRead) {
  // A reader that recursed once per level could run out of stack at these depths, so the limit has
  // to be met first. The same text is tried bare and inside a scene's object list, because the two
  // have separate Parse functions.
  for (const int levels : {3000, 20000, 100000}) {
    const std::string nested = NestedTemplate(levels, "n");
    std::string problem;
    EXPECT_FALSE(engine::Template::Parse(nested, &problem)) << levels;
    EXPECT_NE(problem.find("nests more than 256 levels"), std::string::npos) << problem;
    // Emptied so that the second search cannot succeed on the first call's text.
    problem.clear();
    EXPECT_FALSE(engine::SceneDescription::Parse(R"({"objects": [)" + nested + "]}", &problem)) << levels;
    EXPECT_NE(problem.find("nests more than 256 levels"), std::string::npos) << problem;
  }
  // Fields nest as deeply as objects do.
  const std::string deepFields = R"({"name": "A", "components": [{"class": "Speedy", "fields": {"f": )" +
                                 std::string(300, '[') + std::string(300, ']') + "}}]}";
  // The 300 brackets alone pass the limit of 256, although the objects around them are shallow.
  std::string problem;
  EXPECT_FALSE(engine::Template::Parse(deepFields, &problem));
  EXPECT_NE(problem.find("nests more than"), std::string::npos) << problem;
}

TEST_F(SceneTest, NestingWithinTheLimitReadsAndNamesItsSpotBriefly) {
  const std::string brackets(5000, '[');  // inside a text (after an escaped quote): no nesting at all
  std::string problem;
  // A level nests two deep, a brace and a bracket, so 120 levels and the leaf reach 241, just
  // under 256. Counting the brackets inside the names would go far beyond it.
  auto unit = engine::Template::Parse(NestedTemplate(120, "q\\\"" + brackets), &problem);
  ASSERT_TRUE(unit) << problem;
  EXPECT_EQ(unit->root.children.at(0).name, "q\"" + brackets);
  engine::Object* object = E().Instantiate(*unit);
  ASSERT_NE(object, nullptr);

  // A fault at the bottom of long names: the path names each level, cut short.
  const std::string longName(100000, 'x');
  EXPECT_FALSE(engine::Template::Parse(NestedTemplate(120, longName, R"({"name": 7})"), &problem));
  EXPECT_NE(problem.find("needs a \"name\" text"), std::string::npos);
  // Whole names would make the path about 12 million characters long; this bound of 12000 leaves
  // each of the 120 levels fewer than 100 on average.
  EXPECT_LT(problem.size(), 120u * 100u);
}

TEST_F(SceneTest, LoadingASceneKeepsOnlySurvivors) {
  root_.Write("package/First.scene", R"({"objects": [{"name": "GameManager"}, {"name": "Level1"}]})");
  root_.Write("package/Second.scene", R"({"name": "Second", "objects": [{"name": "Level2",
      "components": [{"class": "Speedy", "fields": {"speed": 1}}]}]})");
  ASSERT_TRUE(E().LoadScene("First"));
  // First.scene has no "name" of its own, so the scene is called after its file.
  EXPECT_EQ(E().ActiveSceneName(), "First");
  // Handles, not raw pointers: Level1 is about to be destroyed, and its handle then tests false
  // where a pointer would dangle.
  engine::Handle<engine::Object> manager = E().Find("GameManager");
  engine::Handle<engine::Object> level1 = E().Find("Level1");
  engine::Object* child = E().CreateObject("Child", &manager->GetTransform());
  child->SetSurvivesSceneLoads(true);  // marks the whole tree through its root
  ASSERT_TRUE(manager && level1);
  E().Step();

  ASSERT_TRUE(E().LoadScene("Second.scene"));
  EXPECT_EQ(E().Find("Level1"), nullptr);  // on its way out already
  EXPECT_NE(E().Find("Level2"), nullptr);
  EXPECT_EQ(Speedy::awakes, 1);
  // Level1's handle is checked after this step because objects are destroyed at the end of the
  // frame, not inside LoadScene.
  E().Step();
  EXPECT_TRUE(manager);
  EXPECT_FALSE(level1);
  EXPECT_EQ(E().Find("GameManager/Child"), child);
  EXPECT_EQ(E().ActiveSceneName(), "Second");
  // The roots are GameManager and Level2; Child hangs below GameManager and is not counted.
  EXPECT_EQ(E().Roots().size(), 2u);
}

TEST_F(SceneTest, MissingOrDamagedSceneChangesNothing) {
  root_.Write("package/Bad.scene", R"({"objects": [{"layer": 1}]})");
  E().CreateObject("Stays");
  // In order: no such file, a file whose object lacks a name, a path that climbs out of the
  // folder, and an absolute path.
  const char* paths[] = {"Nowhere", "Bad", "../outside", "/etc/passwd"};
  for (const char* path : paths) {
    EXPECT_FALSE(E().LoadScene(path)) << path;
  }
  // Runs a frame so that anything a failed load had marked for destruction would be gone before
  // the lookup.
  E().Step();
  EXPECT_NE(E().Find("Stays"), nullptr);
}

// A source that serves one scene from memory, as asset bundles will.
class MemorySource : public engine::ContentSource {
 public:
  // Matches one exact path, extension included, while the test asks for it without: the loader
  // adds ".scene" before it reads. Returning nullopt means this source does not have the path.
  std::optional<std::string> Read(std::string_view path) override {
    if (path == "Assets/Scenes/ScLogin.scene") return R"({"objects": [{"name": "Login"}]})";
    return std::nullopt;
  }
};

TEST_F(SceneTest, ScenesComeFromAnyContentSource) {
  E().AddContentSource(std::make_shared<MemorySource>());
  ASSERT_TRUE(E().LoadScene("Assets/Scenes/ScLogin"));
  EXPECT_EQ(E().ActiveSceneName(), "ScLogin");
  EXPECT_NE(E().Find("Login"), nullptr);
}

TEST(PathInside, RefusesPathsThatLeaveTheFolder) {
  // "sub/../../a" begins inside the folder but ends one level above it, and "sub/" names a folder
  // with no file.
  struct Case {
    const char* relative;
    bool allowed;
  } cases[] = {{"a.scene", true},      {"sub/a.scene", true}, {"", false},    {"../a", false},
               {"sub/../../a", false}, {"/abs", false},       {"sub/", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(engine::PathInside("/root", c.relative).has_value(), c.allowed) << c.relative;
  }
}

}  // namespace
