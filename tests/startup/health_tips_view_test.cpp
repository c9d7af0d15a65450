/*
 * A health notice window is opened from a package file written by the fixture, in its splash form
 * or its timed form, and a counter shows when the follow-up action ran. The action must run in
 * every case: at once for the splash, at once when the package or transition is missing, and
 * otherwise when the transition ends. Tests write the package before calling StartHealth.
 */
#include "startup/health_tips_view.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/ui_link.h"
#include "startup_fixture.h"
#include "ui/toolkit.h"

namespace {

using Tarnwell::HealthTipsView;

class HealthTipsViewTest : public startup_test::StartupTest {
 protected:
  HealthTipsView& View() {
    if (view_ == nullptr) {
      // The toolkit is connected to this test's engine before the view is created, and both happen
      // once, on first use.
      Tarnwell::ConnectUiToolkit(E());
      view_ = E().CreateObject("StartUpViewGO")->AddComponent<HealthTipsView>();
    }
    return *view_;
  }
  ui::Toolkit& Toolkit() { return ui::Toolkit::Default(); }
  // The name has to equal the one in the fixture's package JSON; otherwise the lookup finds
  // nothing.
  bool PackageAdded() { return Toolkit().GetPackageByName("健康游戏公告") != nullptr; }

  HealthTipsView* view_ = nullptr;
  int done_ = 0;
};

TEST_F(HealthTipsViewTest, SplashShowsTheSplashComponentAndRunsTheActionAtOnce) {
  WriteHealthTipsPackage();
  View().StartHealth([this] { ++done_; }, true);
  EXPECT_EQ(done_, 1);
  ui::Window* window = View().OpenWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsShowing());
  EXPECT_EQ(window->ContentPane()->Width(), Toolkit().GetRoot().Width());
  EXPECT_EQ(window->Left(), 0);
  EXPECT_EQ(window->PivotX(), 0.5f);
  ASSERT_NE(View().TipsTransition(), nullptr);
  // The splash finds the transition but leaves it still, since its action does not wait for it.
  EXPECT_FALSE(View().TipsTransition()->Playing());
  // A second splash reuses the window.
  View().StartHealth([this] { ++done_; }, true);
  EXPECT_EQ(View().OpenWindow(), window);
  EXPECT_EQ(done_, 2);
}

TEST_F(HealthTipsViewTest, NoticeShowsTheAdviceAndRunsTheActionWhenItsTransitionEnds) {
  WriteHealthTipsPackage();
  View().StartHealthTips();
  View().StartHealth([this] { ++done_; }, false);
  ASSERT_NE(View().TipsText(), nullptr);
  EXPECT_EQ(View().TipsText()->Text(), std::string(HealthTipsView::NOTICE_TEXT));
  // Four line breaks make five lines of advice.
  EXPECT_EQ(std::count(HealthTipsView::NOTICE_TEXT.begin(), HealthTipsView::NOTICE_TEXT.end(), '\n'), 4);
  ASSERT_NE(View().TipsTransition(), nullptr);
  EXPECT_TRUE(View().TipsTransition()->Playing());
  EXPECT_EQ(done_, 0);
  StepFrames(60);  // one second of frames; the transition lasts half of it
  EXPECT_EQ(done_, 1);
}

TEST_F(HealthTipsViewTest, NoticeWithoutTransitionRunsTheActionAtOnce) {
  // With no transition there is no end to wait for, so the action runs before StartHealth returns,
  // and the window stays up.
  WriteHealthTipsPackage(/*withTransition=*/false);
  View().StartHealth([this] { ++done_; }, false);
  EXPECT_EQ(done_, 1);
  EXPECT_TRUE(View().OpenWindow()->IsShowing());
}

TEST_F(HealthTipsViewTest, AMissingPackageShowsNothingButTheStartUpGoesOn) {
  View().StartHealth([this] { ++done_; }, true);
  EXPECT_EQ(done_, 1);
  // No package was written, so there is no window, yet the action above ran once.
  EXPECT_EQ(View().OpenWindow(), nullptr);
}

TEST_F(HealthTipsViewTest, DestroyingTheViewClosesItsWindowAndRemovesThePackage) {
  WriteHealthTipsPackage();
  View().StartHealth([] {}, true);
  ASSERT_TRUE(PackageAdded());
  // Shows that a window was really open, so that the empty result after the destruction means
  // something.
  EXPECT_NE(Toolkit().GetRoot().TopWindow(), nullptr);
  View().Destroy();
  StepFrames(1);
  EXPECT_FALSE(PackageAdded());
  EXPECT_EQ(Toolkit().GetRoot().TopWindow(), nullptr);
}

}  // namespace
