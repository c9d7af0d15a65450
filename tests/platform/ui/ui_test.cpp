/*
 * These tests drive the UI toolkit and its tweens through their public calls, with no files or
 * display of their own. The fixture feeds the toolkit JSON packages from a map of texts and
 * gathers logged errors, so a test registers a text, loads it with AddPackage, builds objects from
 * it and checks both the objects and the error count. Time moves only when a test calls Update,
 * which makes transitions, timers and tweens repeatable to the frame. The tween tests at the end
 * need no toolkit: each steps a manager of its own, with scaled and real time passed separately.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/log.h"
#include "ui/go_wrapper.h"
#include "ui/toolkit.h"
#include "ui/tweens.h"

namespace ui {
namespace {

// Several tests rely on these numbers. The element "hp" gives a value of 30 while its design "Bar"
// gives the maximum of 50, so one bar shows both sources. The transition lasts 2 s although its
// only item ends at 1 s, which separates the end of the animation from the end callback. "icon"
// points into the other package, so that one must be loaded before Splash is built.
constexpr const char* kSplashPackage = R"({
  "id": "hx01", "name": "健康游戏公告",
  "components": {
    "Splash": {
      "width": 1080, "height": 1920,
      "children": [
        {"type": "loader", "name": "bg", "url": "ui://健康游戏公告/bg", "width": 1080, "height": 1920},
        {"type": "text", "name": "txtHealthTips", "x": 90, "y": 800, "width": 900, "height": 300, "text": "?"},
        {"type": "progress", "name": "hp", "src": "Bar", "value": 30},
        {"type": "list", "name": "rows", "defaultItem": "ui://健康游戏公告/Row", "numItems": 3},
        {"type": "component", "name": "icon", "url": "ui://公共ICON/Icon"},
        {"type": "loader3d", "name": "stage", "width": 300, "height": 200}
      ],
      "controllers": [{"name": "Ctrl_Type", "pages": ["a", "b", "c"], "selected": 1}],
      "transitions": [{"name": "ani_health_tips", "duration": 2,
        "items": [{"target": "txtHealthTips", "property": "alpha", "from": 0, "to": 1,
                   "time": 0, "duration": 1, "ease": "Linear"}]}]
    },
    "Bar": {"extends": "progress", "width": 200, "height": 20, "max": 50,
            "children": [{"type": "image", "name": "bar"}]},
    "Row": {"width": 100, "height": 10, "children": [{"type": "text", "name": "title"}]}
  }
})";

constexpr const char* kIconPackage = R"({"id": "ic01", "name": "公共ICON",
  "components": {"Icon": {"width": 64, "height": 64}}})";

// A toolkit reading packages from texts in memory, and the error lines logged.
class UiTest : public ::testing::Test {
 protected:
  // The listener captures this, so it must be removed before the fixture's members go; the
  // destructor body does that, as it runs ahead of member destruction.
  UiTest() {
    engine::Log::SetConsoleOutput(false);
    listener_ = engine::Log::AddMainThreadListener([this](const engine::LogLine& line) {
      if (line.type == engine::LogType::Error) errors.push_back(line.message);
    });
    // Keys carry the ".json" ending while the tests call AddPackage without it, so the toolkit
    // adds the ending before it asks the source.
    files["Assets/VELL/HealthTips/HealthTips.json"] = kSplashPackage;
    files["Assets/VELL/Icon/Icon.json"] = kIconPackage;
    // The map is read at each request, so a test can add or replace a text right up to its
    // AddPackage call. A name not in the map yields nullopt, which stands for a file that does not
    // exist.
    toolkit.SetPackageSource([this](std::string_view name) -> std::optional<std::string> {
      auto it = files.find(std::string(name));
      if (it == files.end()) return std::nullopt;
      return it->second;
    });
  }
  ~UiTest() override { engine::Log::RemoveListener(listener_); }

  // The checks here are EXPECT because the fatal ASSERT forms only compile in functions returning
  // void. Callers that depend on the result check it for null themselves.
  std::unique_ptr<Component> Splash() {
    EXPECT_NE(toolkit.AddPackage("Assets/VELL/Icon/Icon"), nullptr);
    EXPECT_NE(toolkit.AddPackage("Assets/VELL/HealthTips/HealthTips"), nullptr);
    return toolkit.Create<Component>("健康游戏公告", "Splash");
  }

  // Members are destroyed in reverse order, so the toolkit goes before the files its package
  // source reads and before the errors list. Keep it declared after both.
  std::map<std::string, std::string> files;
  std::vector<std::string> errors;
  Toolkit toolkit;

 private:
  engine::LogListenerId listener_;
};

TEST_F(UiTest, PackageFromJsonBuildsNamedChildrenOfTheirKinds) {
  auto splash = Splash();
  ASSERT_NE(splash, nullptr);
  // The size comes from the design's own width.
  EXPECT_FLOAT_EQ(splash->Width(), 1080);

  auto* text = splash->GetChild<TextField>("txtHealthTips");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), "?");
  EXPECT_FLOAT_EQ(text->Y(), 800);
  EXPECT_EQ(text->Parent(), splash.get());

  auto* loader = splash->GetChild<Loader>("bg");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->Url(), "ui://健康游戏公告/bg");

  auto* bar = splash->GetChild<ProgressBar>("hp");
  ASSERT_NE(bar, nullptr);
  EXPECT_FLOAT_EQ(bar->Max(), 50);    // from its design
  EXPECT_FLOAT_EQ(bar->Value(), 30);  // set by the element
  EXPECT_FLOAT_EQ(bar->Width(), 200);
  EXPECT_NE(bar->GetChild("bar"), nullptr);

  auto* rows = splash->GetChild<List>("rows");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->NumItems(), 3);
  // The path descends by name: the list, then a row found under its design's name "Row", then the
  // row's text. It resolves only if the list really built its default items.
  EXPECT_NE(splash->GetChildByPath("rows.Row.title"), nullptr);

  auto* icon = splash->GetChild<Component>("icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_FLOAT_EQ(icon->Width(), 64);  // from the other package

  // A 3D loader shows its content through a wrapper of its own, fitted in.
  auto* stage = splash->GetChild<Loader3D>("stage");
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->NativeObject(), &stage->Wrapper());
  // The content is given as 100 x 100 in a 300 x 200 loader. The ratios are 3 and 2, and the
  // smaller one wins so that the content fits whole: scale 2.
  stage->SetWrapTarget(nullptr, false, 100, 100);
  EXPECT_FLOAT_EQ(stage->Wrapper().ScaleX(), 2);
  // Resizing alone must refit the content, with no second SetWrapTarget: 600 / 100 gives 6.
  stage->SetSize(600, 600);
  EXPECT_FLOAT_EQ(stage->Wrapper().ScaleY(), 6);

  Controller* ctrl = splash->GetController("Ctrl_Type");
  ASSERT_NE(ctrl, nullptr);
  // Page indices count from zero, so "selected": 1 is the second page, "b".
  EXPECT_EQ(ctrl->SelectedPage(), "b");
  EXPECT_TRUE(errors.empty());
}

TEST_F(UiTest, PackagesAreFoundByNameIdAndPathAndAddedOnce) {
  Package* first = toolkit.AddPackage("Assets/VELL/HealthTips/HealthTips");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Id(), "hx01");
  // Adding the same path again hands back the package already held, so callers may compare
  // pointers or add it repeatedly without making a copy.
  EXPECT_EQ(toolkit.AddPackage("Assets/VELL/HealthTips/HealthTips"), first);
  EXPECT_EQ(toolkit.GetPackageByName("健康游戏公告"), first);
  EXPECT_EQ(toolkit.GetPackageById("hx01"), first);
  EXPECT_TRUE(first->HasItem("Splash"));
  // Removal by name must clear the id lookup too. The second removal then finds nothing and
  // reports false.
  EXPECT_TRUE(toolkit.RemovePackage("健康游戏公告"));
  EXPECT_EQ(toolkit.GetPackageById("hx01"), nullptr);
  EXPECT_FALSE(toolkit.RemovePackage("健康游戏公告"));
}

TEST_F(UiTest, BadPackagesAreRefusedWithAnError) {
  // Each case pairs a label, which also forms the file name, with the package text. A null text
  // leaves the file out of the map, so that case exercises the failed read.
  const std::pair<const char*, const char*> cases[] = {
      {"missing", nullptr},
      {"not json", "{"},
      {"no name", R"({"components": {}})"},
      {"unknown element", R"({"name": "p", "components": {"A": {"children": [{"type": "slider"}]}}})"},
      {"unknown ease", R"({"name": "p", "components": {"A": {"transitions": [{"name": "t",
          "items": [{"property": "alpha", "from": 0, "to": 1, "ease": "Wobble"}]}]}}})"},
      {"wrong type", R"({"name": "p", "components": {"A": {"width": "wide"}}})"},
  };
  for (const auto& [label, text] : cases) {
    errors.clear();
    if (text) files[std::string("Assets/bad/") + label + ".json"] = text;
    EXPECT_EQ(toolkit.AddPackage(std::string("Assets/bad/") + label), nullptr) << label;
    // Exactly one error is wanted: none would hide the refusal, and more would mean that loading
    // went on after the first fault.
    EXPECT_EQ(errors.size(), 1u) << label;
  }
  // A refused package must leave nothing registered, not even a partly read one.
  EXPECT_TRUE(toolkit.Packages().empty());
}

TEST_F(UiTest, UnknownItemsAndBrokenReferencesAreLoggedNotFatal) {
  // The reference to "Nowhere" does not stop the package from loading, because references are
  // looked up when an object is built. That is why the error for it appears only at Create.
  files["Assets/p.json"] = R"({"name": "p", "components": {
      "A": {"children": [{"type": "component", "name": "gone", "src": "Nowhere"}]}}})";
  ASSERT_NE(toolkit.AddPackage("Assets/p"), nullptr);
  EXPECT_EQ(toolkit.CreateObject("p", "Missing"), nullptr);
  EXPECT_EQ(toolkit.CreateObjectFromUrl("nonsense"), nullptr);
  auto a = toolkit.Create<Component>("p", "A");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->GetChild<Component>("gone"), nullptr);  // an empty stand-in in its place
  // One error each for the missing item, the malformed address and the broken reference.
  EXPECT_EQ(errors.size(), 3u);
}

// Numbers a hostile package may hold: each refuses the package with one
// error that names the package, the item and the member.
TEST_F(UiTest, NumbersOutOfRangeRefuseThePackageNamingItemAndMember) {
  // Each case names the member the error must mention. 100000000 fits a 32-bit int, so it is
  // refused by a limit on the count and not by the conversion; 3.7e9 fits no 32-bit signed int at
  // all. 1e300 and -1e39 are valid doubles but exceed the float range of about 3.4e38.
  const std::pair<const char*, const char*> cases[] = {
      {"numItems", R"({"type": "list", "name": "rows", "numItems": 100000000})"},
      {"numItems", R"({"type": "list", "name": "rows", "numItems": 37e8})"},
      {"numItems", R"({"type": "list", "name": "rows", "numItems": 3700000000})"},
      {"numItems", R"({"type": "list", "name": "rows", "numItems": -1})"},
      {"numItems", R"({"type": "list", "name": "rows", "numItems": 2.5})"},
      {"x", R"({"type": "image", "name": "far", "x": 1e300})"},
      {"scale", R"({"type": "image", "name": "huge", "scale": [1, -1e39]})"},
  };
  for (const auto& [member, child] : cases) {
    errors.clear();
    // The same path is reused for every case. This works because a refused package is not kept, so
    // the next AddPackage reads the new text.
    files["Assets/hostile.json"] =
        std::string(R"({"name": "hostile", "components": {"Panel": {"children": [)") + child + "]}}}";
    EXPECT_EQ(toolkit.AddPackage("Assets/hostile"), nullptr) << child;
    ASSERT_EQ(errors.size(), 1u) << child;
    EXPECT_NE(errors[0].find("Assets/hostile.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("item Panel"), std::string::npos) << errors[0];
    // Searching with the quotes included keeps a short member such as x from matching a letter
    // inside some other word.
    EXPECT_NE(errors[0].find(std::string("\"") + member + "\""), std::string::npos) << errors[0];
  }
  // These members sit on the component itself rather than on a child, so the text goes in as the
  // whole of "Panel". 1e10 and 1e12 are too large for a 32-bit int, and 1e40 for a float.
  const std::pair<const char*, const char*> items[] = {
      {"selected", R"({"controllers": [{"name": "c", "pages": ["a"], "selected": 1e10}]})"},
      {"ease",
       R"({"transitions": [{"name": "t", "items": [{"property": "alpha", "from": 0, "to": 1, "ease": 1e12}]}]})"},
      {"duration", R"({"transitions": [{"name": "t", "duration": 1e40}]})"},
  };
  for (const auto& [member, item] : items) {
    errors.clear();
    files["Assets/hostile.json"] = std::string(R"({"name": "hostile", "components": {"Panel": )") + item + "}}";
    EXPECT_EQ(toolkit.AddPackage("Assets/hostile"), nullptr) << item;
    ASSERT_EQ(errors.size(), 1u) << item;
    EXPECT_NE(errors[0].find("item Panel"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(std::string("\"") + member + "\""), std::string::npos) << errors[0];
  }
}

// Designs that would never finish building, or exhaust memory doing so: the
// build is refused as a whole with one error naming the package and item.
TEST_F(UiTest, DesignsThatWouldNeverEndAreRefusedWhole) {
  // Four levels of fifty: 6 250 000 objects from a few hundred bytes.
  std::string fanOut = R"({"name": "fan", "components": {)";
  // The levels A to D each hold fifty children of the next letter, so the last level alone has 50
  // x 50 x 50 x 50 objects. Every level ends in a comma, which the empty component "E" closes off
  // to keep the JSON valid.
  for (char level = 'A'; level < 'E'; ++level) {
    fanOut += std::string("\"") + level + "\": {\"children\": [";
    for (int i = 0; i < 50; ++i) {
      // The cast matters: level + 1 is an int, and only a char can be appended to the string as a
      // letter.
      fanOut += std::string(i ? "," : "") + R"({"type": "component", "name": "c", "src": ")" + char(level + 1) + "\"}";
    }
    fanOut += "]},";
  }
  fanOut += R"("E": {}}})";
  // The cycles take different routes: a component that is its own child, a list whose rows are the
  // list itself, a list inside the component it repeats, and a pair of packages that refer to each
  // other.
  const std::tuple<const char*, std::string, const char*> cases[] = {
      {"fan", fanOut, "more than 50000 objects"},
      {"self", R"({"name": "self", "components": {
          "A": {"children": [{"type": "component", "name": "again", "src": "A"}]}}})",
       "contains itself"},
      {"list", R"({"name": "list", "components": {
          "A": {"extends": "list", "defaultItem": "ui://list/A", "numItems": 3}}})",
       "contains itself"},
      {"rows", R"({"name": "rows", "components": {
          "A": {"children": [{"type": "list", "name": "l", "defaultItem": "ui://rows/A", "numItems": 2}]}}})",
       "contains itself"},
      {"ping", R"({"name": "ping", "components": {
          "A": {"children": [{"type": "component", "name": "b", "url": "ui://pong/B"}]}}})",
       "contains itself"},
  };
  // pong is loaded while ping, which it refers to, is still absent. Loading must accept that,
  // since the cycle can only be seen when both are present at build time.
  files["Assets/pong.json"] = R"({"name": "pong", "components": {
      "B": {"children": [{"type": "component", "name": "a", "url": "ui://ping/A"}]}}})";
  ASSERT_NE(toolkit.AddPackage("Assets/pong"), nullptr);
  for (const auto& [name, text, reason] : cases) {
    files[std::string("Assets/") + name + ".json"] = text;
    ASSERT_NE(toolkit.AddPackage(std::string("Assets/") + name), nullptr) << name;
    // Errors are cleared after loading, so the count below covers the build alone.
    errors.clear();
    EXPECT_EQ(toolkit.CreateObject(name, "A"), nullptr) << name;
    ASSERT_EQ(errors.size(), 1u) << name;
    // The error names the item that was asked for. For ping this is its own A, even though the
    // loop runs through pong.
    EXPECT_NE(errors[0].find(std::string("UI package ") + name + ": item A"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(reason), std::string::npos) << errors[0];
  }
}

TEST_F(UiTest, LargeDesignsWithinTheLimitsStillBuild) {
  // Each row makes four objects: the row, its title, its cell and the cell's dot. With 10000 rows
  // that is about 40000, under the limit of 50000, while two builds counted together would pass
  // it.
  files["Assets/big.json"] = R"({"name": "big", "components": {
      "Table": {"children": [{"type": "list", "name": "rows", "defaultItem": "ui://big/Row", "numItems": 10000}]},
      "Row": {"children": [{"type": "text", "name": "title"}, {"type": "component", "name": "cell", "src": "Cell"}]},
      "Cell": {"children": [{"type": "image", "name": "dot"}]}}})";
  ASSERT_NE(toolkit.AddPackage("Assets/big"), nullptr);
  auto table = toolkit.Create<Component>("big", "Table");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetChild<List>("rows")->NumItems(), 10000);
  EXPECT_TRUE(errors.empty());
  // The limit is per build: the next build starts its own count.
  EXPECT_NE(toolkit.Create<Component>("big", "Table"), nullptr);
}

TEST_F(UiTest, TransitionPlaysByTimeAndEndsWithItsCallback) {
  auto splash = Splash();
  Transition* transition = splash->GetTransition("ani_health_tips");
  ASSERT_NE(transition, nullptr);
  auto* text = splash->GetChild<TextField>("txtHealthTips");
  int ended = 0;
  // Play applies the starting values at once, so the alpha of 0 is seen before any Update. The
  // clock then reads 0.5, 1.5 and 2.1 s: half faded, fully faded, ended.
  transition->Play([&] { ++ended; });
  EXPECT_TRUE(transition->Playing());
  EXPECT_FLOAT_EQ(text->Alpha(), 0);
  toolkit.Update(0.5f);
  EXPECT_FLOAT_EQ(text->Alpha(), 0.5f);
  toolkit.Update(1.0f);
  EXPECT_FLOAT_EQ(text->Alpha(), 1);
  EXPECT_EQ(ended, 0);  // the transition lasts 2 s, beyond its item
  toolkit.Update(0.6f);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(transition->Playing());
  // A finished transition must not run its callback again however much time passes.
  toolkit.Update(5);
  EXPECT_EQ(ended, 1);
}

TEST_F(UiTest, StoppingATransitionRunsItsCallbackOnlyWhenAsked) {
  auto splash = Splash();
  Transition* transition = splash->GetTransition("ani_health_tips");
  int ended = 0;
  transition->Play([&] { ++ended; });
  // The first argument moves the items to their end values, here alpha 1, and the second decides
  // whether the callback runs. Each is tried without the other.
  transition->Stop(true, false);
  EXPECT_EQ(ended, 0);
  EXPECT_FLOAT_EQ(splash->GetChild("txtHealthTips")->Alpha(), 1);
  transition->Play([&] { ++ended; });
  transition->Stop(false, true);
  EXPECT_EQ(ended, 1);
}

TEST_F(UiTest, ATransitionEndCallbackMayDestroyItsComponent) {
  auto splash = Splash();
  // The callback destroys the component, and the transition with it, while Update is still
  // running. Code that ends a transition must therefore touch none of its state after making this
  // call. The single step of 3 s passes the whole 2 s duration.
  splash->GetTransition("ani_health_tips")->Play([&] { splash.reset(); });
  toolkit.Update(3);
  EXPECT_EQ(splash, nullptr);
  EXPECT_EQ(toolkit.GetTimers().Count(), 0u);
}

TEST_F(UiTest, DestroyingAPlayingTransitionStopsItsTimer) {
  auto splash = Splash();
  splash->GetTransition("ani_health_tips")->Play();
  // A playing transition holds one timer in the toolkit, which has to go when the component does.
  // Otherwise the Update below would call into a destroyed object.
  EXPECT_EQ(toolkit.GetTimers().Count(), 1u);
  splash.reset();
  EXPECT_EQ(toolkit.GetTimers().Count(), 0u);
  toolkit.Update(1);
}

TEST_F(UiTest, TimersFireOnTheirIntervalTheirRepeatCountOfTimes) {
  Timers& timers = toolkit.GetTimers();
  int thrice = 0, forever = 0, everyUpdate = 0;
  // A repeat count of 0 means without limit, and an interval of 0 means once per update. The
  // limited timer removes itself after its third call, so its id no longer exists.
  const Timers::Id limited = timers.Add(1.0f, 3, [&] { ++thrice; });
  const Timers::Id unlimited = timers.Add(1.0f, 0, [&] { ++forever; });
  timers.Add(0, 0, [&] { ++everyUpdate; });
  // 0.25 has an exact binary form, so twenty steps add up to exactly 5 s and no call is lost to
  // rounding.
  for (int i = 0; i < 20; ++i) toolkit.Update(0.25f);  // 5 s
  EXPECT_EQ(thrice, 3);
  EXPECT_EQ(forever, 5);
  EXPECT_EQ(everyUpdate, 20);
  EXPECT_FALSE(timers.Exists(limited));
  EXPECT_TRUE(timers.Exists(unlimited));
  timers.Remove(unlimited);
  toolkit.Update(1);
  EXPECT_EQ(forever, 5);
}

TEST_F(UiTest, ALongUpdateFiresATimerOnceAndKeepsItsPhase) {
  int calls = 0;
  toolkit.GetTimers().Add(1.0f, 0, [&] { ++calls; });
  // Three whole intervals go by in this step but only one call is made; the missed ones are
  // dropped. The remaining 0.5 s is kept, so another 0.5 s completes the next interval.
  toolkit.Update(3.5f);
  EXPECT_EQ(calls, 1);
  toolkit.Update(0.5f);
  EXPECT_EQ(calls, 2);
}

TEST_F(UiTest, ATimerMayRemoveItselfAndAddOthersFromItsCallback) {
  Timers& timers = toolkit.GetTimers();
  int added = 0;
  // The id is declared first because the callback captures it by reference. It is read only when
  // the callback runs, by which time Add has returned and filled it in.
  Timers::Id self = 0;
  self = timers.Add(0, 0, [&] {
    timers.Remove(self);
    timers.Add(0, 1, [&] { ++added; });
  });
  toolkit.Update(0.1f);
  EXPECT_FALSE(timers.Exists(self));
  EXPECT_EQ(added, 0);  // starts with the next update
  toolkit.Update(0.1f);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(timers.Count(), 0u);
}

// One screen and match mode, with the expected scale factor and root size. The root is measured in
// design units, so its size is the screen size divided by the factor.
struct ScaleCase {
  float screenW, screenH;
  ScreenMatchMode mode;
  float factor, rootW, rootH;
};

class UiContentScale : public UiTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(UiContentScale, FitsTheDesignResolutionToTheScreen) {
  const ScaleCase& c = GetParam();
  toolkit.SetScreenSize(c.screenW, c.screenH);
  toolkit.SetContentScaleFactor(1080, 1920, c.mode);
  EXPECT_FLOAT_EQ(toolkit.ContentScaleFactor(), c.factor);
  EXPECT_FLOAT_EQ(toolkit.GetRoot().Width(), c.rootW);
  EXPECT_FLOAT_EQ(toolkit.GetRoot().Height(), c.rootH);
}

// MatchWidthOrHeight takes the smaller of the two ratios: 1440 x 1920 gives 1.33 and 1, so the
// factor is 1 and the root widens to 1440. The last two cases use one screen to set the modes
// apart: by height 1920 / 1920 is 1, by width 2160 / 1080 is 2, which leaves a root of 1080 x 960.
INSTANTIATE_TEST_SUITE_P(, UiContentScale,
                         ::testing::Values(ScaleCase{1080, 1920, ScreenMatchMode::MatchWidthOrHeight, 1, 1080, 1920},
                                           ScaleCase{540, 960, ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1080, 1920},
                                           ScaleCase{1440, 1920, ScreenMatchMode::MatchWidthOrHeight, 1, 1440, 1920},
                                           ScaleCase{1080, 2400, ScreenMatchMode::MatchWidthOrHeight, 1, 1080, 2400},
                                           ScaleCase{2160, 1920, ScreenMatchMode::MatchHeight, 1, 2160, 1920},
                                           ScaleCase{2160, 1920, ScreenMatchMode::MatchWidth, 2, 1080, 960}));

TEST_F(UiTest, AFullScreenCentredWindowShowsItsContent) {
  toolkit.SetScreenSize(1440, 1920);
  toolkit.SetContentScaleFactor(1080, 1920);
  Window window(toolkit);
  window.SetContentPane(Splash());
  // With the last argument true the pivot is also the anchor, so X gives the position of the
  // window's middle. Centred on a root 1440 wide, X is 720 and the left edge is 720 - 0.5 x 1440 =
  // 0.
  window.SetPivot(0.5f, 0.5f, true);
  window.MakeFullScreen();
  window.Center();
  window.Show();
  EXPECT_TRUE(window.IsShowing());
  // The content was designed 1080 wide, so this shows that it follows the window's size.
  EXPECT_FLOAT_EQ(window.ContentPane()->Width(), 1440);
  EXPECT_FLOAT_EQ(window.X(), 720);
  EXPECT_FLOAT_EQ(window.Left(), 0);
  EXPECT_EQ(toolkit.GetRoot().TopWindow(), &window);
  window.Hide();
  EXPECT_FALSE(window.IsShowing());
}

TEST_F(UiTest, ADestroyedWindowDropsOffTheRoot) {
  auto window = std::make_unique<Window>(toolkit);
  window->Show();
  // The window is destroyed while shown, without Hide. It must take itself off the root, which
  // would otherwise keep a dangling pointer.
  window.reset();
  EXPECT_TRUE(toolkit.GetRoot().ShownWindows().empty());
  EXPECT_EQ(toolkit.GetRoot().TopWindow(), nullptr);
}

TEST_F(UiTest, ControllersIgnorePagesTheyDoNotHave) {
  Controller ctrl("c", {"x", "y"});
  int changes = 0;
  ctrl.OnChanged([&](Controller&) { ++changes; });
  // Index 5 and page "z" do not exist and leave the selection alone, without a callback. Only the
  // move to "y" counts as a change.
  ctrl.SetSelectedIndex(5);
  ctrl.SetSelectedPage("z");
  ctrl.SetSelectedPage("y");
  ctrl.SetSelectedIndex(1);  // already selected
  EXPECT_EQ(ctrl.SelectedIndex(), 1);
  EXPECT_EQ(changes, 1);
  // With no pages there is nothing to select, which is reported as -1.
  EXPECT_EQ(Controller("none", {}).SelectedIndex(), -1);
}

// A loader class of the caller's, made for every loader the toolkit builds.
class RecordingLoader : public Loader {
 public:
  // Static because the toolkit makes the loaders through the factory, so the test has no instance
  // to ask beforehand. The list outlives a test and must be cleared before use.
  static inline std::vector<std::string> loaded;

 protected:
  // Called for an address outside the packages. Reporting success at once, with nothing fetched,
  // is what makes HasExternalContent true later.
  void LoadExternal() override {
    loaded.push_back(Url());
    SetExternalContentLoaded(true);
  }
};

TEST_F(UiTest, TheLoaderFactoryMakesEveryLoaderAndFetchesOutsideAddresses) {
  // The factory has to be in place before Create, which is when the loaders are made.
  toolkit.SetLoaderFactory([] { return std::make_unique<RecordingLoader>(); });
  files["Assets/l.json"] = R"({"name": "l", "components": {"A": {"children": [
      {"type": "loader", "name": "pkg", "url": "ui://l/img"},
      {"type": "loader", "name": "web", "url": "https://example.invalid/a.png"}]}}})";
  RecordingLoader::loaded.clear();
  ASSERT_NE(toolkit.AddPackage("Assets/l"), nullptr);
  auto a = toolkit.Create<Component>("l", "A");
  EXPECT_NE(a->GetChild<RecordingLoader>("pkg"), nullptr);
  EXPECT_EQ(RecordingLoader::loaded, std::vector<std::string>{"https://example.invalid/a.png"});
  EXPECT_TRUE(a->GetChild<Loader>("web")->HasExternalContent());
}

TEST_F(UiTest, ObjectsAreKeptThroughHandlesThatNoticeDestruction) {
  auto splash = Splash();
  // A raw pointer would dangle after the reset below, whereas the handle turns false.
  engine::Handle<Object> text = splash->GetChild("txtHealthTips");
  EXPECT_TRUE(text);
  splash.reset();
  EXPECT_FALSE(text);
}

TEST_F(UiTest, AButtonFromAPackageKeepsItsTitleAndOnlyItsLatestClickHandler) {
  files["Assets/p.json"] = R"({"id": "p1", "name": "p", "components": {
      "Face": {"extends": "button", "width": 10, "height": 4, "children": [{"type": "graph", "name": "bg"}]},
      "Prompt": {"children": [{"type": "button", "name": "Btn_Sure", "src": "Face", "title": "OK"}]}}})";
  ASSERT_NE(toolkit.AddPackage("Assets/p"), nullptr);
  auto prompt = toolkit.Create<Component>("p", "Prompt");
  ASSERT_NE(prompt, nullptr);
  auto* button = prompt->GetChild<Button>("Btn_Sure");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Title(), "OK");
  EXPECT_NE(button->GetChild("bg"), nullptr);
  button->Click();  // no handler yet: nothing happens
  std::vector<std::string> clicks;
  button->OnClick([&] { clicks.push_back("first"); });
  // This replaces "first", which therefore never runs. The first click runs "second", which
  // installs "third" for the next click. The new handler is set while the old one is still
  // executing, so the button must not destroy the running one under it.
  button->OnClick([&] {
    clicks.push_back("second");
    button->OnClick([&] { clicks.push_back("third"); });  // a handler may replace itself
  });
  button->Click();
  button->Click();
  EXPECT_EQ(clicks, (std::vector<std::string>{"second", "third"}));
}

TEST_F(UiTest, WindowsLieBySortingOrderThenByWhenShownAndTheRootOwnsItsOtherChildren) {
  Window low(toolkit), high(toolkit), later(toolkit);
  high.SetSortingOrder(9999);
  high.Show();
  low.Show();
  later.Show();
  // The list runs from bottom to top, and its last entry is the top window. low and later share an
  // order and lie as they were shown, while high stays above them although it was shown first.
  EXPECT_EQ(toolkit.GetRoot().ShownWindows(), (std::vector<Window*>{&low, &later, &high}));
  later.SetSortingOrder(10000);  // a shown window moves to its new place
  EXPECT_EQ(toolkit.GetRoot().TopWindow(), &later);
  low.Show();  // shown again: the top of its own order only
  EXPECT_EQ(toolkit.GetRoot().ShownWindows(), (std::vector<Window*>{&low, &high, &later}));

  Root& root = toolkit.GetRoot();
  Object& loading = root.AddChild(std::make_unique<Component>());
  // Three windows are shown, yet the count is 1: windows are kept apart from the root's owned
  // children.
  EXPECT_EQ(root.NumChildren(), 1);
  EXPECT_EQ(root.GetChildAt(0), &loading);
  EXPECT_TRUE(root.RemoveChild(loading));
  EXPECT_FALSE(root.RemoveChild(low));  // a window is not one of them
  EXPECT_EQ(root.NumChildren(), 0);
}

}  // namespace
}  // namespace ui

// ---- the toolkit's tweens ----

namespace tweens_test {

// Steps a tween manager of its own: scaled time at `timeScale`, real time whole.
void Step(tween::Manager& tweens, int frames, float timeScale = 1) {
  // Each frame is a sixtieth of a second, so 15 frames are 0.25 s and 60 are one second. The first
  // argument is scaled time and the second real time.
  for (int i = 0; i < frames; ++i) tweens.Update(timeScale / 60, 1.0f / 60);
}

TEST(UiTweens, MoveFadeAndScaleRunWithEaseDelayAndRealTimeAndEndWithTheirCallback) {
  tween::Manager tweens;
  ui::Graph box;
  box.SetPosition(0, 100);
  box.SetAlpha(0);
  int completed = 0;
  // The move takes 30 frames of real time. After the 15 frames at scale 0 it is half way, at x 15
  // and y 50, while the fade and the scale have not begun.
  ui::TweenMove(box, {30, 0}, 0.5f, tweens)
      .SetEase(tween::Ease::Linear)
      .SetUpdate(tween::UpdateType::Unscaled)
      .OnComplete([&] { ++completed; });
  ui::TweenFade(box, 1, 0.5f, tweens).SetDelay(0.25f).SetEase(tween::Ease::InQuad);
  ui::TweenScale(box, {2, 2}, 0.5f, tweens);
  // At time scale 0 only the real-time move goes on.
  Step(tweens, 15, 0);
  EXPECT_NEAR(box.X(), 15, 0.5);
  EXPECT_NEAR(box.Y(), 50, 1);
  EXPECT_EQ(box.Alpha(), 0);
  EXPECT_EQ(box.ScaleX(), 1);
  // These frames count for all three tweens. The move ends, and the fade uses up exactly its delay
  // of 0.25 s.
  Step(tweens, 15);
  EXPECT_FLOAT_EQ(box.X(), 30);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(box.Alpha(), 0);  // still in its delay
  Step(tweens, 15);
  // The fade is 0.25 s into its 0.5 s, and InQuad squares the progress: 0.5 x 0.5 = 0.25. The
  // tolerances absorb the rounding of summed frame times.
  EXPECT_NEAR(box.Alpha(), 0.25, 0.02);  // half way, eased in
  EXPECT_FLOAT_EQ(box.ScaleY(), 2);
}

TEST(UiTweens, ANewTweenOfAChannelEndsTheOldOneAndKillingStopsWithoutCompleting) {
  tween::Manager tweens;
  ui::Graph box;
  bool firstDone = false, killedDone = false;
  tween::Tweener first = ui::TweenMove(box, {100, 0}, 1, tweens).OnComplete([&] { firstDone = true; });
  ui::TweenFade(box, 0, 2, tweens);
  Step(tweens, 30);
  // Position is one channel, so this move ends the earlier one without its callback. The fade uses
  // another channel and is untouched.
  ui::TweenMove(box, {0, 50}, 0.5f, tweens);
  EXPECT_FALSE(first.IsActive());
  EXPECT_TRUE(ui::IsTweening(box));  // the fade runs on
  Step(tweens, 30);
  EXPECT_FALSE(firstDone);
  EXPECT_FLOAT_EQ(box.Y(), 50);

  ui::TweenScale(box, {3, 3}, 1, tweens).OnComplete([&] { killedDone = true; });
  Step(tweens, 10);
  const float scale = box.ScaleX();
  // The second move finished after its 30 frames and is not counted. Passing false stops the
  // tweens where they are, so the scale keeps the value read just before.
  EXPECT_EQ(ui::KillTweens(box, false, tweens), 2);  // the scale and the rest of the fade
  Step(tweens, 60);
  EXPECT_FALSE(killedDone);
  EXPECT_EQ(box.ScaleX(), scale);
}

TEST(UiTweens, ATweenStopsQuietlyWhenItsObjectIsDestroyed) {
  tween::Manager tweens;
  auto box = std::make_unique<ui::Graph>();
  bool completed = false;
  tween::Tweener move = ui::TweenMove(*box, {10, 10}, 1, tweens).OnComplete([&] { completed = true; });
  Step(tweens, 5);
  // The tween is still running in the manager, which outlives the box. Later updates must notice
  // that the target is gone, drop the tween and skip its callback; the Tweener can still be asked
  // afterwards.
  box.reset();
  Step(tweens, 60);
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(completed);
}

}  // namespace tweens_test
