/*
 * Draws UI objects into an in-memory image and checks single pixels, or counts pixels of a colour
 * where the exact shape of glyphs is not known. UiRasterTest builds components from JSON packages
 * held in memory and draws one object at a time. PanelTest attaches panels to engine objects and
 * draws the whole UI through the engine, and NativeDisplayTest draws scene content inside
 * placeholder objects. Pictures are filled with black before drawing, so a black probe means that
 * nothing was drawn there. Expected positions are design units times the content scale, with y
 * growing downwards.
 */
#include "ui/ui_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/transform.h"
#include "platform/engine/engine_fixture.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "engine/transform.h"
#include "ui/go_wrapper.h"
#include "ui/markup.h"
#include "ui/native_image.h"
#include "ui/panel.h"
#include "ui/rich_text.h"
#include "ui/toolkit.h"

namespace ui {
namespace {

using engine::Color;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kTrack{0.15f, 0.15f, 0.15f, 1};  // a bar's own look
constexpr Color kBarFill{0.2f, 0.8f, 0.3f, 1};

// Compares the four channels separately, alpha included. The default tolerance of 0.02 is about 5
// steps of 255, enough for the rounding of 8-bit colours.
bool Near(Color a, Color b, float tolerance = 0.02f) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
         std::fabs(a.a - b.a) <= tolerance;
}

std::string Describe(Color c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}

// A 4x2 atlas: the left half red, the right half blue.
std::string AtlasPng() {
  engine::Image atlas(4, 2);
  for (int y = 0; y < 2; ++y) {
    // The colours are opaque, so their stored values are the same with or without premultiplied
    // alpha.
    for (int x = 0; x < 4; ++x) atlas.Data()[y * 4 + x] = x < 2 ? 0xffff0000u : 0xff0000ffu;
  }
  return atlas.EncodePng();
}

// Packages served from memory, by asset name.
class UiRasterTest : public ::testing::Test {
 protected:
  UiRasterTest() {
    // The source reads the map on each request, so files added after construction are found. A
    // name that is not there gives nullopt, not empty text.
    toolkit.SetPackageSource([this](std::string_view name) -> std::optional<std::string> {
      const auto found = files.find(std::string(name));
      if (found == files.end()) return std::nullopt;
      return found->second;
    });
  }

  Package* Add(const std::string& json, bool withAtlas = true) {
    files["pkg.json"] = json;
    if (withAtlas) files["pkg_atlas0.png"] = AtlasPng();
    return toolkit.AddPackage("pkg");
  }

  engine::Image Draw(const std::string& item, int width = 200, int height = 100, float scale = 1) {
    std::unique_ptr<Object> built = toolkit.CreateObject("p", item);
    engine::Image picture(width, height);
    picture.Fill(kBlack);
    // An object that could not be built leaves the picture black, so a probe for a colour then
    // fails instead of the test crashing.
    if (built) DrawObject(toolkit, *built, picture, 0, 0, scale);
    return picture;
  }

  // Declared before the toolkit, and so destroyed after it, because the toolkit's package source
  // reads this map.
  std::map<std::string, std::string> files;
  Toolkit toolkit;
};

struct Probe {
  int x, y;
  Color expected;
};

void ExpectPixels(const engine::Image& picture, const std::vector<Probe>& probes) {
  // A wrong pixel does not stop the loop, so one run reports the full pattern of mismatches.
  for (const Probe& p : probes) {
    EXPECT_TRUE(Near(picture.GetPixel(p.x, p.y), p.expected))
        << "at " << p.x << ", " << p.y << ": " << Describe(picture.GetPixel(p.x, p.y)) << " instead of "
        << Describe(p.expected);
  }
}

// Counts matching pixels in columns x0 to x1 - 1 and rows y0 to y1 - 1. The wider default
// tolerance also accepts glyph pixels that are slightly blended with the background.
int CountPixels(const engine::Image& picture, int x0, int y0, int x1, int y1, Color color, float tolerance = 0.1f) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) count += Near(picture.GetPixel(x, y), color, tolerance) ? 1 : 0;
  return count;
}

// The "blue" sprite takes the right half of the 4 x 2 atlas and "whole" takes all of it, so a
// wrong source rectangle shows up as a wrong colour.
constexpr const char* kScreen = R"({"name": "p",
  "atlases": ["atlas0"],
  "sprites": {"blue": {"atlas": "atlas0", "rect": [2, 0, 2, 2]},
              "whole": {"atlas": "atlas0", "rect": [0, 0, 4, 2]}},
  "components": {
    "Screen": {"width": 200, "height": 100, "children": [
      {"type": "graph", "name": "box", "x": 10, "y": 10, "width": 30, "height": 20, "color": "#ff0000"},
      {"type": "image", "name": "icon", "src": "blue", "x": 50, "y": 10, "width": 20, "height": 20},
      {"type": "loader", "name": "art", "url": "ui://p/whole", "x": 100, "y": 10, "width": 40, "height": 20},
      {"type": "progress", "name": "hp", "x": 0, "y": 60, "width": 100, "height": 10, "value": 25},
      {"type": "component", "name": "group", "src": "Group", "x": 150, "y": 50, "alpha": 0.5},
      {"type": "graph", "name": "hidden", "x": 0, "y": 80, "width": 20, "height": 20, "color": "#00ff00",
       "visible": false}]},
    "Group": {"width": 40, "height": 40, "children": [
      {"type": "graph", "name": "fill", "width": 40, "height": 40, "color": "#00ff00"}]}}})";

TEST_F(UiRasterTest, ObjectsAppearAtTheirPlacesAndSizes) {
  ASSERT_NE(Add(kScreen), nullptr);
  const engine::Image picture = Draw("Screen");
  // Most probes lie a pixel or two inside or outside an edge: the graph covers x 10 to 40, so 38
  // is red and 41 black. The atlas is stretched over 100 to 140 and turns blue at 120. The bar is
  // 100 wide at value 25, so it is filled up to x = 25. Green at alpha 0.5 over black gives 0.5.
  ExpectPixels(picture, {
                            {11, 11, kRed},
                            {38, 28, kRed},
                            {9, 11, kBlack},
                            {41, 20, kBlack},  // graph
                            {51, 11, kBlue},
                            {68, 28, kBlue},
                            {71, 20, kBlack},  // sprite
                            {102, 15, kRed},
                            {138, 15, kBlue},  // atlas over a loader
                            {5, 65, kBarFill},
                            {23, 65, kBarFill},
                            {27, 65, kTrack},            // bar at 25 %
                            {160, 60, {0, 0.5f, 0, 1}},  // alpha halves
                            {5, 85, kBlack},             // invisible
                        });
}

TEST_F(UiRasterTest, TheContentScaleAndAFrameWithPivotScaleAndRotationMoveWhatIsDrawn) {
  // The scale applies along the object's own axes before the turn: 40 x 20 becomes 40 x 10, and
  // the quarter turn makes it 10 x 40. With the pivot as anchor, (50, 50) is its centre, so it
  // covers x 45 to 55 and y 30 to 70.
  ASSERT_NE(Add(R"({"name": "p", "components": {"Turned": {"width": 100, "height": 100, "children": [
      {"type": "graph", "name": "g", "x": 50, "y": 50, "width": 40, "height": 20, "color": "#ff0000",
       "pivot": [0.5, 0.5], "pivotAsAnchor": true, "rotation": 90, "scale": [1, 0.5]}]}}})",
                false),
            nullptr);
  // Turned a quarter about its centre (50, 50) and halved across: 10 wide, 40 tall.
  ExpectPixels(Draw("Turned"), {{50, 33, kRed}, {50, 67, kRed}, {50, 75, kBlack}, {43, 50, kBlack}, {57, 50, kBlack}});
  // Twice the design size: everything at twice its place.
  ExpectPixels(Draw("Turned", 200, 200, 2), {{100, 66, kRed}, {100, 138, kRed}, {100, 150, kBlack}, {86, 100, kBlack}});
}

TEST_F(UiRasterTest, SpritesWithoutPixelsAndOutsideImagesShowAPlaceholder) {
  // Three ways to have no picture: a sprite rectangle reaching to x = 10 in an atlas 4 wide, an
  // outside address with no image to show, and a sprite name the package does not declare. Each
  // must still fill its place.
  ASSERT_NE(Add(R"({"name": "p", "atlases": ["atlas0"],
    "sprites": {"past": {"atlas": "atlas0", "rect": [2, 0, 8, 2]}},
    "components": {"S": {"width": 100, "height": 40, "children": [
      {"type": "image", "name": "missing", "src": "past", "width": 30, "height": 30},
      {"type": "loader", "name": "web", "url": "http://127.0.0.1:1/x.png", "x": 40, "width": 30, "height": 30},
      {"type": "image", "name": "none", "src": "nosuch", "x": 80, "width": 20, "height": 20}]}}})"),
            nullptr);
  const Color grey{0.75f, 0.75f, 0.75f, 1};
  ExpectPixels(Draw("S"), {{10, 3, grey}, {50, 3, grey}, {90, 3, grey}, {35, 15, kBlack}});
}

// A loader handed its outside image at once, as the application's loader
// reports one that has arrived.
class ArrivedLoader : public Loader {
 public:
  // Shares the record with the test instead of copying it, so disposing it there also affects what
  // this loader shows.
  explicit ArrivedLoader(std::shared_ptr<Texture> texture) : texture_(std::move(texture)) {}

 protected:
  void LoadExternal() override { OnExternalLoadSuccess(texture_); }

 private:
  std::shared_ptr<Texture> texture_;
};

TEST_F(UiRasterTest, ALoaderShowsTheRegionOfTheTextureItHolds) {
  auto pixels = std::make_shared<engine::Image>(3, 1);
  pixels->Data()[0] = 0xffffffffu;  // outside the region: never shown
  pixels->Data()[1] = 0xff00ff00u;
  pixels->Data()[2] = 0xffff0000u;
  // Two pixels starting at x = 1, so the white pixel at x = 0 lies outside.
  auto texture = std::make_shared<Texture>(pixels, TextureRegion{1, 0, 2, 1});
  ArrivedLoader loader(texture);
  // An outside address leads to LoadExternal, which hands over the texture straight away.
  loader.SetUrl("https://example.invalid/a.png");
  loader.SetPosition(10, 10);
  loader.SetSize(20, 10);
  engine::Image picture(40, 30);
  picture.Fill(kBlack);
  DrawObject(toolkit, loader, picture);
  // Each of the two pixels is stretched to 10 columns, green from 10 and red from 20. The probes
  // sit on the first and last column, where a white pixel taken in from outside the region would
  // show.
  ExpectPixels(picture, {{10, 15, kGreen}, {29, 15, kRed}, {5, 5, kBlack}});
  // Disposed under the loader: a placeholder, not freed pixels.
  texture->Dispose();
  picture.Fill(kBlack);
  DrawObject(toolkit, loader, picture);
  ExpectPixels(picture, {{20, 12, {0.75f, 0.75f, 0.75f, 1}}});
}

// "Plain" and "Marked" hold the same text and differ only in the markup switch. "Named", "Serif"
// and "Default" differ only in their font, so their pictures can be compared pixel for pixel.
constexpr const char* kTexts = R"({"name": "p", "components": {
  "Plain": {"width": 300, "height": 40, "children": [
    {"type": "text", "name": "t", "width": 300, "height": 40, "fontSize": 30, "color": "#0000ff",
     "text": "[color=#ff0000]MMMM[/color] MMMM"}]},
  "Marked": {"width": 300, "height": 40, "children": [
    {"type": "text", "name": "t", "width": 300, "height": 40, "fontSize": 30, "color": "#0000ff", "markup": true,
     "text": "[color=#ff0000]MMMM[/color] MMMM"}]},
  "Named": {"width": 300, "height": 40, "children": [
    {"type": "text", "name": "t", "width": 300, "height": 40, "fontSize": 30, "font": "Title", "color": "#ffffff",
     "text": "Agag"}]},
  "Serif": {"width": 300, "height": 40, "children": [
    {"type": "text", "name": "t", "width": 300, "height": 40, "fontSize": 30, "font": "DejaVu Serif",
     "color": "#ffffff", "text": "Agag"}]},
  "Default": {"width": 300, "height": 40, "children": [
    {"type": "text", "name": "t", "width": 300, "height": 40, "fontSize": 30, "color": "#ffffff", "text": "Agag"}]},
  "Broken": {"width": 300, "height": 40, "children": [
    {"type": "text", "name": "t", "width": 300, "height": 40, "fontSize": 30, "color": "#ffffff", "text": ""},
    {"type": "graph", "name": "after", "x": 250, "width": 50, "height": 40, "color": "#ff0000"}]},
  "Wrapped": {"width": 300, "height": 100, "children": [
    {"type": "text", "name": "t", "width": 100, "height": 100, "fontSize": 20, "color": "#00ff00",
     "text": "MMM MMM MMM"}]}}})";

TEST_F(UiRasterTest, MarkupColoursPartsOfATextOnlyWhereMarkupIsOn) {
  ASSERT_NE(Add(kTexts, false), nullptr);
  const engine::Image marked = Draw("Marked", 300, 40);
  // Thresholds stand in for exact counts because the number of fully coloured pixels depends on
  // the font and its smoothing.
  EXPECT_GT(CountPixels(marked, 0, 0, 110, 40, kRed), 50);  // the first word red
  EXPECT_EQ(CountPixels(marked, 0, 0, 110, 40, kBlue), 0);
  EXPECT_GT(CountPixels(marked, 120, 0, 300, 40, kBlue), 50);
  // Without markup the tags are text in the field's colour.
  const engine::Image plain = Draw("Plain", 300, 40);
  // Even a single red pixel would mean that the tag had been obeyed.
  EXPECT_EQ(CountPixels(plain, 0, 0, 300, 40, kRed), 0);
  EXPECT_GT(CountPixels(plain, 0, 0, 300, 40, kBlue), 100);
}

TEST_F(UiRasterTest, TextThatIsNotUtf8IsShownAndTheRestStillDrawn) {
  ASSERT_NE(Add(kTexts, false), nullptr);
  std::unique_ptr<Object> built = toolkit.CreateObject("p", "Broken");
  // The text is set here because JSON has to be valid UTF-8 and could not carry these bytes. The
  // component starts with an empty text field for this purpose.
  static_cast<Component&>(*built).GetChild<TextField>("t")->SetText("ok \xff\xc0\xaf bytes");
  engine::Image picture(300, 40);
  picture.Fill(kBlack);
  DrawObject(toolkit, *built, picture);
  // Counts only up to x = 240, clear of the red graph that starts at 250.
  EXPECT_GT(CountPixels(picture, 0, 0, 240, 40, engine::Color::White()), 30);
  ExpectPixels(picture, {{270, 20, kRed}});  // drawn after the text
}

TEST_F(UiRasterTest, TextTakesItsFontFromTheRegistryAndWrapsAtTheFieldsWidth) {
  ASSERT_NE(Add(kTexts, false), nullptr);
  // One name is mapped to the serif family, and the same family is made the default for text that
  // names no font.
  toolkit.Fonts().Register("Title", "DejaVu Serif");
  toolkit.Fonts().SetDefault("DejaVu Serif");
  const engine::Image serif = Draw("Serif", 300, 40);
  EXPECT_GT(CountPixels(serif, 0, 0, 300, 40, engine::Color::White()), 50);
  // The three pictures must be identical, since a registered name, a family name and the default
  // all lead to the same font.
  EXPECT_EQ(Draw("Named", 300, 40).Pixels(), serif.Pixels());
  EXPECT_EQ(Draw("Default", 300, 40).Pixels(), serif.Pixels());
  toolkit.Fonts().Clear();  // unknown names and no default: DejaVu Sans
  const engine::Image sans = Draw("Named", 300, 40);
  // Guards the comparisons above: if both fonts drew alike, equal pictures would prove nothing.
  EXPECT_NE(sans.Pixels(), serif.Pixels());
  EXPECT_EQ(Draw("Default", 300, 40).Pixels(), sans.Pixels());

  // Three words of which two fit 100 units: the third goes on a second line.
  const engine::Image wrapped = Draw("Wrapped", 300, 100);
  // Smaller glyphs have more blended edge pixels, so the tolerance is widened to 0.3. Rows 0 to 24
  // hold the first line and rows 25 to 49 the second.
  EXPECT_GT(CountPixels(wrapped, 0, 0, 100, 25, kGreen, 0.3f), 20);
  EXPECT_GT(CountPixels(wrapped, 0, 25, 100, 50, kGreen, 0.3f), 20);
  // Nothing may reach past the field's 100 units, although the picture goes on to 300.
  EXPECT_EQ(CountPixels(wrapped, 100, 0, 300, 100, kGreen, 0.3f), 0);
}

TEST_F(UiRasterTest, AlignmentPlacesEachLineInTheFieldsWidth) {
  ASSERT_NE(Add(R"({"name": "p", "components": {
    "left": {"children": [{"type": "text", "name": "t", "width": 300, "height": 40, "fontSize": 30,
      "color": "#ffffff", "text": "MM"}]},
    "center": {"children": [{"type": "text", "name": "t", "width": 300, "height": 40, "fontSize": 30,
      "color": "#ffffff", "align": "center", "text": "MM"}]},
    "right": {"children": [{"type": "text", "name": "t", "width": 300, "height": 40, "fontSize": 30,
      "color": "#ffffff", "align": "right", "text": "MM"}]}}})",
                false),
            nullptr);
  // The columns the text's pixels span.
  const auto span = [&](const std::string& item) {
    const engine::Image picture = Draw(item, 300, 40);
    // Starting values that no column can produce: if nothing is drawn, the pair stays (300, -1)
    // and the checks on the edges fail.
    int first = 300, last = -1;
    for (int x = 0; x < 300; ++x) {
      // Takes one column at a time over the full height. A single pixel at least half bright is
      // enough to count the column.
      if (CountPixels(picture, x, 0, x + 1, 40, engine::Color::White(), 0.5f) > 0) {
        first = std::min(first, x);
        last = x;
      }
    }
    return std::pair(first, last);
  };
  const auto [leftFirst, leftLast] = span("left");
  const auto [centerFirst, centerLast] = span("center");
  const auto [rightFirst, rightLast] = span("right");
  EXPECT_LT(leftFirst, 8);
  // The middle of the columns used should be the middle of the 300 wide field. The tolerance
  // allows for the blank space that glyphs carry at their sides.
  EXPECT_NEAR((centerFirst + centerLast) / 2.0, 150, 4);
  EXPECT_GT(rightLast, 290);
  // Equal widths show that alignment shifts the line without stretching or cutting it.
  EXPECT_NEAR(rightLast - rightFirst, leftLast - leftFirst, 1);  // the same text, moved
}

TEST(RichText, MarkupBecomesStyledRunsAndBadMarkupStaysText) {
  const RunStyle base{kBlack, 20};
  const MarkupParser parser;
  const std::vector<TextRun> runs =
      MarkupRuns("a[color=#f00]b[size=40]c[/size][/color][b]d[/b] <e> [img]ui://p/x[/img]", base, parser);
  // A new run begins where the style changes, and tags that follow each other directly, as the two
  // closing ones do, add no empty run. That gives a, b, c, d, the text with the angle brackets,
  // and the image.
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_TRUE(runs[1].text == "b" && runs[1].color == kRed && runs[1].size == 20);
  EXPECT_TRUE(runs[2].text == "c" && runs[2].color == kRed && runs[2].size == 40);
  EXPECT_TRUE(runs[3].text == "d" && runs[3].bold && runs[3].color == kBlack);
  EXPECT_EQ(runs[4].text, " <e> ");  // not an element this reader knows: shown as written
  EXPECT_EQ(runs[5].imageUrl, "ui://p/x");
  // A colour that is no colour keeps the one before; a stray closing tag changes nothing.
  const std::vector<TextRun> kept = MarkupRuns("[color=#zz0000]x[/color][/color]y", base, parser);
  // The refused colour leaves x and y in the same style, so they are joined into a single run.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].text, "xy");
  EXPECT_EQ(kept[0].color, kBlack);
}

TEST(RichText, ColourTextsOfEveryLength) {
  // Three digits are the short form, the "#" may be left out, and a fourth pair is alpha: 80 is
  // 128 of 255. Texts of 0, 4 or 10 digits are refused, as are letters that are not hex digits.
  EXPECT_EQ(ParseColorText("#f00"), kRed);
  EXPECT_EQ(ParseColorText("00ff00"), kGreen);
  EXPECT_EQ(ParseColorText("#0000ff80")->a, 128.0f / 255);
  for (const char* bad : {"", "#", "#ff00", "#gg0000", "#ff0000ff00"}) EXPECT_FALSE(ParseColorText(bad)) << bad;
}

TEST_F(UiRasterTest, BadSpriteAndLookValuesAreRefused) {
  // Each entry is the rest of a package after its name and has one thing wrong with it. The whole
  // package must be refused, not just the faulty part.
  for (const char* body : {
           R"("sprites": {"s": {"atlas": "atlas0", "rect": [0, 0, 1, 1]}})",               // no such atlas
           R"("atlases": ["../up"])",                                                      // a path, not a name
           R"("atlases": ["a"], "sprites": {"s": {"atlas": "a", "rect": [0, 0, 0, 1]}})",  // empty rectangle
           R"("components": {"C": {"children": [{"type": "text", "color": "red"}]}})",     // no colour
           R"("components": {"C": {"children": [{"type": "text", "fontSize": 1e9}]}})",    // absurd size
           R"("components": {"C": {"children": [{"type": "text", "align": "middle"}]}})",
       }) {
    // A new toolkit for each entry, so that an earlier package cannot influence the result.
    Toolkit fresh;
    fresh.SetPackageSource(
        [&](std::string_view) { return std::optional<std::string>(std::string(R"({"name": "p", )") + body + "}"); });
    EXPECT_EQ(fresh.AddPackage("pkg"), nullptr) << body;
  }
}

// ---- panels on scene objects ----

class PanelTest : public enginetest::EngineTest {
 protected:
  // The package source knows a single file, and the hooks log each load and unload in order. The
  // hooks belong to the Panel class and not to one panel or toolkit, so they stay set until they
  // are replaced.
  PanelTest() {
    toolkit.SetPackageSource([](std::string_view name) -> std::optional<std::string> {
      if (name != "hud.json") return std::nullopt;
      return R"({"name": "hud", "components": {"Bar": {"width": 40, "height": 20, "children": [
        {"type": "graph", "name": "g", "width": 40, "height": 20, "color": "#ff0000"}]}}})";
    });
    Panel::SetPackageHooks({.load =
                                [this](const std::string& name) {
                                  calls.push_back("load " + name);
                                  toolkit.AddPackage("hud");
                                },
                            .unload = [this](const std::string& name) { calls.push_back("unload " + name); }});
    toolkit.SetScreenSize(200, 100);
    // A design size of 100 x 50 on a screen of 200 x 100 gives a factor of 2 both ways.
    toolkit.SetContentScaleFactor(100, 50);  // two pixels per design unit
  }
  // The hooks refer to this fixture, so they are cleared before its members go; a panel destroyed
  // later must not call into them.
  ~PanelTest() override { Panel::SetPackageHooks({}); }

  // Set up while its object is inactive, as a scene builds it; enabled
  // once its object is activated.
  Panel* AddPanel(int order, float x) {
    engine::Object* object = E().CreateObject("panel");
    object->SetActive(false);
    auto* panel = object->AddComponent<Panel>();
    panel->SetToolkit(toolkit);
    panel->SetSortingOrder(order);
    // The y is the same for all panels: 10 design units, which is row 20 on the screen.
    panel->ApplyFields({{"packageName", "hud"}, {"componentName", "Bar"}, {"x", x}, {"y", 10}});
    object->SetActive(true);
    return panel;
  }

  engine::Image Screen() {
    engine::Image picture(200, 100);
    picture.Fill(kBlack);
    // Draws everything the engine and toolkit currently show, unlike DrawObject, which draws the
    // one object it is given.
    DrawUi(E(), toolkit, picture);
    return picture;
  }

  Toolkit toolkit;
  std::vector<std::string> calls;
};

TEST_F(PanelTest, APanelLoadsItsPackageOnceShowsItsComponentAndUnloadsWhenDestroyed) {
  Panel* panel = AddPanel(0, 5);
  engine::Object& object = panel->GetObject();
  StepFrames(1);
  // A single entry shows that enabling the panel and running a frame do not both load the package.
  EXPECT_EQ(calls, std::vector<std::string>({"load hud"}));
  ASSERT_NE(panel->Content(), nullptr);
  // At design (5, 10), 40 x 20 units: pixels (10, 20) to (90, 60).
  ExpectPixels(Screen(), {{11, 21, kRed}, {88, 58, kRed}, {9, 30, kBlack}, {50, 61, kBlack}});

  object.SetActive(false);
  // No frame is stepped after deactivating, so the content must leave the picture at once.
  ExpectPixels(Screen(), {{20, 30, kBlack}});
  object.SetActive(true);
  EXPECT_EQ(calls.size(), 1u);  // enabled again: no second load

  object.Destroy();
  // Destroy takes effect with the frame, so the unload is expected only after this step.
  StepFrames(1);
  EXPECT_EQ(calls, std::vector<std::string>({"load hud", "unload hud"}));
  ExpectPixels(Screen(), {{20, 30, kBlack}});
}

TEST_F(PanelTest, PanelsOfHigherSortingOrderAreDrawnOnTop) {
  // The panel that must end up on top is added first, so drawing in order of creation would give
  // the wrong picture. It covers pixels 0 to 80 and the other one 40 to 120.
  Panel* top = AddPanel(5, 0);
  Panel* below = AddPanel(1, 20);
  StepFrames(1);
  below->Content()->GetChild<Graph>("g")->SetFill(kGreen);
  // They overlap from design x 20 to 40: the top panel's red shows there.
  ExpectPixels(Screen(), {{10, 30, kRed}, {50, 30, kRed}, {90, 30, kGreen}});
  (void)top;
}

TEST_F(PanelTest, AWorldSpacePanelShowsWhereTheMainCameraSeesItsObjectAndCarriesSceneObjects) {
  // An orthographic camera 5 units up and down over the 100-pixel screen:
  // ten pixels a world unit, the origin at pixel (100, 50).
  E().GetDevice().Screen().width = 200;
  E().GetDevice().Screen().height = 100;
  engine::Object* eye = E().CreateObject("Eye");
  // The panel is given no camera by this test; the tag marks this one as the main camera.
  eye->SetTag("MainCamera");
  eye->GetTransform().SetPosition({0, 0, -10});
  auto* camera = eye->AddComponent<engine::Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 5;
  Panel* panel = AddPanel(0, 0);
  // Switched on after the panel was enabled, so the mode has to take effect on a panel that is
  // already showing.
  panel->SetWorldSpace(true);
  // A tenth of a world unit a design unit: one pixel.
  panel->GetTransform().SetPosition({2, 1, 0});
  panel->GetTransform().SetLocalScale({0.1f, 0.1f, 0.1f});
  StepFrames(1);
  // The object at (2, 1) in the world is pixel (120, 40); the 40 x 20 bar
  // 10 units below it: pixels (120, 50) to (160, 70), whatever the toolkit's
  // content scale.
  ExpectPixels(Screen(), {{121, 51, kRed}, {158, 68, kRed}, {118, 55, kBlack}, {140, 72, kBlack}});
  // Behind the camera it is not drawn.
  panel->GetTransform().SetPosition({2, 1, -20});
  // The camera stands at z = -10 looking towards larger z, so z = -20 is behind it. With an
  // orthographic camera the position on screen would otherwise be unchanged.
  ExpectPixels(Screen(), {{121, 51, kBlack}});

  // A part of its content is displayed by a scene transform scene objects hang under.
  panel->GetTransform().SetPosition({2, 1, 0});
  Object& bar = *panel->Content()->GetChild("g");
  bar.SetPosition(10, 5);
  engine::Transform* display = panel->DisplayTransform(bar);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->Parent(), &panel->GetTransform());
  // The content starts at design (0, 10) and the bar is at (10, 5) within it, so the bar is 10
  // across and 15 down. At 0.1 a unit, with y up in the world, that is (2 + 1, 1 - 1.5), or (3,
  // -0.5).
  EXPECT_TRUE(engine::Near(display->Position(), {3, -0.5f, 0}));
  EXPECT_EQ(panel->DisplayTransform(bar), display);  // made once
  Graph stranger;
  // An object outside the panel's content gets no transform.
  EXPECT_EQ(panel->DisplayTransform(stranger), nullptr);
}

TEST_F(PanelTest, AShownWindowIsDrawnOverPanels) {
  AddPanel(0, 0);
  StepFrames(1);
  Window window(toolkit);
  auto pane = std::make_unique<Component>();
  pane->SetSize(10, 10);
  auto fill = std::make_unique<Graph>();
  fill->SetSize(10, 10);
  // The size and colour are set before the graph is handed over, since the local pointer is empty
  // after the move.
  fill->SetFill(kBlue);
  pane->AddChild(std::move(fill));
  window.SetContentPane(std::move(pane));
  window.SetPosition(5, 5);
  window.Show();
  // At design (5, 5) and 10 x 10 units the window covers pixels 10 to 30 both ways. The second
  // probe shows that the panel is still drawn beside it.
  ExpectPixels(Screen(), {{12, 12, kBlue}, {40, 30, kRed}});
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// What outside display objects show inside their placeholders: a render
// texture stretched over it, and a scene object through a wrapper, centred,
// scaled with the UI and cut at the placeholder's edges only when asked.
class NativeDisplayTest : public enginetest::EngineTest {
 protected:
  // A 2 x 2 box of `color` at (x, y) of the wrapper's frame.
  engine::Object* Box(Color color, float x, float y, float z = 0) {
    engine::Object* box = E().CreateObject("Box");
    auto* renderer = box->AddComponent<engine::MeshRenderer>();
    // The box is centred on its object, so a 2 x 2 box reaches one unit to each side before
    // scaling.
    renderer->SetProxy({engine::ProxyShape::Box, {0, 0, 0}, {2, 2, 2}, color, {}});
    box->GetTransform().SetPosition({x, y, z});
    return box;
  }

  // Draws the holder on its own at the picture's origin, so its position times the scale gives
  // pixels directly.
  engine::Image Draw(const Object& holder, float scale = 1) {
    engine::Image picture(100, 100);
    picture.Fill(kBlack);
    DrawObject(toolkit, holder, picture, 0, 0, scale);
    return picture;
  }

  Toolkit toolkit;
};

TEST_F(NativeDisplayTest, ARenderTextureIsStretchedOverItsPlaceholder) {
  Graph holder;
  holder.SetPosition(10, 20);
  holder.SetSize(40, 20);
  auto image = std::make_shared<NativeImage>();
  auto texture = std::make_shared<engine::RenderTexture>(4, 2);
  for (int x = 0; x < 4; ++x) {
    // Stretching 4 x 2 over 40 x 20 turns each texel into 10 x 10 pixels: red covers columns 10 to
    // 29 and blue 30 to 49.
    for (int y = 0; y < 2; ++y) texture->GetImage().Data()[y * 4 + x] = x < 2 ? 0xffff0000u : 0xff0000ffu;
  }
  image->SetTexture(texture);
  holder.SetNativeObject(image);
  ExpectPixels(Draw(holder), {{12, 25, kRed}, {47, 38, kBlue}, {9, 25, kBlack}, {30, 45, kBlack}});
  // The position is an offset within the placeholder, so the picture now starts at row 30 instead
  // of 20.
  image->SetPosition(0, 10);
  ExpectPixels(Draw(holder), {{12, 25, kBlack}, {12, 35, kRed}});
}

TEST_F(NativeDisplayTest, AWrappedObjectShowsAtThePlaceholdersCentreWithYUpAndTheUisScale) {
  Graph holder;
  holder.SetPosition(10, 10);
  holder.SetSize(40, 40);
  auto wrapper = std::make_shared<GoWrapper>();
  holder.SetNativeObject(wrapper);
  // The large depth must change neither the size nor the place: the wrapped box still shows 20
  // pixels wide about the placeholder's centre.
  engine::Object* red = Box(kRed, 0, 0, 1000);
  red->GetTransform().SetLocalScale({10, 10, 10});
  engine::Object* blue = Box(kBlue, 0, 0);
  blue->GetTransform().SetParent(&red->GetTransform(), /*keepWorld=*/false);
  // Measured in the parent's scale of 10, this is 15 units up and 10 nearer. The blue box also
  // grows to 20 x 20 and is centred on row 15.
  blue->GetTransform().SetLocalPosition({0, 1.5f, -1});  // higher, and nearer
  wrapper->SetWrapTarget(red, false);
  // Red spans rows 20 to 40 about the centre (30, 30); blue rows 5 to 25, over it.
  ExpectPixels(Draw(holder), {{30, 38, kRed}, {30, 22, kBlue}, {30, 7, kBlue}, {30, 45, kBlack}, {15, 30, kBlack}});
  // Not cut at the placeholder unless asked: the blue box reaches past its top.
  wrapper->SetSupportStencil(true);
  // The placeholder begins at row 10, so the part of the blue box at row 7 is cut away and row 22
  // stays.
  ExpectPixels(Draw(holder), {{30, 22, kBlue}, {30, 7, kBlack}});
  // The UI's scale and the wrapper's scale both apply.
  wrapper->SetSupportStencil(false);
  wrapper->SetScale(0.5f, 0.5f);
  // The UI's 2 and the wrapper's 0.5 cancel out, so the boxes keep their 20 pixels while the
  // centre moves to (60, 60). Red now spans rows 50 to 70 and blue 35 to 55.
  ExpectPixels(Draw(holder, 2), {{60, 68, kRed}, {60, 47, kBlue}, {60, 75, kBlack}, {45, 60, kBlack}});
  // Gone or destroyed, nothing is drawn.
  wrapper->DestroyTarget();
  ExpectPixels(Draw(holder), {{30, 39, kBlack}});
}

}  // namespace
}  // namespace ui
