/*
 * Runs the toolkit on an engine's frame loop. The fixture writes a package under the engine's
 * package folder, sets a 720 by 1280 screen, then hooks the toolkit to the engine and gives it a
 * content source. The tests load packages through that source and step frames to move a transition
 * along.
 */
#include "ui/engine_link.h"

#include <gtest/gtest.h>

#include "platform/engine/engine_fixture.h"

namespace ui {
namespace {

// The splash's path through a real frame loop: the package comes from the
// engine's package folder, and frames play the transition to its end.
class UiEngineTest : public enginetest::EngineTest {
 protected:
  UiEngineTest() {
    root_.Write("package/Assets/ResSource/VELL/HealthTips/HealthTips.json", R"({
      "name": "健康游戏公告",
      "components": {"HealthTips": {"width": 1080, "height": 1920,
        "children": [{"type": "text", "name": "txtHealthTips"}],
        "transitions": [{"name": "ani_health_tips", "duration": 1.5}]}}})");
    E().GetDevice().Screen().width = 720;
    E().GetDevice().Screen().height = 1280;
    hook_ = DriveWithEngine(E(), toolkit);
    toolkit.SetPackageSource(EngineContentSource(E()));
    toolkit.SetContentScaleFactor(1080, 1920);
  }
  // This body runs before toolkit is destroyed and while the base fixture's engine still exists,
  // so the hook goes while both ends are alive.
  ~UiEngineTest() override { E().RemoveFrameHook(hook_); }

  Toolkit toolkit;

 private:
  engine::HookId hook_ = 0;
};

TEST_F(UiEngineTest, FramesPlayTheNoticeTransitionToItsEndInRealTime) {
  ASSERT_NE(toolkit.AddPackage("Assets/ResSource/VELL/HealthTips/HealthTips"), nullptr);
  Window window(toolkit);
  window.SetContentPane(toolkit.Create<Component>("健康游戏公告", "HealthTips"));
  window.SetPivot(0.5f, 0.5f, true);
  window.MakeFullScreen();
  window.Center();
  window.ContentPane()->GetChild<TextField>("txtHealthTips")->SetText("健康游戏忠告");
  window.Show();
  bool done = false;
  window.ContentPane()->GetTransition("ani_health_tips")->Play([&] { done = true; });

  E().GetTime().SetTimeScale(0);  // the toolkit runs on real time
  // The transition lasts 1.5 s, so 60 frames must fall short of it and 100 must reach it: a frame
  // has to last from 15 ms to just under 25 ms.
  StepFrames(60);
  EXPECT_FALSE(done);
  StepFrames(40);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(toolkit.ContentScaleFactor(), 720.0f / 1080);
  EXPECT_FLOAT_EQ(window.Width(), 1080);
  // The pivot acts as anchor, so X is the window's middle: 1080 / 2.
  EXPECT_FLOAT_EQ(window.X(), 540);
}

TEST_F(UiEngineTest, APackageOutsideThePackageFolderIsNotRead) {
  root_.Write("secret.json", R"({"name": "secret"})");
  EXPECT_EQ(toolkit.AddPackage("../secret"), nullptr);
}

}  // namespace
}  // namespace ui
