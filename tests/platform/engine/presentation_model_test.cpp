// The object-model and format additions the presentation needs: tags,
// references between objects of one file, curves, components below an
// object, self-space moves, materials per renderer, camera rays and the
// screen's safe area.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/presentation.h"
#include "engine_fixture.h"

namespace {

using engine::Vector3;

class PresentationModelTest : public enginetest::EngineTest {};

TEST_F(PresentationModelTest, CurvesFollowTheirKeysTangentsAndWrapModes) {
  // A key may be an array of time, value, in-tangent and out-tangent or an object with those
  // names, and both forms can stand in one list.
  const auto curve = engine::AnimationCurve::FromJson(nlohmann::json::parse(R"({
      "keys": [[0, 0, 0, 0], {"time": 1, "value": 1, "inTangent": 0, "outTangent": 0}, [2, 0, 2, 2]],
      "preWrap": "clamp", "postWrap": "loop"})"));
  ASSERT_TRUE(curve);
  struct Case {
    float time, value;
  };
  // Flat tangents give the smooth-step shape (0.25 -> 0.15625); the last
  // key's in-slope of 2 pulls the second segment down (1.5 -> 0.5 - 0.25).
  const Case cases[] = {{0, 0}, {0.5f, 0.5f}, {0.25f, 0.15625f}, {1, 1}, {-3, 0}, {2.5f, 0.5f}, {1.5f, 0.25f}};
  for (const Case& c : cases) EXPECT_NEAR(curve->Evaluate(c.time), c.value, 1e-4) << "at " << c.time;
  // The line runs from value 2 at time 0 to value 10 at time 4, a slope of 2, so time 1 gives 4. A
  // curve without keys evaluates to 0.
  EXPECT_NEAR(engine::AnimationCurve::Linear(0, 2, 4, 10).Evaluate(1), 4, 1e-5);
  EXPECT_EQ(engine::AnimationCurve().Evaluate(3), 0);

  std::string problem;
  // In turn: keys that are no list, a key that is too short, a value that is no number, and an
  // unknown wrap word.
  for (const char* bad :
       {R"({"keys": 3})", R"({"keys": [[0]]})", R"({"keys": [[0, "a"]]})", R"({"keys": [], "postWrap": "bounce"})"}) {
    EXPECT_FALSE(engine::AnimationCurve::FromJson(nlohmann::json::parse(bad), &problem)) << bad;
    EXPECT_FALSE(problem.empty());
  }
}

// A component that keeps what its fields referenced.
class Aim : public engine::Component {
 public:
  engine::Object* target = nullptr;
  engine::AnimationCurve curve;
  // Resolves the reference at once and keeps the plain pointer, so the object it names must exist
  // by the time the fields are applied. A missing "target" is passed on as a null value.
  void ApplyFields(const nlohmann::json& fields) override {
    target = GetEngine().ResolveReference(fields.value("target", nlohmann::json()));
  }
};

TEST_F(PresentationModelTest, TemplatesCarryTagsAndReferencesToTheirOwnObjects) {
  engine::ComponentClasses::Register<Aim>("Aim");
  const auto unit = engine::Template::Parse(R"({"name": "Unit", "tag": "Enemy", "components": [
      {"class": "Aim", "fields": {"target": {"ref": "Unit/Body/Head"}}}],
      "children": [{"name": "Body", "children": [{"name": "Head", "tag": "Head"}]}]})");
  ASSERT_TRUE(unit);
  // Both copies have the same names, so the path "Unit/Body/Head" fits either of them. It has to
  // be resolved within the copy being built.
  engine::Object* first = E().Instantiate(*unit);
  engine::Object* second = E().Instantiate(*unit);
  EXPECT_TRUE(first->CompareTag("Enemy"));
  // Each copy points at its own child, not at the first one found.
  EXPECT_EQ(first->GetComponent<Aim>()->target, &first->GetTransform().Find("Body/Head")->GetObject());
  EXPECT_EQ(second->GetComponent<Aim>()->target, &second->GetTransform().Find("Body/Head")->GetObject());
  EXPECT_EQ(second->GetComponent<Aim>()->target->Tag(), "Head");
  EXPECT_EQ(E().CreateObject("Plain")->Tag(), "Untagged");

  std::string problem;
  // A tag that is not a string fails the whole template, and the message names the key.
  EXPECT_FALSE(engine::Template::Parse(R"({"name": "A", "tag": 3})", &problem));
  EXPECT_NE(problem.find("\"tag\""), std::string::npos) << problem;
}

TEST_F(PresentationModelTest, ComponentsInChildrenSkipInactiveObjectsUnlessAsked) {
  engine::Object* root = E().CreateObject("Root");
  engine::Object* shown = E().CreateObject("Shown", &root->GetTransform());
  engine::Object* hidden = E().CreateObject("Hidden", &root->GetTransform());
  engine::Object* below = E().CreateObject("Below", &hidden->GetTransform());
  root->AddComponent<engine::MeshRenderer>();
  shown->AddComponent<engine::LineRenderer>();
  below->AddComponent<engine::SkinnedMeshRenderer>();
  hidden->SetActive(false);
  // The search includes the object it starts from and matches by base class, so the mesh and the
  // line renderer both count. The third renderer is left out because its parent is inactive,
  // though its own object was never switched off.
  EXPECT_EQ(root->GetComponentsInChildren<engine::Renderer>().size(), 2u);
  EXPECT_EQ(root->GetComponentsInChildren<engine::Renderer>(true).size(), 3u);
  // Starting at an inactive object finds nothing unless inactive ones are asked for.
  EXPECT_EQ(hidden->GetComponentsInChildren<engine::Renderer>().size(), 0u);
  EXPECT_EQ(root->GetComponentsInChildren<engine::Camera>(true).size(), 0u);
}

TEST_F(PresentationModelTest, SelfSpaceMovesRotationsAroundAPointAndAngles) {
  engine::Transform& t = E().CreateObject("Mover")->GetTransform();
  // A quarter turn about the vertical axis points the object's forward along +x, so 2 units
  // forward in self space end at x = 2. The move in world space below ignores the turn and goes
  // along z.
  t.SetEulerAngles({0, 90, 0});
  t.Translate({0, 0, 2}, engine::Space::Self);
  EXPECT_TRUE(engine::Near(t.Position(), {2, 0, 0}));
  t.Translate({0, 0, 1}, engine::Space::World);
  EXPECT_TRUE(engine::Near(t.Position(), {2, 0, 1}));
  t.SetPosition({0, 0, 5});
  t.SetEulerAngles({0, 0, 0});
  // Swings the position around the origin from (0, 0, 5) to (5, 0, 0) and turns the object by the
  // same angle.
  t.RotateAround({0, 0, 0}, Vector3::Up(), 90);
  EXPECT_TRUE(engine::Near(t.Position(), {5, 0, 0}, 1e-4f));
  EXPECT_TRUE(engine::Near(t.Forward(), {1, 0, 0}, 1e-4f));  // turned with the swing
  EXPECT_TRUE(engine::Near(engine::RotateAboutY({0, 0, 1}, 90), {1, 0, 0}, 1e-5f));
  EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 0, 3}), 90, 1e-4);
  EXPECT_NEAR(Vector3::Angle({1, 1, 0}, {-1, -1, 0}), 180, 1e-3);
  // A vector without length has no direction; the angle is then 0, where a plain division by the
  // length would give NaN.
  EXPECT_EQ(Vector3::Angle({0, 0, 0}, {1, 0, 0}), 0);
}

TEST_F(PresentationModelTest, EveryRendererOwnsItsMaterialsFromTheTemplate) {
  const auto effect = engine::Template::Parse(R"({"name": "Effect", "components": [{"class": "MeshRenderer",
      "fields": {"proxy": "quad", "sortingOrder": 3, "lightmapIndex": 2, "lightmapScaleOffset": [0.5, 0.5, 0, 0.5],
        "materials": [{"name": "Ice", "color": [1, 1, 1],
        "floats": {"_EnabledIce": 0}, "textureOffsets": {"_MainTex": [0.5, 0]}, "keywords": ["_ENABLEDICE_ON"]}]}}]})");
  ASSERT_TRUE(effect);
  // Both renderers come from one template. The edits to the first one's material below must not
  // show in the second, which still has to match the file.
  auto* a = E().Instantiate(*effect)->GetComponent<engine::MeshRenderer>();
  auto* b = E().Instantiate(*effect)->GetComponent<engine::MeshRenderer>();
  EXPECT_EQ(a->SortingOrder(), 3);
  EXPECT_EQ(a->lightmapIndex, 2);
  EXPECT_EQ(a->lightmapScaleOffset, (engine::Vector4{0.5f, 0.5f, 0, 0.5f}));
  EXPECT_EQ(a->Proxy().shape, engine::ProxyShape::Quad);
  // A reference to the renderer's own material, so the changes made through it show in
  // a->DrawColor() without being assigned back.
  engine::Material& m = a->GetMaterial();
  EXPECT_EQ(m.Name(), "Ice");
  EXPECT_TRUE(m.HasProperty("_EnabledIce"));
  EXPECT_FALSE(m.HasProperty("_BlendSrcFactor"));
  EXPECT_EQ(m.GetTextureOffset("_MainTex"), (engine::Vector2{0.5f, 0}));
  EXPECT_TRUE(m.IsKeywordEnabled("_ENABLEDICE_ON"));
  m.SetFloat("_EnabledIce", 1);
  m.SetMainColor({1, 0, 0, 1});
  m.DisableKeyword("_ENABLEDICE_ON");
  EXPECT_EQ(b->GetMaterial().GetFloat("_EnabledIce"), 0);
  // The file gives three colour components, and the result equals opaque white, so a missing alpha
  // counts as 1.
  EXPECT_EQ(b->DrawColor(), engine::Color::White());
  EXPECT_TRUE(b->GetMaterial().IsKeywordEnabled("_ENABLEDICE_ON"));
  EXPECT_EQ(a->DrawColor(), (engine::Color{1, 0, 0, 1}));
}

TEST_F(PresentationModelTest, LineRendererPositionsGrowShrinkAndRefuseOutOfRangeIndices) {
  auto* line = E().CreateObject("Line")->AddComponent<engine::LineRenderer>();
  line->SetPositions({{1, 0, 0}, {2, 0, 0}});
  line->SetPositionCount(4);
  // Growing from two points to four repeats the last point in the new places.
  EXPECT_EQ(line->GetPosition(3), (Vector3{2, 0, 0}));
  EXPECT_TRUE(line->SetPosition(3, {5, 5, 5}));
  // With four points the last valid index is 3. Index 4 and negative ones are refused, and the
  // return value says so.
  EXPECT_FALSE(line->SetPosition(4, {9, 9, 9}));
  EXPECT_FALSE(line->SetPosition(-1, {9, 9, 9}));
  line->SetPositionCount(1);
  EXPECT_EQ(line->Positions().size(), 1u);
  // A negative count is treated as 0.
  line->SetPositionCount(-3);
  EXPECT_EQ(line->PositionCount(), 0);
  line->useWorldSpace = false;
  line->GetTransform().SetPosition({0, 1, 0});
  line->SetPositions({{1, 0, 0}});
  // With world space off, the points are relative to the object, so (1, 0, 0) is lifted by the
  // object's position of (0, 1, 0).
  EXPECT_EQ(line->WorldPositions().front(), (Vector3{1, 1, 0}));
}

TEST_F(PresentationModelTest, CameraRaysAndViewportPointsRoundTrip) {
  E().GetDevice().Screen().width = 800;
  E().GetDevice().Screen().height = 400;
  engine::Object* eye = E().CreateObject("Eye");
  eye->GetTransform().SetPosition({1, 2, -5});
  eye->GetTransform().SetEulerAngles({20, 30, 0});
  auto* camera = eye->AddComponent<engine::Camera>();
  for (bool orthographic : {false, true}) {
    SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
    camera->orthographic = orthographic;
    const Vector3 world{2, 1, 6};
    const Vector3 screen = camera->WorldToScreenPoint(world);
    // The way back works because the screen point keeps the depth in z; x and y alone would name a
    // whole ray.
    EXPECT_TRUE(engine::Near(camera->ScreenToWorldPoint(screen), world, 1e-3f));
    const engine::Ray ray = camera->ScreenPointToRay(screen);
    // Projects the point onto the ray to get the distance along it. The point at that distance
    // equals the original only if the ray really passes through it.
    const float along = Vector3::Dot(world - ray.origin, ray.direction);
    EXPECT_TRUE(engine::Near(ray.GetPoint(along), world, 1e-3f));
    // The middle of the viewport at depth 10 lies 10 units straight ahead of the camera, in both
    // projections.
    const Vector3 centre = camera->ViewportToWorldPoint({0.5f, 0.5f, 10});
    EXPECT_TRUE(engine::Near(centre, eye->GetTransform().Position() + eye->GetTransform().Forward() * 10, 1e-3f));
  }
  EXPECT_FLOAT_EQ(camera->Aspect(), 2);
  // An aspect set by hand replaces the 800 / 400 = 2 taken from the screen.
  camera->SetAspect(1.5f);
  EXPECT_FLOAT_EQ(camera->Aspect(), 1.5f);
}

TEST_F(PresentationModelTest, TheSafeAreaComesFromTheDeviceFactsOrIsTheWholeScreen) {
  EXPECT_EQ(engine::Screen::SafeArea(E()), (engine::Rect{0, 0, 1080, 1920}));
  // The check above has already built an engine without a device file, so it must go before the
  // new file can count.
  Restart();
  root_.Write("device.json", R"({"screenWidth": 1080, "screenHeight": 2340, "safeArea": [0, 60, 1080, 2200]})");
  EXPECT_EQ(engine::Screen::SafeArea(E()), (engine::Rect{0, 60, 1080, 2200}));
  EXPECT_EQ(engine::Screen::Height(E()), 2340);
  Restart();
  root_.Write("device.json", R"({"safeArea": [0, 60, -5, 2200]})");
  // The negative width rules the whole area out, and the full screen is used instead. This file
  // names no screen size either, so that is the default of 1080 by 1920.
  EXPECT_EQ(engine::Screen::SafeArea(E()), (engine::Rect{0, 0, 1080, 1920}));
  EXPECT_NE(E().GetDevice().LoadProblem().find("safeArea"), std::string::npos);
}

}  // namespace
