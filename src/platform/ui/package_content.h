#pragma once

// Inside the stand-in only: what a package's description holds once read,
// and how objects are built from it. Not part of the toolkit's interface.
//
// The description is JSON (asset name: the package's asset path + ".json"):
//   {"id": "hx01", "name": "健康游戏公告", "dependencies": ["c0mm"],
//    "components": {
//      "Splash": {
//        "extends": "component",            // or "progress" ("min", "max", "value")
//                                           // or "list" ("defaultItem", "numItems")
//        "width": 1080, "height": 1920,
//        "children": [
//          {"type": "text", "name": "txtHealthTips", "x": 90, "y": 800, "width": 900,
//           "height": 300, "text": ""},
//          {"type": "loader", "name": "bg", "url": "ui://健康游戏公告/bg"},
//          {"type": "image", "name": "line", "alpha": 0.5, "visible": false,
//           "pivot": [0.5, 0.5], "pivotAsAnchor": true, "scale": [1, 1], "rotation": 0},
//          {"type": "progress", "name": "hp", "src": "HpBar", "value": 30},
//          {"type": "component", "name": "icon", "url": "ui://公共ICON/Icon"},
//          {"type": "list", "name": "items", "defaultItem": "ui://健康游戏公告/Row", "numItems": 3},
//          {"type": "button", "name": "Btn_Sure", "title": "OK"}
//        ],
//        "controllers": [{"name": "Ctrl_Type", "pages": ["0", "1"], "selected": 0}],
//        "transitions": [{"name": "ani_health_tips", "duration": 2,
//          "items": [{"target": "txtHealthTips", "property": "alpha", "from": 0, "to": 1,
//                     "time": 0, "duration": 0.5, "ease": "OutQuad"}]}]}}}
// Beside "components", a package may list its images: "atlases", names of PNGs
// read from the asset path + "_" + name + ".png" when the package is added, and
// "sprites", rectangles of them (x, y from the atlas's top left):
//   "atlases": ["atlas0"], "sprites": {"star": {"atlas": "atlas0", "rect": [0, 0, 64, 64]}}
// Text fields also take "font" (a registry name), "fontSize", "color" ("#rrggbb" or
// "#rrggbbaa"), "align" ("left", "center", "right") and "markup" (bracket tags on);
// a "graph" takes "color" as its fill; an "image" shows the sprite named by "src"
// (same package) or "url" ("ui://package/sprite"), tinted by "color".
// Element types: "image" (the default), "graph", "text", "loader", "loader3d" (3D
// content the scripts put in, see ui/object.h); "component",
// "progress", "button" and "list" may take their content from another component ("src" in
// the same package, or "url"). Transition properties: "x", "y", "alpha", "scale",
// "rotation", "rotationX", "rotationY"; "ease" is a curve name or number.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "ui/transition.h"

namespace ui {

class Object;
class Toolkit;

namespace detail {

enum class Kind { Plain, Image, Graph, Text, Loader, Loader3D, Component, Progress, List, Button };

// Values an element may set; unset ones keep what the built object has.
struct ElementDef {
  Kind kind = Kind::Plain;
  std::string name;
  std::optional<float> x, y, width, height, rotation, alpha;
  std::optional<float> pivotX, pivotY, scaleX, scaleY;
  bool pivotAsAnchor = false;
  std::optional<bool> visible;
  std::optional<std::string> text, url, title;
  std::string source;  // "src": a component of the same package
  std::optional<float> min, max, value;
  std::optional<std::string> defaultItem;
  std::optional<int> numItems;
  std::optional<std::string> font;
  std::optional<float> fontSize;
  std::optional<engine::Color> color;
  std::optional<bool> markup;
  std::optional<std::string> align;
};

// A rectangle of an atlas, in the atlas's pixels from its top left.
struct SpriteDef {
  std::string atlas;
  int x = 0, y = 0, width = 0, height = 0;
};

struct ControllerDef {
  std::string name;
  std::vector<std::string> pages;
  int selected = 0;
};

struct TransitionDef {
  std::string name;
  float duration = 0;
  std::vector<TransitionItem> items;
};

struct ComponentDef {
  ElementDef self;  // kind and the component's own values (size, progress range, list item)
  std::vector<ElementDef> children;
  std::vector<ControllerDef> controllers;
  std::vector<TransitionDef> transitions;
};

struct PackageContent {
  std::string id;
  std::string name;
  std::vector<std::string> dependencies;
  std::map<std::string, ComponentDef, std::less<>> components;
  std::vector<std::string> atlases;
  std::map<std::string, SpriteDef, std::less<>> sprites;
};

// The description read from its JSON text, or null with `problem` set.
std::unique_ptr<PackageContent> ParsePackage(std::string_view json, std::string* problem);

// A new object of the named component, or null when the package has no such
// item. Content from other packages is looked up in `toolkit`.
std::unique_ptr<Object> BuildItem(const PackageContent& content, std::string_view itemName, Toolkit& toolkit);

}  // namespace detail
}  // namespace ui
