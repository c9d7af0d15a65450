// UI packages from the scripts of a running client (`tarnwell run`'s
// start-up): a screen's package comes with the packages it uses, counted,
// and leaves the UI toolkit at the unused-package check after the script
// lets go of it; the start-up chose the font; emoji tags become images.

#include <gtest/gtest.h>

#include <string>

#include "support/shipped_runtime.h"
#include "ui/toolkit.h"

namespace {

using testsupport::ShippedRuntime;

TEST(RunUiPackageLua, ScriptsLoadCountAndReleasePackagesThroughTheRunningClient) {
  ShippedRuntime client;
  client.WritePackageFile("Assets/ResSource/VELL/VellPackageData.json", R"({"target": [
    {"pkgId": "bg01", "pkgName": "背包", "publishName": "Bag", "relations": ["ic01"]},
    {"pkgId": "ic01", "pkgName": "公共ICON", "publishName": "Icon"}]})");
  client.WritePackageFile("Assets/ResSource/VELL/Bag/Bag.json",
                          R"({"id": "bg01", "name": "背包", "components": {"Main": {"width": 4, "height": 4}}})");
  client.WritePackageFile("Assets/ResSource/VELL/Icon/Icon.json",
                          R"({"id": "ic01", "name": "公共ICON", "components": {"Icon": {"width": 2, "height": 2}}})");
  client.WriteScript("Main.lua.txt", R"lua(
function Main()
  ExUIPackage.LoadPackage("背包")
  ExUIPackage.LoadPackage("背包")
  counts = ExUIPackage.GetRefCount("背包") .. "," .. ExUIPackage.GetRefCount("公共ICON")
  ExUIPackage.UnloadPackage("背包")
  ExUIPackage.UnloadPackage("背包")
  afterUnload = ExUIPackage.GetRefCount("公共ICON")
  url = ExUIPackage.CreateExtensionUrl("背包", "Main")
  rich = EmojiParser.New({smile = "ui://Emoji/smile"}):ParseEmoji("[smile] [ok]", 20, 20)
end
)lua");
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  client.Frames(1);
  EXPECT_EQ(client.Global<std::string>("counts").value_or(""), "2,2");
  EXPECT_EQ(client.Global<int>("afterUnload").value_or(-2), 0);
  EXPECT_EQ(client.Global<std::string>("url").value_or(""), "ui://背包/Main");
  EXPECT_EQ(client.Global<std::string>("rich").value_or(""),
            "<img src=\"ui://Emoji/smile\" width=\"20\" height=\"20\"/> [ok]");
  ui::Toolkit& kit = ui::Toolkit::Default();
  EXPECT_NE(kit.GetPackageByName("背包"), nullptr);  // unused, kept until the check
  EXPECT_EQ(kit.Fonts().Default(), "DejaVu Sans");   // chosen by the start-up from the demo's language table
  client.Frames(6 * 60);                             // the check runs every 5 s of the toolkit's (real) time
  EXPECT_EQ(kit.GetPackageByName("背包"), nullptr);
  EXPECT_EQ(kit.GetPackageByName("公共ICON"), nullptr);
}

}  // namespace
