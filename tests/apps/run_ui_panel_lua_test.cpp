// A UI panel added by a script of a running client (`tarnwell run`'s
// start-up): it loads its package through the counted catalogue, is drawn on
// the screen at its place, and gives its package back when destroyed.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/image.h"
#include "support/shipped_runtime.h"
#include "ui/toolkit.h"
#include "ui/ui_raster.h"

namespace {

using testsupport::ShippedRuntime;

TEST(RunUiPanelLua, AScriptsPanelIsCountedDrawnAndGivenBack) {
  ShippedRuntime client;
  client.WriteScript("Main.lua.txt", R"lua(
function Main()
  hud = Object.Create("Hud")
  panel = hud:AddComponent("UIPanel")
  panel:SetSource("DemoScreen", "Profile")
  panel:SetPosition(100, 200)
  panel.SortingOrder = 3
  local content = panel:GetContent()
  report = tostring(content ~= nil and content.Width) .. "," .. ExUIPackage.GetRefCount("DemoScreen") .. "," ..
           tostring(panel.PackageLoaded) .. "," .. content:GetChild("txtLevel").Text
end
function Close()
  hud:Destroy()
end
)lua");
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  client.Frames(1);
  EXPECT_EQ(client.Global<std::string>("report").value_or(""), "600,1,true,Level 12");

  const ui::Toolkit& kit = ui::Toolkit::Default();
  engine::Engine& engine = client.Engine();
  engine::Image screen(engine.GetDevice().Screen().width, engine.GetDevice().Screen().height);
  screen.Fill(engine::Color::Black());
  ui::DrawUi(engine, kit, screen);
  const float scale = kit.ContentScaleFactor();
  const auto at = [&](float x, float y) {
    return screen.GetPixel(static_cast<int>(std::lround(x * scale)), static_cast<int>(std::lround(y * scale)));
  };
  const engine::Color background{0x28 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1};
  const auto near = [](engine::Color a, engine::Color b) {
    return std::fabs(a.r - b.r) < 0.03f && std::fabs(a.g - b.g) < 0.03f && std::fabs(a.b - b.b) < 0.03f;
  };
  EXPECT_TRUE(near(at(100 + 590, 200 + 390), background));                                   // the panel's own corner
  EXPECT_TRUE(near(at(100 + 310, 200 + 188), {40 / 255.0f, 200 / 255.0f, 90 / 255.0f, 1}));  // its gem sprite
  EXPECT_TRUE(near(at(95, 195), engine::Color::Black()));                                    // nothing outside it

  ASSERT_TRUE(client.Scripts()->DoString<bool>("Close() return true").value_or(false));
  client.Frames(1);
  EXPECT_EQ(client.Scripts()->DoString<int>("return ExUIPackage.GetRefCount('DemoScreen')").value_or(-2), 0);
}

}  // namespace
