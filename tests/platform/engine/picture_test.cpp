// What the software screen shows: pixel probes at the points the cameras
// project objects to, culling by layer and by the near plane, painter's
// order, render textures and byte-identical pictures.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/debug_draw.h"
#include "engine/image.h"
#include "engine/presentation.h"
#include "engine/raster.h"
#include "engine_fixture.h"

namespace {

using engine::Color;
using engine::Vector3;

// Must equal the backgroundColor of both cameras in kScene, as the probes use it to tell that
// nothing was drawn.
constexpr Color kBackground{0.1f, 0.1f, 0.1f, 1};

// Spheres show their own colour at their projected centre wherever they are.
constexpr const char* kScene = R"({"name": "Probe", "objects": [
  {"name": "Perspective", "tag": "MainCamera", "position": [0, 0, -10],
   "components": [{"class": "Camera", "fields": {"fieldOfView": 60, "cullingMask": 1,
                   "backgroundColor": [0.1, 0.1, 0.1]}}]},
  {"name": "Orthographic", "position": [0, 0, -10],
   "components": [{"class": "Camera", "enabled": false,
                   "fields": {"orthographic": true, "orthographicSize": 4, "cullingMask": 3,
                              "backgroundColor": [0.1, 0.1, 0.1]}}]},
  {"name": "Red", "position": [-2, 1, 0],
   "components": [{"class": "MeshRenderer", "fields": {"proxy": "sphere", "size": [1, 1, 1], "color": [1, 0, 0]}}]},
  {"name": "Green", "position": [2.5, -1.5, 4],
   "components": [{"class": "MeshRenderer", "fields": {"proxy": "sphere", "size": [1.5, 1.5, 1.5],
                   "materials": [{"color": [0, 1, 0]}]}}]},
  {"name": "Blue", "layer": 1, "position": [0.5, 2, 0],
   "components": [{"class": "MeshRenderer", "fields": {"proxy": "sphere", "size": [1, 1, 1], "color": [0, 0, 1]}}]},
  {"name": "Behind", "position": [0, 0, -15],
   "components": [{"class": "MeshRenderer", "fields": {"proxy": "box", "size": [30, 30, 1], "color": [1, 1, 0]}}]}
]})";

// Alpha is not compared. The default tolerance leaves room for the slight darkening by distance,
// and tests with stronger shading pass a wider one.
void ExpectColor(Color actual, Color expected, float tolerance = 0.03f) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

class PictureTest : public enginetest::EngineTest {
 protected:
  PictureTest() {
    // The scene has to be in the package before LoadScene can read it.
    root_.Write("package/Probe.scene", kScene);
    // The same size as the image in Draw. A camera without a target projects to the screen, so
    // differing sizes would make the probes read the wrong pixels.
    E().GetDevice().Screen().width = 320;
    E().GetDevice().Screen().height = 200;
    // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(E().LoadScene("Probe.scene"));
  }
  // The name must belong to a loaded object that has a Camera, since the result is dereferenced
  // unchecked.
  engine::Camera& CameraOf(const std::string& name) { return *E().Find(name, true)->GetComponent<engine::Camera>(); }
  Vector3 CentreOf(const std::string& name) { return E().Find(name)->GetTransform().Position(); }
  // The picture's pixel where the camera projects a world point (screen y
  // counts from the bottom, image rows from the top).
  Color Probe(const engine::Image& image, const engine::Camera& camera, Vector3 world) {
    // Floor picks the pixel that contains the point, and the row is then counted from the other
    // end: a screen y of 117.3 on a 200-pixel image reads row 200 - 1 - 117 = 82. The point must
    // project inside the picture.
    const Vector3 screen = camera.WorldToScreenPoint(world);
    return image.GetPixel(static_cast<int>(std::floor(screen.x)),
                          image.Height() - 1 - static_cast<int>(std::floor(screen.y)));
  }
  engine::Image Draw(engine::Camera& camera) {
    engine::Image image(320, 200);
    // Default options leave the debug lines out, so a test that wants them has to call DrawCamera
    // itself.
    engine::DrawCamera(camera, image, {});
    return image;
  }
};

TEST_F(PictureTest, ProbesAtProjectedCentresShowEachVisibleObjectAndNothingCulled) {
  engine::Camera& camera = CameraOf("Perspective");
  const engine::Image image = Draw(camera);
  ExpectColor(Probe(image, camera, CentreOf("Red")), {1, 0, 0, 1});
  ExpectColor(Probe(image, camera, CentreOf("Green")), {0, 1, 0, 1});
  // Layer 1 is outside this camera's mask; the box behind the camera is never drawn.
  ExpectColor(Probe(image, camera, CentreOf("Blue")), kBackground);
  // Points along the sixth row from the top, where no sphere reaches. The box behind is 30 units
  // wide and would fill them if it were drawn.
  for (int x : {5, 160, 314}) ExpectColor(image.GetPixel(x, 5), kBackground);
}

TEST_F(PictureTest, OrthographicAndPerspectiveCamerasPutObjectsWhereWorldToScreenPointSays) {
  engine::Camera& perspective = CameraOf("Perspective");
  engine::Camera& orthographic = CameraOf("Orthographic");
  // Red at (-2, 1, 0), 10 in front of both cameras, on a 320 x 200 screen (aspect 1.6).
  const double tanHalf = std::tan(30.0 * M_PI / 180);
  // Half the view height at depth 10 is 10 * tan 30°, about 5.77 units, and half the width 9.24.
  // Red therefore lands near x = 160 - 34.6 = 125.4 and y = 117.3.
  const Vector3 p = perspective.WorldToScreenPoint(CentreOf("Red"));
  EXPECT_NEAR(p.x, 160 + 160 * (-2 / (10 * tanHalf * 1.6)), 1e-2);
  EXPECT_NEAR(p.y, 100 + 100 * (1 / (10 * tanHalf)), 1e-2);
  EXPECT_NEAR(p.z, 10, 1e-4);
  // Depth plays no part here: half the height is 4 units and half the width 6.4, which puts the
  // same centre at x = 110 and y = 125.
  const Vector3 o = orthographic.WorldToScreenPoint(CentreOf("Red"));
  EXPECT_NEAR(o.x, 160 + 160 * (-2 / (4 * 1.6)), 1e-3);
  EXPECT_NEAR(o.y, 100 + 100 * (1 / 4.0), 1e-3);

  // This camera's component is disabled in the scene, but DrawCamera draws the camera it is given.
  // Its mask of 3 covers layers 0 and 1, so Blue shows up as well.
  const engine::Image picture = Draw(orthographic);
  for (const char* name : {"Red", "Green", "Blue"}) {
    SCOPED_TRACE(name);
    const Color expected = name[0] == 'R' ? Color{1, 0, 0, 1} : name[0] == 'G' ? Color{0, 1, 0, 1} : Color{0, 0, 1, 1};
    ExpectColor(Probe(picture, orthographic, CentreOf(name)), expected);
  }
  // The same object lands elsewhere in the two views, each where its camera says.
  EXPECT_GT(std::fabs(p.x - o.x), 10);
}

TEST_F(PictureTest, AnObjectBehindTheCameraIsAbsentEvenWhenItWouldProjectOntoTheScreen) {
  engine::Camera& camera = CameraOf("Perspective");
  camera.GetTransform().SetPosition({0, 0, -20});  // now Behind (z -15) is in front
  // Shows first that the box can be drawn at this pixel, 5 units ahead of the moved camera.
  // Without this the background found later would prove little.
  ExpectColor(Draw(camera).GetPixel(160, 100), {1, 1, 0, 1}, 0.1f);
  camera.GetTransform().SetPosition({0, 0, -10});
  const engine::Image image = Draw(camera);
  const Vector3 mirrored = camera.WorldToScreenPoint(CentreOf("Behind"));
  // The box is on the camera's axis, so dividing by its negative depth still gives the middle of
  // the screen. Only the sign of the depth keeps it out of the picture.
  EXPECT_LT(mirrored.z, 0);
  ExpectColor(image.GetPixel(160, 100), kBackground);
}

TEST_F(PictureTest, ObjectsBeyondTheFarPlaneAreNotDrawn) {
  engine::Camera& camera = CameraOf("Perspective");
  camera.farClipPlane = 12;  // Red is 10 away, Green 14
  const engine::Image image = Draw(camera);
  // Drawn darker by distance: a quarter darker at the far plane, linearly from the near one.
  const float shade = 1 - 0.25f * (10 - 0.3f) / (12 - 0.3f);
  // With the near plane at 0.3 the shade is 1 - 0.25 * 9.7 / 11.7, about 0.79. That is well below
  // the full red seen with the default far plane, so the tolerance cannot hide it.
  ExpectColor(Probe(image, camera, CentreOf("Red")), {shade, 0, 0, 1});
  ExpectColor(Probe(image, camera, CentreOf("Green")), kBackground);
}

TEST_F(PictureTest, AQuadShowsItsTextureTheRightWayUpAndItsColourWithoutOne) {
  // 2 x 2 texture: red and green on top, blue and white below.
  engine::Image texture(2, 2);
  // Row by row from the top left, the order in which the pixels lie in the image.
  const engine::Color texels[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    engine::Image one(1, 1);
    // Filling a single-pixel image turns the float colour into the stored pixel format, which is
    // then copied into the texture.
    one.Fill(texels[i]);
    texture.Data()[i] = one.Data()[0];
  }
  root_.Write("package/Assets/ResSource/Checker.png", texture.EncodePng());
  engine::Object* board = E().CreateObject("Board");
  board->GetTransform().SetPosition({0, 0, -4});
  auto* renderer = board->AddComponent<engine::MeshRenderer>();
  // The grey is the colour to fall back on. None of the probes of the textured quad may show it.
  renderer->SetProxy({engine::ProxyShape::Quad, {}, {4, 4, 1}, {0.5f, 0.5f, 0.5f, 1}, "Assets/ResSource/Checker.png"});
  engine::Camera& camera = CameraOf("Perspective");
  const engine::Image image = Draw(camera);
  // The quad spans -2 to 2 both ways, so each texel covers 2 units and a probe at 1 or -1 hits the
  // middle of one. A flipped or mirrored texture would swap the colours.
  ExpectColor(Probe(image, camera, {-1, 1, -4}), {1, 0, 0, 1});
  ExpectColor(Probe(image, camera, {1, 1, -4}), {0, 1, 0, 1});
  ExpectColor(Probe(image, camera, {-1, -1, -4}), {0, 0, 1, 1});
  ExpectColor(Probe(image, camera, {1, -1, -4}), {1, 1, 1, 1});

  // No such file was written, so the quad is drawn in its plain colour instead of disappearing.
  renderer->SetProxy({engine::ProxyShape::Quad, {}, {4, 4, 1}, {0.5f, 0.5f, 0.5f, 1}, "Assets/ResSource/None.png"});
  ExpectColor(Probe(Draw(camera), camera, {1, 1, -4}), {0.5f, 0.5f, 0.5f, 1});
}

TEST_F(PictureTest, DebugLinesLastTheirDurationInGameTime) {
  engine::DebugDraw& debug = E().GetDebugDraw();
  E().Step();
  // A duration of 0 still means one frame: the line is listed until the next step.
  debug.DrawLine({0, 0, 0}, {1, 0, 0}, {1, 0, 0, 1}, 0);
  debug.DrawRay({0, 0, 0}, {0, 1, 0}, {0, 1, 0, 1}, 0.5f);
  EXPECT_EQ(debug.Lines().size(), 2u);
  E().Step();  // the one-frame line is gone
  ASSERT_EQ(debug.Lines().size(), 1u);
  // DrawRay takes a direction, not an end point. The two are equal here because the ray starts at
  // the origin.
  EXPECT_EQ(debug.Lines().front().to, (Vector3{0, 1, 0}));
  StepFrames(30);
  EXPECT_TRUE(debug.Lines().empty());
}

TEST_F(PictureTest, DisabledRenderersAndInactiveObjectsAreNotDrawn) {
  engine::Camera& camera = CameraOf("Perspective");
  E().Find("Red")->GetComponent<engine::MeshRenderer>()->SetEnabled(false);
  E().Find("Green")->SetActive(false);
  const engine::Image image = Draw(camera);
  // The points are the positions from kScene written out, so the probes do not depend on looking
  // up an inactive object.
  ExpectColor(Probe(image, camera, {-2, 1, 0}), kBackground);
  ExpectColor(Probe(image, camera, {2.5f, -1.5f, 4}), kBackground);
}

TEST_F(PictureTest, NearerObjectsCoverFartherOnesAndSortingOrderBreaksTies) {
  auto quad = [&](const char* name, Vector3 at, Color color, int order) {
    engine::Object* o = E().CreateObject(name);
    o->GetTransform().SetPosition(at);
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->SetProxy({engine::ProxyShape::Quad, {}, {2, 2, 1}, color, ""});
    r->SetSortingOrder(order);
  };
  // Added nearest first, so the order of creation does not decide.
  quad("Near", {0, 0, -5}, {1, 0, 1, 1}, -5);
  quad("Far", {0, 0, -3}, {0, 1, 1, 1}, 5);
  quad("TieLow", {3, 0, -5}, {1, 1, 1, 1}, 1);
  // The same place as TieLow, so only the order is left to decide, and the higher one is drawn on
  // top.
  quad("TieHigh", {3, 0, -5}, {1, 0.5f, 0, 1}, 2);
  engine::Camera& camera = CameraOf("Perspective");
  const engine::Image image = Draw(camera);
  ExpectColor(Probe(image, camera, {0, 0, -5}), {1, 0, 1, 1});
  // Off the axis the quad faces the camera at a slant, which shades it a little.
  ExpectColor(Probe(image, camera, {3, 0, -5}), {1, 0.5f, 0, 1}, 0.1f);
}

TEST_F(PictureTest, LinesParticlesAndDebugLinesAreDrawnWhereTheyProject) {
  engine::Object* beam = E().CreateObject("Beam");
  auto* line = beam->AddComponent<engine::LineRenderer>();
  line->SetPositions({{-3, -2, 0}, {3, -2, 0}});
  line->startColor = line->endColor = {1, 0.5f, 0, 1};
  line->startWidth = line->endWidth = 0.3f;
  E().GetDebugDraw().DrawLine({-3, 2.5f, 0}, {3, 2.5f, 0}, {0, 1, 1, 1}, 5);
  engine::Camera& camera = CameraOf("Perspective");
  // The debug line already exists at this point, so the background at its place shows that it
  // stays out unless asked for.
  engine::Image plain = Draw(camera);
  ExpectColor(Probe(plain, camera, {1, -2, 0}), {1, 0.5f, 0, 1});
  ExpectColor(Probe(plain, camera, {1, 2.5f, 0}), kBackground);
  engine::Image withDebug(320, 200);
  engine::DrawCamera(camera, withDebug, {.debugLines = true});
  ExpectColor(Probe(withDebug, camera, {1, 2.5f, 0}), {0, 1, 1, 1}, 0.15f);

  engine::Object* burst = E().CreateObject("Burst");
  burst->GetTransform().SetPosition({0, -3, 0});
  auto* particles = burst->AddComponent<engine::ParticleSystem>();
  // Both arguments are needed: particles left from the first play would stay in the picture next
  // to the one set up below.
  particles->Stop(true, true);  // it played on awake with its defaults
  particles->rateOverTime = 0;
  // One particle with no speed and no radius sits exactly at the object's position, so a single
  // probe can find it. Play emits it at time 0, and no frame is needed before drawing.
  particles->bursts = {{0, 1}};
  particles->startSpeed = 0;
  particles->shapeRadius = 0;
  particles->startSize = 0.5f;
  particles->startColor = {1, 1, 1, 1};
  particles->Play();
  ExpectColor(Probe(Draw(camera), camera, {0, -3, 0}), {1, 1, 1, 1});
}

TEST_F(PictureTest, CameraRendersIntoItsTargetTextureWithinItsViewport) {
  engine::Camera& camera = CameraOf("Perspective");
  auto texture = std::make_shared<engine::RenderTexture>(64, 48);
  camera.SetTargetTexture(texture);
  // The right half of the 64 x 48 texture: 32 x 48 pixels from x = 32 on, whose middle is 32 + 16
  // = 48. The aspect follows this area and not the whole texture.
  camera.rect = {0.5f, 0, 0.5f, 1};
  EXPECT_FLOAT_EQ(camera.Aspect(), 32.0f / 48.0f);
  ASSERT_TRUE(camera.Render());
  const Vector3 origin = camera.WorldToScreenPoint({0, 0, 0});
  EXPECT_NEAR(origin.x, 48, 1e-3);  // the middle of the right half
  ExpectColor(texture->GetPixel(48, 24), kBackground);
  // Zero alpha means that the left half was not even cleared to the background colour, so the
  // viewport bounds the clearing too.
  EXPECT_EQ(texture->GetPixel(10, 24).a, 0);  // the left half is not the camera's
  engine::Object* red = E().Find("Red");
  red->GetTransform().SetPosition({0, 0, 0});
  // Moved to the origin as a box of 2 units, so that it covers the middle of the viewport, where
  // the first picture showed only background.
  red->GetComponent<engine::MeshRenderer>()->SetProxy({engine::ProxyShape::Box, {}, {2, 2, 2}, {1, 0, 0, 1}, ""});
  camera.Render();
  ExpectColor(texture->GetPixel(48, 24), {1, 0, 0, 1});
  camera.SetTargetTexture(nullptr);
  // With no target there is nothing to draw into, and Render reports that by returning false.
  EXPECT_FALSE(camera.Render());
}

TEST_F(PictureTest, TheSameSceneAndClockGiveByteIdenticalPngs) {
  auto picture = [](engine::Engine& engine) {
    engine::Object* burst = engine.CreateObject("Burst");
    auto* particles = burst->AddComponent<engine::ParticleSystem>();
    // The burst of 50 brings the particles' spread into the picture, so the two runs match only if
    // that spread is repeatable.
    particles->bursts = {{0, 50}};
    for (int i = 0; i < 30; ++i) engine.Step();
    return engine::DrawScreen(engine, {}).EncodePng();
  };
  const std::string first = picture(E());
  // From here on E() is a new engine, so the scene and the screen size set in the constructor have
  // to be set up again. A different size alone would change the bytes.
  Restart();
  root_.Write("package/Probe.scene", kScene);
  E().GetDevice().Screen().width = 320;
  E().GetDevice().Screen().height = 200;
  ASSERT_TRUE(E().LoadScene("Probe.scene"));
  const std::string second = picture(E());
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  // A PNG file begins with one non-text byte followed by these three letters, hence the offset of
  // 1.
  EXPECT_EQ(first.substr(1, 3), "PNG");
  std::string problem;
  const auto decoded = engine::Image::DecodePng(first, &problem);
  ASSERT_TRUE(decoded) << problem;
  EXPECT_EQ(decoded->Width(), 320);
}

}  // namespace
