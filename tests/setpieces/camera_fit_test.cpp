// Fitting cameras to the screen and the free camera's pointer handling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/event_trigger.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/raster.h"
#include "setpieces/camera_fit.h"
#include "setpieces/setpieces_fixture.h"
#include "support/log_recorder.h"
#include "ui/engine_link.h"

namespace {

using engine::Camera;
using engine::Rect;
using engine::Vector3;

// Checks how cameras are fitted to the screen's shape and how a free camera follows the pointer.
// The letterbox arithmetic is tested first on its own from a table of screens, then through the
// component that gives its rectangle to cameras, and once in drawn pixels. The later fixtures
// build small rigs: one for widening the view on tall screens, one for zooming, panning and
// orbiting over a window. Tests set the screen before they trigger the code, and changes that
// depend on start or on input show after a frame has been stepped.
struct FitCase {
  const char* name;
  int width, height, designWidth, designHeight;
  Rect expected;
};

class LetterboxCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(LetterboxCases, TheViewportKeepsTheDesignAspectInsideTheScreen) {
  const FitCase& c = GetParam();
  // The cast matters: as integers 720 / 1280 would be 0. For the wide case the design aspect is
  // 1.778 and the screen's 2.222, so the view takes 0.8 of the width and x is (1 - 0.8) / 2 = 0.1.
  // For the tall case 0.4615 / 0.5625 gives the height 0.8205.
  const Rect r = LetterboxRect(static_cast<float>(c.designWidth) / c.designHeight, c.width, c.height);
  EXPECT_NEAR(r.x, c.expected.x, 1e-3f);
  EXPECT_NEAR(r.y, c.expected.y, 1e-3f);
  EXPECT_NEAR(r.width, c.expected.width, 1e-3f);
  EXPECT_NEAR(r.height, c.expected.height, 1e-3f);
  // The rectangle's own aspect on screen is the design's.
  EXPECT_NEAR(r.width * c.width / (r.height * c.height), static_cast<float>(c.designWidth) / c.designHeight, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Screens, LetterboxCases,
                         ::testing::Values(FitCase{"wide", 2400, 1080, 1920, 1080, {0.1f, 0, 0.8f, 1}},
                                           FitCase{"exact", 1080, 1920, 720, 1280, {0, 0, 1, 1}},
                                           // Narrower than the design: full width, bands above and below.
                                           FitCase{"tall", 1080, 2340, 720, 1280, {0, 0.0897f, 1, 0.8205f}}),
                         [](const auto& info) { return std::string(info.param.name); });

class CameraFitTest : public setpiecestest::SetpiecesTest {};

TEST_F(CameraFitTest, FitGivesEveryCameraOfTheSubtreeTheRectAtStart) {
  Screen(2400, 1080, 1920, 1080);
  engine::Object* rig = E().CreateObject("Rig");
  auto* top = rig->AddComponent<Camera>();
  engine::Object* hidden = E().CreateObject("Hidden", &rig->GetTransform());
  auto* inner = hidden->AddComponent<Camera>();
  // Switched off before the fit is added, since a search that passes over inactive objects would
  // miss this camera.
  hidden->SetActive(false);
  rig->AddComponent<CameraFit>();
  StepFrames(1);
  EXPECT_NEAR(top->rect.x, 0.1f, 1e-4f);
  EXPECT_NEAR(inner->rect.width, 0.8f, 1e-4f);
}

TEST_F(CameraFitTest, ATallScreenShowsTheFittedViewBetweenBands) {
  Screen(108, 234, 72, 128);  // the proportions of 1080 x 2340 with a 720 x 1280 design
  engine::Object* rig = E().CreateObject("Rig");
  // A red clear colour tells the view from the bands, whose red channel is 0.
  rig->AddComponent<Camera>()->backgroundColor = {1, 0, 0, 1};
  rig->AddComponent<CameraFit>();
  StepFrames(1);
  const engine::Image screen = engine::DrawScreen(E(), {});
  ASSERT_EQ(screen.Height(), 234);
  // 108 / 0.5625 = 192 rows of view, 21 rows of band above and below.
  for (int row : {0, 19}) EXPECT_EQ(screen.GetPixel(54, row).r, 0) << row;
  // The view covers rows 21 to 212. The rows tested stay two away from each edge, so rounding at
  // the border cannot decide the result.
  for (int row : {23, 117, 210}) EXPECT_EQ(screen.GetPixel(54, row).r, 1) << row;
  for (int row : {214, 233}) EXPECT_EQ(screen.GetPixel(54, row).r, 0) << row;
  EXPECT_EQ(screen.GetPixel(0, 117).r, 1);  // the full width
  EXPECT_EQ(screen.GetPixel(107, 117).r, 1);
}

// A design size of 0 x 0 has no aspect to fit to, so the camera must keep its full-screen
// rectangle.
TEST_F(CameraFitTest, WithoutADesignResolutionNothingChanges) {
  Screen(2400, 1080, 0, 0);
  engine::Object* rig = E().CreateObject("Rig");
  auto* camera = rig->AddComponent<Camera>();
  rig->AddComponent<CameraFit>();
  StepFrames(1);
  EXPECT_EQ(camera->rect, (Rect{0, 0, 1, 1}));
}

TEST_F(CameraFitTest, TheStageCameraIsMadeOnceAndTheCreationHookRuns) {
  Screen(1080, 2340);
  int made = 0;
  // The hook runs inside the first StageCamera call, so the component it adds is in place when the
  // next frame starts it.
  ui::SetStageCameraCreated([&](engine::Object& stage) {
    ++made;
    stage.AddComponent<CameraFit>();
  });
  engine::Object* stage = ui::StageCamera(E());
  EXPECT_EQ(ui::StageCamera(E()), stage);
  // The hook refers to the local `made` and is held outside this test, so it has to be cleared
  // before the test returns.
  ui::SetStageCameraCreated(nullptr);
  StepFrames(1);
  EXPECT_EQ(made, 1);
  auto* camera = stage->GetComponent<Camera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(camera->orthographic);
  EXPECT_NEAR(camera->rect.height, 0.8205f, 1e-3f);
}

// MainScene builds the rig that SetCamaraFov adjusts: a root with the children "CameraGO" and
// "CameraMap" and one camera below the first. The child names matter, as a root without them is
// only warned about. The starting position (1, 5, 2) makes it visible that the height is replaced
// while x and z stay.
class FovAdjustTest : public setpiecestest::SetpiecesTest {
 protected:
  CameraFOVAdjust* MainScene(float fov) {
    engine::Object* root = E().CreateObject("CameraRoot");
    go_ = E().CreateObject("CameraGO", &root->GetTransform());
    map_ = E().CreateObject("CameraMap", &root->GetTransform());
    go_->GetTransform().SetLocalPosition({1, 5, 2});
    camera_ = E().CreateObject("Main", &go_->GetTransform())->AddComponent<Camera>();
    camera_->fieldOfView = fov;
    auto* adjust = root->AddComponent<CameraFOVAdjust>();
    adjust->mainCamera = {camera_};
    adjust->IsMainScene = true;
    return adjust;
  }
  engine::Object* go_ = nullptr;
  engine::Object* map_ = nullptr;
  Camera* camera_ = nullptr;
};

TEST_F(FovAdjustTest, AtTheReferenceAspectNothingWidensAndTheRigsTakeTheBaseHeight) {
  // 1080 x 1920 is an aspect of 0.5625, at which the widening factor is 1.
  Screen(1080, 1920);
  MainScene(30)->SetCamaraFov();
  EXPECT_FLOAT_EQ(camera_->fieldOfView, 30);
  EXPECT_FLOAT_EQ(go_->GetTransform().LocalPosition().y, 17.9f);
  EXPECT_FLOAT_EQ(map_->GetTransform().LocalPosition().y, 17.9f);
  EXPECT_FLOAT_EQ(go_->GetTransform().LocalPosition().x, 1);  // x and z kept
}

TEST_F(FovAdjustTest, ATallScreenWidensAndEachCallWidensAgain) {
  Screen(1080, 2340);
  CameraFOVAdjust* adjust = MainScene(30);
  adjust->SetCamaraFov();
  // The factor is 2340 / 1920 = 1.21875, how much taller this screen is than one of the reference
  // aspect at the same width.
  EXPECT_NEAR(camera_->fieldOfView, 30 * 1.21875f, 1e-3f);
  EXPECT_FLOAT_EQ(go_->GetTransform().LocalPosition().y, 20.64f);
  EXPECT_FLOAT_EQ(map_->GetTransform().LocalPosition().y, 17.3f);
  // The factor applies to the camera's current value, not to a remembered one: 30 becomes 36.56
  // and then 44.56. A caller that repeats the call on an unchanged screen widens the view again.
  adjust->SetCamaraFov();
  EXPECT_NEAR(camera_->fieldOfView, 30 * 1.21875f * 1.21875f, 1e-3f);
}

TEST_F(FovAdjustTest, WideScreensKeepTheFieldOfViewAndOrthographicSizesScale) {
  Screen(2400, 1080);
  CameraFOVAdjust* adjust = MainScene(30);
  auto* flat = E().CreateObject("Flat")->AddComponent<Camera>();
  flat->orthographic = true;
  flat->orthographicSize = 5;
  // The aspect is fixed by hand to 0.45, that of 1080 x 2400, and stays so for both halves. On the
  // wide screen the size must still remain 5.
  flat->SetAspect(0.45f);
  adjust->mainCamera.push_back(flat);
  adjust->SetCamaraFov();
  EXPECT_FLOAT_EQ(camera_->fieldOfView, 30);
  EXPECT_FLOAT_EQ(flat->orthographicSize, 5);  // r = c on a wide screen

  Screen(1080, 2400);
  // Replaces the list, so the perspective camera is left out of the second call.
  adjust->mainCamera = {flat};
  adjust->SetCamaraFov();
  // 0.5625 * 5 / 0.45 = 6.25: the size grows so that the visible width stays what it was at the
  // reference aspect.
  EXPECT_NEAR(flat->orthographicSize, 0.5625f * 5 / 0.45f, 1e-4f);
}

TEST_F(FovAdjustTest, AMissingCameraOrRigIsAWarningNotACrash) {
  Screen(1080, 2340);
  testsupport::LogRecorder log;
  engine::Object* root = E().CreateObject("Bare");
  auto* camera = root->AddComponent<Camera>();
  camera->fieldOfView = 40;
  auto* adjust = root->AddComponent<CameraFOVAdjust>();
  // The empty entry comes first to show that it is skipped with a warning and the camera behind it
  // is still widened, from 40 to 48.75.
  adjust->mainCamera = {nullptr, camera};
  adjust->IsMainScene = true;
  adjust->SetCamaraFov();
  EXPECT_NEAR(camera->fieldOfView, 40 * 1.21875f, 1e-3f);
  EXPECT_EQ(log.Of(engine::LogType::Warning).size(), 3u);  // the missing camera, no CameraGO, no CameraMap
}

// The camera list of a template: each item the camera on the object it names,
// empty where it names nothing or an object without a camera; a value that is
// no list is a warning and the list already there stays.
TEST_F(FovAdjustTest, TheCameraListComesFromReferencesAndABadOneKeepsTheList) {
  auto parsed = engine::Template::Parse(R"({"name": "Rig", "components": [{"class": "CameraFOVAdjust", "fields": {
    "mainCamera": [{"ref": "Rig/Near"}, {"ref": "/Rig/Far"}, {"ref": "Rig/Plain"}, {"ref": "Rig/Nowhere"}, null,
                   {"ref": "Outside/Lens"}]}}],
    "children": [{"name": "Near", "components": [{"class": "Camera"}]}, {"name": "Plain"},
                 {"name": "Far", "components": [{"class": "Camera"}]}]})");
  ASSERT_TRUE(parsed);
  // Made before Instantiate, because "Outside/Lens" names an object of the scene and not of the
  // template, and it must exist when the references are resolved.
  engine::Object* outside = E().CreateObject("Outside");
  auto* lens = E().CreateObject("Lens", &outside->GetTransform())->AddComponent<Camera>();
  testsupport::LogRecorder log;
  engine::Object* rig = E().Instantiate(*parsed);
  auto* adjust = rig->GetComponent<CameraFOVAdjust>();
  ASSERT_NE(adjust, nullptr);
  auto cameraOf = [&](const char* child) { return rig->GetTransform().Find(child)->GetObject().GetComponent<Camera>(); };
  // Six items in, six slots out, in the same order: "Plain" has no camera, "Nowhere" does not
  // exist and null names nothing, so those three are empty and the lens stays last.
  const std::vector<engine::Handle<Camera>> expected{cameraOf("Near"), cameraOf("Far"), nullptr, nullptr, nullptr, lens};
  EXPECT_EQ(adjust->mainCamera, expected);
  EXPECT_TRUE(log.Of(engine::LogType::Warning).empty());  // an empty slot of a list is no mistake

  // Applied to a component that already holds a list. The value is a single reference and not a
  // list, so the six entries must survive untouched.
  adjust->ApplyFields(nlohmann::json::parse(R"({"mainCamera": {"ref": "Rig/Near"}})"));
  EXPECT_EQ(adjust->mainCamera, expected);
  EXPECT_TRUE(log.Has("CameraFOVAdjust on 'Rig': field \"mainCamera\" is not a list; its default is kept",
                      engine::LogType::Warning));
}

// Puts a camera 10 up and 10 back from the origin, tilted down by 45 degrees so that it looks
// straight at it. The window covers only the left half of the 1000 x 800 screen. The closing
// Pointer call moves the pointer onto the window and runs a frame, which switches camera control
// on before a test body begins.
class CameraControllerTest : public setpiecestest::SetpiecesTest {
 protected:
  CameraControllerTest() {
    Screen(1000, 800);
    window_ = E().CreateObject("Window")->AddComponent<engine::EventTrigger>();
    window_->rect = {0, 0, 500, 800};
    engine::Object* cameraObject = E().CreateObject("Cam");
    cameraObject->GetTransform().SetPosition({0, 10, -10});
    cameraObject->GetTransform().SetEulerAngles({45, 0, 0});
    camera_ = cameraObject->AddComponent<Camera>();
    controller_ = cameraObject->AddComponent<CameraController>();
    controller_->m_Camera = camera_;
    controller_->WindowEventTrigger = &window_->GetObject();
    Pointer(100, 100);
  }
  // Each call is one frame at the new position, so the tests below count frames by counting these
  // calls.
  void Pointer(float x, float y) {
    E().GetInput().SetMousePosition({x, y, 0});
    E().Step();
  }
  engine::Input& In() { return E().GetInput(); }
  Vector3 CameraAt() { return camera_->GetTransform().Position(); }

  engine::EventTrigger* window_ = nullptr;
  Camera* camera_ = nullptr;
  CameraController* controller_ = nullptr;
};

TEST_F(CameraControllerTest, TheWheelZoomsOnlyInsideTheOpenRangeAndOnlyOverTheWindow) {
  struct Case {
    // One unit of the wheel changes the field of view by 10. The limits 13 and 65 are compared
    // with the value before the change and the result is not clamped: 14 still goes to 4 and 60 to
    // 70, while 13 and 65 themselves no longer move.
    float fov, axis, expected;
  } cases[] = {{60, 1, 50}, {60, -1, 70}, {13, 1, 13}, {65, -1, 65}, {14, 1, 4}};
  for (const Case& c : cases) {
    camera_->fieldOfView = c.fov;
    In().Scroll(c.axis);
    E().Step();
    EXPECT_FLOAT_EQ(camera_->fieldOfView, c.expected) << c.fov << " " << c.axis;
  }
  // x = 700 lies beyond the window's right edge at 500.
  Pointer(700, 100);  // leaves the window: control off
  EXPECT_FALSE(controller_->p_IsCameraControll);
  camera_->fieldOfView = 60;
  In().Scroll(1);
  E().Step();
  EXPECT_FLOAT_EQ(camera_->fieldOfView, 60);
}

TEST_F(CameraControllerTest, APrimaryDragPansLevelWithTheGroundFromItsSecondFrame) {
  ASSERT_TRUE(controller_->p_IsCameraControll);
  In().PressButton(0);
  Pointer(100, 100);  // first held frame only records
  EXPECT_TRUE(engine::Near(CameraAt(), {0, 10, -10}));
  // The camera moves against the drag by 0.1 per pixel: 20 in x gives -2 and 10 in y gives -1
  // along z. Its height stays 10 although it is tilted, so the motion follows the ground and not
  // the view direction.
  Pointer(120, 110);  // dx 20, dy 10
  EXPECT_TRUE(engine::Near(CameraAt(), {-2, 10, -11}, 1e-3f));
  In().ReleaseButton(0);
  Pointer(130, 110);
  // Releasing the button resets the recorded position, so the 10 pixels moved since then do not
  // pan and the next drag starts afresh.
  EXPECT_EQ(controller_->mouseFirstPos, Vector3::Zero());
  EXPECT_TRUE(engine::Near(CameraAt(), {-2, 10, -11}, 1e-3f));
}

TEST_F(CameraControllerTest, ASecondaryDragOrbitsAboutThePointAtTheScreenCentre) {
  engine::Object* ground = E().CreateObject("Ground");
  // The box is 1 high and centred at -0.5, so its top face lies at y = 0, exactly where the
  // camera's line of sight meets the origin.
  ground->GetTransform().SetPosition({0, -0.5f, 0});
  ground->AddComponent<engine::BoxCollider>()->size = {100, 1, 100};
  In().PressButton(1);
  Pointer(100, 100);
  // That is 0.08 degrees per pixel.
  Pointer(200, 100);  // dx 100: 8 degrees of yaw about the centre point (0, 0, 0)
  const Vector3 at = CameraAt();
  EXPECT_NEAR(at.y, 10, 1e-3f);
  // Turning about the origin keeps the camera's height and its horizontal distance of 10, and only
  // the yaw changes. A turn in place would keep the position too, but a different centre would
  // alter this distance.
  EXPECT_NEAR(std::hypot(at.x, at.z), std::hypot(0.0f, 10.0f), 1e-3f);
  EXPECT_NEAR(camera_->GetTransform().EulerAngles().y, 8, 1e-2f);
  EXPECT_NEAR(camera_->GetTransform().EulerAngles().x, 45, 1e-2f);
}

}  // namespace
