// The update screen's own rules: when it skips the update, and how its
// download progress and milestones are worked out.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "net/url_manager.h"
#include "startup/download_view.h"
#include "startup/level_manager.h"
#include "startup_fixture.h"

namespace {

class DownloadViewTest : public startup_test::StartupTest {};

TEST_F(DownloadViewTest, TheConfiguredVersionThatSkipsTheUpdateStartsTheScriptsAtOnce) {
  WriteScript("Main.lua.txt", R"lua(
    flags = ""
    GlobalFunc = {GoToLoginUI = function() shown = true end,
                  UpdateFlag = function(flag) flags = flags .. tostring(flag) end}
  )lua");
  WritePackageFile("gameconfig.json", R"({"gameUrl": "http://127.0.0.1:1", "version": "brindle"})");
  Lua();
  AppFacade::Instance().AddManager<Tarnwell::UrlManager>("Url");
  auto* view = E().CreateObject("UpdateView")->AddComponent<Tarnwell::DownloadView>();
  StepFrames(2);
  lua::State& lua = Lua();
  EXPECT_TRUE(lua.GetGlobal<bool>("shown").value_or(false));
  EXPECT_EQ(lua.GetGlobal<std::string>("flags").value_or(""), "false");
  EXPECT_EQ(view->Screen(), nullptr);  // no screen, no request
  EXPECT_EQ(view->CurrentPhase(), Tarnwell::DownloadView::Phase::Idle);
}

TEST_F(DownloadViewTest, ProgressIsWholePercentsAndEachMilestoneIsReportedOnceHighestFirst) {
  EXPECT_EQ(Tarnwell::DownloadView::DownloadPercent(0, 0), 100);  // nothing to fetch is done
  EXPECT_EQ(Tarnwell::DownloadView::DownloadPercent(1, 3), 33);
  EXPECT_EQ(Tarnwell::DownloadView::DownloadPercent(5, 4), 100);
  auto* view = E().CreateObject("UpdateView")->AddComponent<Tarnwell::DownloadView>();
  EXPECT_EQ(view->ReachedMilestones(15), std::vector<int>{});
  EXPECT_EQ(view->ReachedMilestones(100), (std::vector<int>{100, 80, 60, 40, 20}));
  EXPECT_EQ(view->ReachedMilestones(100), std::vector<int>{});
}

TEST_F(DownloadViewTest, TheLoadingBarTempoStaysFiniteForNoTime) {
  auto* levels = Host().AddComponent<Tarnwell::LevelManager>();
  levels->SetToProgress(50, 2, 3);
  EXPECT_FLOAT_EQ(levels->m_tempo, 0.025f);
  EXPECT_EQ(levels->m_step, 3);
  levels->SetToProgress(50, 0, 1);
  EXPECT_TRUE(std::isfinite(levels->m_tempo));
  EXPECT_EQ(Tarnwell::LevelManager::ScenePath(2), "Assets/Scenes/ScBattle.scene");
  EXPECT_EQ(Tarnwell::LevelManager::ScenePath(5), "");
}

}  // namespace
