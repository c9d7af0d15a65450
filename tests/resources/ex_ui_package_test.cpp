/*
 * Feeds ExUIPackage a small catalogue, a language-to-font table and five package descriptions,
 * then checks reference counts, timed and immediate unloading, font choice and logging.
 * ExUIPackage is used through static calls and the toolkit is the shared default one, so their
 * state outlives a test; the main fixture clears both before and after each test. Time advances by
 * calling the toolkit's Update directly instead of waiting. A second fixture leaves the catalogue
 * out, and the last test runs the emoji tag parser without a fixture.
 */
#include "resources/ex_ui_package.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/settings.h"
#include "resources/emoji_parser.h"
#include "resources_fixture.h"
#include "ui/markup.h"
#include "ui/toolkit.h"

namespace resources_test {
namespace {

using ResManager::ExUIPackage;

// A package description with one component, under the catalogue's folder.
std::pair<std::string, std::string> PackageFile(const std::string& publish, const std::string& id,
                                                const std::string& name) {
  // "Bag" gives the key VELL/Bag/Bag.json: the publish name is both folder and file name, while id
  // and name appear inside the JSON. They are joined in unescaped, so a quote or backslash in
  // either would break it.
  return {"VELL/" + publish + "/" + publish + ".json",
          R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "components": {"Main": {"width": 10, "height": 10}}})"};
}

// 背包 (A) uses 资源_背包 (B) and 公共ICON (C); B uses C as well. 商店 (D)
// uses C. "Again" repeats A's name with another id: the first entry wins.
const char* kCatalogue = R"({"target": [
  {"pkgId": "a001", "pkgName": "背包", "publishName": "Bag", "relations": ["b002", "c003"]},
  {"pkgId": "b002", "pkgName": "资源_背包", "publishName": "BagRes", "relations": ["c003"]},
  {"pkgId": "c003", "pkgName": "公共ICON", "publishName": "Icon"},
  {"pkgId": "d004", "pkgName": "商店", "publishName": "Shop", "relations": ["c003", "x999"]},
  {"pkgId": "e005", "pkgName": "背包", "publishName": "Again"}
]})";

std::map<std::string, std::string> Files() {
  // "fr" holds a number where a font name belongs and "de" has no entry; the font test uses both
  // to reach the English fallback.
  std::map<std::string, std::string> files = {
      {"VELL/VellPackageData.json", kCatalogue},
      {"Config/LanguageConfig.json", R"({"en": "DejaVu Sans", "hk": "Noto Sans CJK TC", "fr": 5})"},
  };
  // insert ignores a key that is already there. Bag and Again share a package name but differ in
  // publish name, so their paths differ and the map ends with seven files.
  for (const auto& file : {PackageFile("Bag", "a001", "背包"), PackageFile("BagRes", "b002", "资源_背包"),
                           PackageFile("Icon", "c003", "公共ICON"), PackageFile("Shop", "d004", "商店"),
                           PackageFile("Again", "e005", "背包")})
    files.insert(file);
  return files;
}

class ExUIPackageTest : public ResourcesTest {
 protected:
  ExUIPackageTest() : ResourcesTest(Files()) { Reset(); }
  // Runs before the base destructor, so the packages are dropped while the ResourcesTest part
  // still exists.
  ~ExUIPackageTest() override { Reset(); }
  static void Reset() {
    ExUIPackage::ClearAllData();
    Kit().RemoveAllPackages();
    Kit().Fonts().Clear();
  }
  static ui::Toolkit& Kit() { return ui::Toolkit::Default(); }
  // The toolkit's timers run on real time, in whole seconds here.
  static void RealSeconds(int seconds) {
    // One-second steps let a test stop just short of a five-second timer: RealSeconds(4) stays
    // before the check, one more second reaches it.
    for (int i = 0; i < seconds; ++i) Kit().Update(1.0f);
  }
  // Counts of A, B and C of the catalogue, in that order.
  static std::vector<int> Counts() {
    return {ExUIPackage::RefCount("背包"), ExUIPackage::RefCount("资源_背包"), ExUIPackage::RefCount("公共ICON")};
  }
  // Takes the package id, such as "a001", whereas RefCount takes the package name.
  static bool InToolkit(const char* id) { return Kit().GetPackageById(id) != nullptr; }
};

TEST_F(ExUIPackageTest, LoadingAddsTheClosureOnceInDependencyOrderAndCounts) {
  // Asked for by name, answered in ids. c003 is reached from a001 and again through b002, yet is
  // listed once.
  EXPECT_EQ(ExUIPackage::Closure("背包"), (std::vector<std::string>{"a001", "b002", "c003"}));
  ExUIPackage::LoadPackage("背包");
  EXPECT_EQ(Counts(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(ExUIPackage::LoadedCount(), 3u);
  for (const char* id : {"a001", "b002", "c003"}) EXPECT_TRUE(InToolkit(id)) << id;
  EXPECT_FALSE(InToolkit("e005"));  // the repeated name did not replace the first entry
  // A repeated load raises the count of the whole closure, not just of the named package, so each
  // load needs its own unload.
  ExUIPackage::LoadPackage("背包");
  EXPECT_EQ(Counts(), (std::vector<int>{2, 2, 2}));
  ExUIPackage::LoadPackage("商店");  // shares the icons; its unknown relation is skipped
  // Two loads of 背包 and one of 商店 make 3.
  EXPECT_EQ(ExUIPackage::RefCount("公共ICON"), 3);
  EXPECT_EQ(ExUIPackage::RefCount("商店"), 1);
  EXPECT_EQ(ExUIPackage::Closure("商店"), (std::vector<std::string>{"d004", "c003"}));
  ExUIPackage::LoadPackage("nowhere");
  EXPECT_EQ(ExUIPackage::LoadedCount(), 4u);
}

TEST_F(ExUIPackageTest, UnusedPackagesLeaveAtTheFiveSecondCheckAndTheCheckThenStops) {
  // Created before the first load, so that the complaint about the repeated entry, checked at the
  // end, is caught.
  const Problems problems;
  ExUIPackage::LoadPackage("背包");
  ExUIPackage::LoadPackage("背包");
  ExUIPackage::UnloadPackage("背包");
  EXPECT_EQ(Counts(), (std::vector<int>{1, 1, 1}));
  RealSeconds(5);
  EXPECT_EQ(ExUIPackage::LoadedCount(), 3u);  // all still counted on
  ExUIPackage::UnloadPackage("背包");
  EXPECT_EQ(Counts(), (std::vector<int>{0, 0, 0}));
  // The five seconds count from the last unload: nothing has left after four, and the fifth
  // removes the three packages together.
  RealSeconds(4);
  EXPECT_TRUE(InToolkit("a001"));  // unused, but not yet checked
  RealSeconds(1);
  EXPECT_EQ(ExUIPackage::LoadedCount(), 0u);
  for (const char* id : {"a001", "b002", "c003"}) EXPECT_FALSE(InToolkit(id)) << id;
  // A pass that removed something keeps the timer going; it takes a further pass with nothing to
  // remove to end it.
  EXPECT_TRUE(ExUIPackage::UnusedCheckRunning());
  RealSeconds(5);  // found nothing: stops
  EXPECT_FALSE(ExUIPackage::UnusedCheckRunning());
  // The repeated catalogue entry was named.
  EXPECT_TRUE(problems.Mention("package 背包 (e005) is listed again; the first entry is kept"));
}

TEST_F(ExUIPackageTest, ImmediateRemovalKeepsWhatAnotherPackageStillCountsOn) {
  ExUIPackage::LoadPackage("背包");
  ExUIPackage::LoadPackage("商店");
  // With true, removal happens inside the call and no timer starts. A and B drop to 0 and leave; C
  // drops from 2 to 1 and stays.
  ExUIPackage::UnloadPackage("背包", true);
  EXPECT_FALSE(InToolkit("a001"));
  EXPECT_FALSE(InToolkit("b002"));
  EXPECT_TRUE(InToolkit("c003"));  // the shop still shows its icons
  EXPECT_EQ(ExUIPackage::RefCount("公共ICON"), 1);
  EXPECT_FALSE(ExUIPackage::UnusedCheckRunning());
  ExUIPackage::LoadPackage("背包");  // counts resume from the held reference
  EXPECT_EQ(ExUIPackage::RefCount("公共ICON"), 2);
}

TEST_F(ExUIPackageTest, FontFollowsTheStoredLanguageWithEnglishAsFallback) {
  struct Case {
    const char* language;
    const char* font;
  } cases[] = {{"hk", "Noto Sans CJK TC"}, {"de", "DejaVu Sans"}, {"fr", "DejaVu Sans"}, {"", "DejaVu Sans"}};
  // The "hk" round comes first, so the following rounds also show that its font is replaced and
  // does not linger as the default.
  for (const Case& c : cases) {
    E().GetSettings().SetString("Language", c.language);
    ExUIPackage::ReloadVellFont();
    EXPECT_EQ(Kit().Fonts().Default(), c.font) << c.language;
    EXPECT_EQ(Kit().Fonts().Find("GeForce").value_or(""), c.font) << c.language;
  }
  ExUIPackage::InitVellKit();
  EXPECT_FLOAT_EQ(Kit().ModalLayerColor().a, 0.5f);
}

TEST_F(ExUIPackageTest, ReportsBadReferencesAndLoadedPackages) {
  ExUIPackage::LoadPackage("背包");
  {
    const Problems problems;
    ExUIPackage::LogErrorRef(kCatalogue);
    // 背包 -> 资源_背包 and anything -> 公共ICON are proper; the shop's unknown one is not.
    EXPECT_EQ(problems.Lines().size(), 1u);
    EXPECT_TRUE(problems.Mention("资源引用不当 = 背包 引用到：资源_背包") == false);
    // x999 has no catalogue entry to take a name from, so the message carries the raw id.
    EXPECT_TRUE(problems.Mention("资源引用不当 = 商店 引用到：x999"));
  }
  {
    const Problems problems;
    // b002 has no entry in the text passed here, yet the reference still counts as proper.
    ExUIPackage::LogErrorRef(R"({"target": [{"pkgName": "背包", "relations": ["b002"]}]})");
    EXPECT_TRUE(problems.Lines().empty());  // nothing improper: nothing logged
  }
  std::vector<std::string> infos;
  const auto id =
      engine::Log::AddMainThreadListener([&](const engine::LogLine& line) { infos.push_back(line.message); });
  ExUIPackage::LogLoadedPackage();
  // The listener holds infos by reference, so it has to be removed before that vector goes out of
  // scope.
  engine::Log::RemoveListener(id);
  EXPECT_NE(std::find(infos.begin(), infos.end(), "包 背包 正在被引用。个数 1"), infos.end());
  EXPECT_EQ(ExUIPackage::CreateExtensionUrl("背包", "i18n_title"), "ui://背包/i18n_title");
}

class ExUIPackageWithoutCatalogueTest : public ResourcesTest {};

TEST_F(ExUIPackageWithoutCatalogueTest, AMissingCatalogueIsSaidAndLoadsDoNothing) {
  // This fixture has no Reset, so records left by earlier tests are cleared here.
  ExUIPackage::ClearAllData();
  const Problems problems;
  ExUIPackage::LoadPackage("背包");
  // Unloading a package that never loaded must neither add an entry nor start the check.
  ExUIPackage::UnloadPackage("背包");
  EXPECT_EQ(ExUIPackage::LoadedCount(), 0u);
  EXPECT_TRUE(problems.Mention("VellPackageData == null"));
  EXPECT_FALSE(ExUIPackage::UnusedCheckRunning());
}

TEST(EmojiParser, TagsBecomeImagesSizedForOneParse) {
  const ResManager::EmojiParser parser({{"smile", "ui://Emoji/smile"}, {"cry", "ui://Emoji/cry"}});
  EXPECT_EQ(parser.ParseEmoji("hi [smile][b]x[/b][cry]"),
            "hi <img src=\"ui://Emoji/smile\"/><b>x</b><img src=\"ui://Emoji/cry\"/>");
  // The sizes apply to this call and travel through the shared markup parser's default image
  // width, which is why that field is checked next.
  EXPECT_EQ(parser.ParseEmoji("[smile]", 40, 30), "<img src=\"ui://Emoji/smile\" width=\"40\" height=\"30\"/>");
  EXPECT_EQ(ui::MarkupParser::Default().defaultImgWidth, 0);  // restored after the parse
  // An end tag, a tag with a value, an unclosed tag and a name outside the table come back as the
  // text they were.
  for (const char* text : {"[/smile]", "[smile=2]", "[smile", "[frown]"}) EXPECT_EQ(parser.ParseEmoji(text), text);
  // A new table replaces the old one: its tags stop being emoji.
  const ResManager::EmojiParser other(ResManager::EmojiParser::TagTable{{"wave", "ui://Emoji/wave"}});
  EXPECT_EQ(other.ParseEmoji("[smile][wave]"), "[smile]<img src=\"ui://Emoji/wave\"/>");
}

}  // namespace
}  // namespace resources_test
