/*
 * Turns a package's JSON description into checked definitions, and those definitions into trees of
 * UI objects. ParsePackage reads everything up front and throws on the first bad value, so
 * building works from definitions whose kinds, ranges and pairs already hold. BuildItem then opens
 * a scope shared by the whole build, and BuildComponent and BuildElement call each other down the
 * tree, reaching other packages through the toolkit. The scope records the items under
 * construction and counts objects, which is how self-containing or oversized content gets refused.
 * Building runs on the main thread only, because the scope is a global.
 */
#include "ui/package.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/image.h"
#include "engine/log.h"
#include "ui/package_content.h"
#include "ui/rich_text.h"
#include "ui/toolkit.h"

namespace ui {

// Needs non-null content, which it reads before moving it into content_. Members initialise in the
// order the class declares them, so content_ has to stay declared after id_, name_ and
// dependencies_.
Package::Package(std::string assetPath, std::unique_ptr<detail::PackageContent> content)
    : assetPath_(std::move(assetPath)),
      id_(content->id),
      name_(content->name),
      dependencies_(content->dependencies),
      content_(std::move(content)) {}

// Defaulted here rather than inline because destroying the content needs its complete type, which
// package_content.h provides.
Package::~Package() = default;

bool Package::HasItem(std::string_view itemName) const { return content_->components.contains(itemName); }

std::vector<std::string> Package::ItemNames() const {
  std::vector<std::string> names;
  for (const auto& [name, def] : content_->components) names.push_back(name);
  return names;
}

bool Package::HasSprite(std::string_view spriteName) const { return content_->sprites.contains(spriteName); }

// An unknown name gives nullopt. A known sprite gives its rectangle even when its atlas is not
// among atlases_; the frame's atlas pointer is then null. The pointer refers into atlases_, so it
// is good only while that entry lives.
std::optional<SpriteFrame> Package::FindSprite(std::string_view spriteName) const {
  const auto found = content_->sprites.find(spriteName);
  if (found == content_->sprites.end()) return std::nullopt;
  const detail::SpriteDef& def = found->second;
  SpriteFrame frame{nullptr, def.x, def.y, def.width, def.height};
  const auto atlas = atlases_.find(def.atlas);
  // A rectangle reaching past its atlas is content gone wrong: a placeholder
  // shows it, rather than pixels read from outside the image.
  if (atlas != atlases_.end() && def.x + def.width <= atlas->second.Width() &&
      def.y + def.height <= atlas->second.Height()) {
    // Touching the edge still counts as inside: on an atlas 256 wide, x 200 with width 56 passes,
    // width 57 leaves the pointer null.
    frame.atlas = &atlas->second;
  }
  return frame;
}

namespace detail {
namespace {

using nlohmann::json;

// Limits on what one description may make the toolkit build. A package is
// content from a bundle, so its numbers are not trusted to be sane: a list of
// a hundred million rows, or a fan-out of nested components, would exhaust
// the device long before anything was shown.
constexpr int kMaxListItems = 10000;
// Nesting is measured by the items open at one time, not by the total built, so siblings do not
// add up. The object limit below covers breadth instead: ten children per level stay shallow yet
// multiply quickly.
constexpr int kMaxNesting = 32;
constexpr int kMaxBuiltObjects = 50000;

// ---- reading ----

// The member, or an empty list when it is absent.
const json& ListOr(const json& j, const char* key) {
  // Static, because the function returns a reference and the empty list must outlive the call.
  static const json empty = json::array();
  return j.contains(key) ? j.at(key) : empty;
}

// Numbers are checked before they are converted: a double outside the range
// of the type it becomes is undefined behaviour, not just a wrong value.
float FloatOf(const json& value, const char* key) {
  if (!value.is_number()) throw std::runtime_error(std::string("\"") + key + "\" must be a number");
  const double number = value.get<double>();
  // JSON numbers arrive as doubles, so 1e39 is a finite value here yet too large for a float, and
  // is refused before the cast.
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
    throw std::runtime_error(std::string("\"") + key + "\" is out of range: " + value.dump());
  }
  return static_cast<float>(number);
}

// Accepts a whole number in either JSON spelling, with both bounds included: for 0 to 10, both 3
// and 3.0 give 3, while 3.5 and 11 throw.
int IntOf(const json& value, const char* key, int lowest, int highest) {
  const auto refuse = [&] {
    // Only a number is quoted back: anything else may nest without end.
    return std::runtime_error(std::string("\"") + key + "\" must be a whole number from " + std::to_string(lowest) +
                              " to " + std::to_string(highest) + (value.is_number() ? ", not " + value.dump() : ""));
  };
  if (!value.is_number()) throw refuse();
  if (value.is_number_integer()) {
    // Signed and unsigned JSON integers both fit in a double exactly enough
    // for a range check against int limits.
    const double number = value.is_number_unsigned() ? static_cast<double>(value.get<std::uint64_t>())
                                                     : static_cast<double>(value.get<std::int64_t>());
    if (number < lowest || number > highest) throw refuse();
    // The range check has already passed, so even a value stored as unsigned fits the signed read
    // and the int.
    return static_cast<int>(value.get<std::int64_t>());
  }
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::floor(number) != number || number < lowest || number > highest) throw refuse();
  return static_cast<int>(number);
}

// Absent and present stay distinct: a missing member gives nullopt, while one of the wrong type
// throws instead of counting as missing.
std::optional<float> OptionalFloat(const json& j, const char* key) {
  if (!j.contains(key)) return std::nullopt;
  return FloatOf(j.at(key), key);
}

float FloatOr(const json& j, const char* key, float fallback) { return OptionalFloat(j, key).value_or(fallback); }

// As OptionalFloat, for types that need no range check; the JSON library throws when the member
// has another type.
template <class T>
std::optional<T> Optional(const json& j, const char* key) {
  if (!j.contains(key)) return std::nullopt;
  return j.at(key).get<T>();
}

// A two-number member ("pivot": [0.5, 0.5]) into two optionals.
void ReadPair(const json& j, const char* key, std::optional<float>& a, std::optional<float>& b) {
  // Sets both optionals or neither, since a bad second number throws and ends the parse.
  // ApplyValues relies on this: it tests only the first of a pair and dereferences both.
  if (!j.contains(key)) return;
  const json& pair = j.at(key);
  if (!pair.is_array() || pair.size() != 2) throw std::runtime_error(std::string("\"") + key + "\" needs two numbers");
  a = FloatOf(pair[0], key);
  b = FloatOf(pair[1], key);
}

// The complete list of type names a description may use; any other throws. Kind::Plain has no name
// here, so a description cannot ask for it.
Kind KindOf(const std::string& type) {
  static const std::map<std::string, Kind, std::less<>> kinds = {
      {"image", Kind::Image},       {"graph", Kind::Graph},       {"text", Kind::Text},
      {"loader", Kind::Loader},     {"loader3d", Kind::Loader3D}, {"component", Kind::Component},
      {"progress", Kind::Progress}, {"list", Kind::List},         {"button", Kind::Button}};
  auto it = kinds.find(type);
  if (it == kinds.end()) throw std::runtime_error("unknown element type \"" + type + "\"");
  return it->second;
}

// True for the kinds that BuildComponent casts to Component. A new kind belongs here only if
// MakeEmpty returns a Component or a class derived from it for that kind.
bool IsContainer(Kind kind) {
  return kind == Kind::Component || kind == Kind::Progress || kind == Kind::List || kind == Kind::Button;
}

void ReadLook(const json& j, ElementDef& e);

// Serves both an item's own values ("extends") and a child placed inside an item ("type"). Most
// members stay optional so that ApplyValues can tell "not given" from zero and leave the object's
// present value alone.
ElementDef ReadElement(const json& j, const char* typeKey, const char* defaultType) {
  ElementDef e;
  e.kind = KindOf(j.value(typeKey, std::string(defaultType)));
  e.name = j.value("name", std::string());
  e.x = OptionalFloat(j, "x");
  e.y = OptionalFloat(j, "y");
  e.width = OptionalFloat(j, "width");
  e.height = OptionalFloat(j, "height");
  e.rotation = OptionalFloat(j, "rotation");
  e.alpha = OptionalFloat(j, "alpha");
  e.visible = Optional<bool>(j, "visible");
  ReadPair(j, "pivot", e.pivotX, e.pivotY);
  ReadPair(j, "scale", e.scaleX, e.scaleY);
  // Carried to the object only together with a pivot, because ApplyValues passes both in one call.
  e.pivotAsAnchor = j.value("pivotAsAnchor", false);
  e.text = Optional<std::string>(j, "text");
  e.title = Optional<std::string>(j, "title");
  e.url = Optional<std::string>(j, "url");
  e.source = j.value("src", std::string());
  e.min = OptionalFloat(j, "min");
  e.max = OptionalFloat(j, "max");
  e.value = OptionalFloat(j, "value");
  e.defaultItem = Optional<std::string>(j, "defaultItem");
  if (j.contains("numItems")) e.numItems = IntOf(j.at("numItems"), "numItems", 0, kMaxListItems);
  // Only containers and images use a source when built, so on another kind it is reported instead
  // of being silently ignored.
  if (!IsContainer(e.kind) && e.kind != Kind::Image && !e.source.empty()) {
    throw std::runtime_error("\"src\" on an element that is no component or image");
  }
  ReadLook(j, e);
  return e;
}

// How a text, graph or image looks: font, size, colour, alignment, markup.
void ReadLook(const json& j, ElementDef& e) {
  e.font = Optional<std::string>(j, "font");
  if (j.contains("fontSize")) {
    const float size = FloatOf(j.at("fontSize"), "fontSize");
    if (size < 1 || size > 1000) throw std::runtime_error("\"fontSize\" must be from 1 to 1000");
    e.fontSize = size;
  }
  if (j.contains("color")) {
    const json& color = j.at("color");
    // A colour that is no string takes the same path as unreadable text: both leave this empty and
    // raise the error below.
    const std::optional<engine::Color> parsed =
        color.is_string() ? ParseColorText(color.get<std::string>()) : std::nullopt;
    if (!parsed) throw std::runtime_error("\"color\" must be \"#rrggbb\" or \"#rrggbbaa\"");
    e.color = parsed;
  }
  e.markup = Optional<bool>(j, "markup");
  if (j.contains("align")) {
    const std::string align = j.at("align").get<std::string>();
    // Checking the three words here lets ApplyText treat whatever is neither "center" nor "right"
    // as left.
    if (align != "left" && align != "center" && align != "right") {
      throw std::runtime_error("\"align\" must be \"left\", \"center\" or \"right\"");
    }
    e.align = align;
  }
}

// An atlas name becomes part of an asset name: nothing that could step out
// of the package's folder.
bool IsPlainName(const std::string& name) {
  // Refuses the empty name and anything over 64 characters. Dots and slashes fail the loop below,
  // so "../x" is no name, while "atlas_0" is.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    // Spelled out as ranges because the standard character tests depend on the locale and are
    // undefined for negative char values.
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

// Atlas names are read first, since each sprite must name one that is already listed.
void ReadSprites(const json& j, PackageContent& content) {
  for (const json& atlas : ListOr(j, "atlases")) {
    const std::string name = atlas.get<std::string>();
    if (!IsPlainName(name)) throw std::runtime_error("atlas name \"" + name + "\" must be letters, digits, _ or -");
    content.atlases.push_back(name);
  }
  if (!j.contains("sprites")) return;
  const json& sprites = j.at("sprites");
  if (!sprites.is_object()) throw std::runtime_error("\"sprites\" must be an object");
  for (const auto& [name, sprite] : sprites.items()) {
    SpriteDef def;
    def.atlas = sprite.at("atlas").get<std::string>();
    if (std::find(content.atlases.begin(), content.atlases.end(), def.atlas) == content.atlases.end()) {
      throw std::runtime_error("sprite " + name + ": no atlas \"" + def.atlas + "\"");
    }
    const json& rect = sprite.at("rect");
    if (!rect.is_array() || rect.size() != 4)
      throw std::runtime_error("sprite " + name + ": \"rect\" needs four numbers");
    // A corner may be 0 but a side is at least 1, so no sprite is empty. Whether the rectangle
    // fits its atlas is left to FindSprite, as the image's size is not known from the description.
    def.x = IntOf(rect[0], "rect", 0, engine::Image::kMaxSide);
    def.y = IntOf(rect[1], "rect", 0, engine::Image::kMaxSide);
    def.width = IntOf(rect[2], "rect", 1, engine::Image::kMaxSide);
    def.height = IntOf(rect[3], "rect", 1, engine::Image::kMaxSide);
    content.sprites.emplace(name, def);
  }
}

TransitionProperty PropertyOf(const std::string& name) {
  static const std::map<std::string, TransitionProperty, std::less<>> properties = {
      {"x", TransitionProperty::X},
      {"y", TransitionProperty::Y},
      {"alpha", TransitionProperty::Alpha},
      {"scale", TransitionProperty::Scale},
      {"rotation", TransitionProperty::Rotation},
      {"rotationX", TransitionProperty::RotationX},
      {"rotationY", TransitionProperty::RotationY}};
  auto it = properties.find(name);
  if (it == properties.end()) throw std::runtime_error("unknown transition property \"" + name + "\"");
  return it->second;
}

// An ease may be a number or a name, and leaving it out gives the default. Numbers get the full
// int range here because EaseFromNumber decides which of them exist.
tween::Ease EaseOf(const json& j) {
  if (!j.contains("ease")) return tween::kDefaultEase;
  const json& ease = j.at("ease");
  const auto found =
      ease.is_number()
          ? tween::EaseFromNumber(IntOf(ease, "ease", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
          : tween::EaseFromName(ease.get<std::string>());
  if (!found) throw std::runtime_error("unknown ease " + ease.dump());
  return *found;
}

// The name, and each item's property, "from" and "to", are required and throw when absent. Times
// and durations fall back to 0 and the target to an empty name.
TransitionDef ReadTransition(const json& j) {
  TransitionDef t;
  t.name = j.at("name").get<std::string>();
  t.duration = FloatOr(j, "duration", 0);
  for (const json& item : ListOr(j, "items")) {
    t.items.push_back(TransitionItem{.target = item.value("target", std::string()),
                                     .property = PropertyOf(item.at("property").get<std::string>()),
                                     .from = FloatOf(item.at("from"), "from"),
                                     .to = FloatOf(item.at("to"), "to"),
                                     .start = FloatOr(item, "time", 0),
                                     .duration = FloatOr(item, "duration", 0),
                                     .ease = EaseOf(item)});
  }
  return t;
}

ComponentDef ReadComponent(const json& j) {
  ComponentDef c;
  c.self = ReadElement(j, "extends", "component");
  // BuildComponent casts the object made for an item to Component, so an item extending, say,
  // "text" has to be stopped here.
  if (!IsContainer(c.self.kind)) throw std::runtime_error("a package item must extend a component kind");
  for (const json& child : ListOr(j, "children")) {
    // Rethrown with the element's name, and ParsePackage adds the item's, so a message reads: item
    // card: element "icon": "alpha" must be a number.
    try {
      c.children.push_back(ReadElement(child, "type", "image"));
    } catch (const std::exception& e) {
      // Tests each step before reading the name, because the element may have failed for not being
      // an object at all, and a throw here would lose the first error.
      const std::string name = child.is_object() && child.contains("name") && child.at("name").is_string()
                                   ? child.at("name").get<std::string>()
                                   : std::string();
      throw std::runtime_error("element \"" + name + "\": " + e.what());
    }
  }
  for (const json& controller : ListOr(j, "controllers")) {
    // The selected page defaults to 0, and -1 is the lowest index accepted.
    c.controllers.push_back(ControllerDef{.name = controller.at("name").get<std::string>(),
                                          .pages = controller.value("pages", std::vector<std::string>()),
                                          .selected = controller.contains("selected")
                                                          ? IntOf(controller.at("selected"), "selected", -1,
                                                                  std::numeric_limits<int>::max())
                                                          : 0});
  }
  for (const json& transition : ListOr(j, "transitions")) c.transitions.push_back(ReadTransition(transition));
  return c;
}

// ---- building ----

// One build of an item and everything it pulls in: nested components, list
// items (which the toolkit builds through the same path) and components of
// other packages. Main thread only, like the whole toolkit. The outermost
// build owns the scope; a refusal anywhere below unwinds to it.
struct BuildRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// State shared by all nested builds of one outermost BuildItem call. The path shrinks again as
// items finish; the object count only grows until the whole build ends.
struct BuildScope {
  struct Step {
    const PackageContent* content;
    std::string item;
  };
  std::vector<Step> path;  // the items being built, outermost first
  int builtObjects = 0;
};
// Null when no build is under way, which is how BuildItem recognises the outermost call.
// ItemGuard, CountBuiltObject and whatever calls them need it set.
BuildScope* g_scope = nullptr;

// Gives the chain for error messages, outermost first, such as "shop/window > shop/row".
std::string PathText(const BuildScope& scope) {
  std::string text;
  for (const BuildScope::Step& step : scope.path) {
    if (!text.empty()) text += " > ";
    text += step.content->name + "/" + step.item;
  }
  return text;
}

// Marks an item as being built for as long as it lives; refuses an item that
// is already being built (it would contain itself) and chains too deep.
class ItemGuard {
 public:
  ItemGuard(const PackageContent& content, std::string_view item) {
    BuildScope& scope = *g_scope;
    for (const BuildScope::Step& step : scope.path) {
      // Packages are compared by address, so items of the same name in two packages do not clash.
      // Using an item twice side by side is fine too, as the first use has left the path by then.
      if (step.content == &content && step.item == item) {
        throw BuildRefused("item " + std::string(item) + " contains itself (" + PathText(scope) + " > " + content.name +
                           "/" + std::string(item) + ")");
      }
    }
    // With 32 items open, the next one is refused. A throwing constructor runs no destructor, so
    // both checks come before the push and leave the path balanced.
    if (static_cast<int>(scope.path.size()) >= kMaxNesting) {
      throw BuildRefused("item " + std::string(item) + " nests more than " + std::to_string(kMaxNesting) +
                         " components deep");
    }
    scope.path.push_back({&content, std::string(item)});
  }
  // Guards are locals of nested calls and end in reverse order, so the last step is the one this
  // guard pushed.
  ~ItemGuard() { g_scope->path.pop_back(); }
  ItemGuard(const ItemGuard&) = delete;
  ItemGuard& operator=(const ItemGuard&) = delete;
};

void CountBuiltObject() {
  // Counts before comparing, so object 50000 is still built and the next one throws.
  if (++g_scope->builtObjects > kMaxBuiltObjects) {
    throw BuildRefused("building " + PathText(*g_scope) + " would make more than " + std::to_string(kMaxBuiltObjects) +
                       " objects");
  }
}

// Each object built here passes through this function, and it is counted before it is made. The
// switch names each kind without a default, and the return after it covers a value outside the
// enum.
std::unique_ptr<Object> MakeEmpty(Kind kind, Toolkit& toolkit) {
  CountBuiltObject();
  switch (kind) {
    case Kind::Plain: return std::make_unique<Object>();
    case Kind::Image: return std::make_unique<Image>();
    case Kind::Graph: return std::make_unique<Graph>();
    case Kind::Text: return std::make_unique<TextField>();
    // Made by the toolkit rather than directly, so that a loader class set through its factory is
    // used.
    case Kind::Loader: return toolkit.MakeLoader();
    case Kind::Loader3D: return std::make_unique<Loader3D>();
    case Kind::Component: return std::make_unique<Component>();
    case Kind::Progress: return std::make_unique<ProgressBar>();
    case Kind::List: return std::make_unique<List>(&toolkit);
    case Kind::Button: return std::make_unique<Button>();
  }
  return std::make_unique<Object>();
}

void ApplyText(const ElementDef& e, TextField& text) {
  if (e.text) text.SetText(*e.text);
  if (e.font) text.SetFont(*e.font);
  if (e.fontSize) text.SetFontSize(*e.fontSize);
  if (e.color) text.SetColor(*e.color);
  if (e.markup) text.SetMarkupEnabled(*e.markup);
  if (e.align)
    text.SetAlign(*e.align == "center" ? TextAlign::Center : *e.align == "right" ? TextAlign::Right : TextAlign::Left);
}

// Lays the given values over whatever the object already has. A placed component passes through
// twice, first with its item's design and then with the element's values: a design width of 200
// becomes 120 if the element says 120, and stays 200 if it gives none.
void ApplyValues(const ElementDef& e, Object& object) {
  if (!e.name.empty()) object.SetName(e.name);
  // Each axis falls back to its current value, so an element giving only x keeps the y of the
  // design.
  object.SetPosition(e.x.value_or(object.X()), e.y.value_or(object.Y()));
  object.SetSize(e.width.value_or(object.Width()), e.height.value_or(object.Height()));
  if (e.pivotX) object.SetPivot(*e.pivotX, *e.pivotY, e.pivotAsAnchor);
  if (e.scaleX) object.SetScale(*e.scaleX, *e.scaleY);
  if (e.rotation) object.SetRotation(*e.rotation);
  if (e.alpha) object.SetAlpha(*e.alpha);
  if (e.visible) object.SetVisible(*e.visible);
  if (auto* text = dynamic_cast<TextField*>(&object)) ApplyText(e, *text);
  if (auto* graph = dynamic_cast<Graph*>(&object); graph && e.color) graph->SetFill(*e.color);
  if (auto* image = dynamic_cast<Image*>(&object)) {
    if (e.url) image->SetSprite(*e.url);
    if (e.color) image->SetTint(*e.color);
  }
  if (auto* loader = dynamic_cast<Loader*>(&object); loader && e.url) loader->SetUrl(*e.url);
  if (auto* bar = dynamic_cast<ProgressBar*>(&object)) {
    if (e.min) bar->SetMin(*e.min);
    if (e.max) bar->SetMax(*e.max);
    if (e.value) bar->SetValue(*e.value);
  }
  if (auto* button = dynamic_cast<Button*>(&object); button && e.title) button->SetTitle(*e.title);
  if (auto* list = dynamic_cast<List*>(&object)) {
    // The default item goes in first, so it is known when setting the count makes the items.
    if (e.defaultItem) list->SetDefaultItem(*e.defaultItem);
    if (e.numItems) list->SetNumItems(*e.numItems);
  }
}

std::unique_ptr<Object> BuildComponent(const PackageContent& content, std::string_view itemName, Toolkit& toolkit,
                                       std::optional<Kind> as);

// "ui://package/item" of any added package, by name or id.
std::unique_ptr<Object> BuildFromUrl(std::string_view url, Toolkit& toolkit, std::optional<Kind> as) {
  if (!url.starts_with("ui://")) return nullptr;
  url.remove_prefix(5);
  const auto slash = url.find('/');
  if (slash == std::string_view::npos) return nullptr;
  const std::string_view packageName = url.substr(0, slash);
  Package* package = toolkit.GetPackageByName(packageName);
  if (!package) package = toolkit.GetPackageById(packageName);
  return package ? BuildComponent(package->Content(), url.substr(slash + 1), toolkit, as) : nullptr;
}

std::unique_ptr<Object> BuildElement(const PackageContent& content, const ElementDef& e, Toolkit& toolkit) {
  std::unique_ptr<Object> object;
  // A source names an item of the same package and wins over a url, which may reach into any added
  // package. The element's own kind is passed along and replaces the one the item extends.
  if (IsContainer(e.kind) && (!e.source.empty() || e.url)) {
    object =
        e.source.empty() ? BuildFromUrl(*e.url, toolkit, e.kind) : BuildComponent(content, e.source, toolkit, e.kind);
    if (!object) {
      engine::Log::Error("UI package " + content.name + ": element \"" + e.name + "\" refers to \"" +
                         (e.source.empty() ? *e.url : e.source) + "\", which is not there");
    }
  }
  // A broken reference still yields an empty object of the right kind, so the element keeps its
  // name, place and size and the rest of the screen is built.
  if (!object) object = MakeEmpty(e.kind, toolkit);
  ApplyValues(e, *object);
  // Follows ApplyValues, so an image's source replaces the sprite set from its url. The bare name
  // is completed with this package's name because SetSprite takes a full address.
  if (auto* image = dynamic_cast<Image*>(object.get()); image && !e.source.empty()) {
    image->SetSprite(Toolkit::ItemUrl(content.name, e.source));
  }
  return object;
}

std::unique_ptr<Object> BuildComponent(const PackageContent& content, std::string_view itemName, Toolkit& toolkit,
                                       std::optional<Kind> as) {
  auto it = content.components.find(itemName);
  if (it == content.components.end()) return nullptr;
  // Stays in force until this function returns, so it also covers list items made by ApplyValues
  // at the end; a list whose default item leads back to this item is caught.
  const ItemGuard guard(content, itemName);
  const ComponentDef& def = it->second;
  std::unique_ptr<Object> object = MakeEmpty(as.value_or(def.self.kind), toolkit);
  // Holds because ReadComponent admits only container kinds for an item, and BuildElement passes a
  // kind along only for containers.
  auto& component = static_cast<Component&>(*object);
  // A first name only: a "name" in the design replaces it, and after that one given by the element
  // that places the item.
  component.SetName(std::string(itemName));
  for (const ElementDef& child : def.children) component.AddChild(BuildElement(content, child, toolkit));
  for (const ControllerDef& c : def.controllers) {
    component.AddController(std::make_unique<Controller>(c.name, c.pages)).SetSelectedIndex(c.selected);
  }
  for (const TransitionDef& t : def.transitions) {
    component.AddTransition(
        std::make_unique<Transition>(component, t.name, t.duration, t.items, toolkit.SharedTimers()));
  }
  ApplyValues(def.self, component);  // last: a list makes its items from the finished design
  return object;
}

}  // namespace

// All or nothing: one bad value anywhere gives null, with the reason in `problem` unless that is
// null. The helpers report by throwing, and this is where those exceptions stop.
std::unique_ptr<PackageContent> ParsePackage(std::string_view text, std::string* problem) {
  try {
    const json j = json::parse(text);
    auto content = std::make_unique<PackageContent>();
    content->name = j.at("name").get<std::string>();
    // A package without an id goes by its name, so a lookup by either finds the same text.
    content->id = j.value("id", content->name);
    content->dependencies = j.value("dependencies", std::vector<std::string>());
    if (content->name.empty()) throw std::runtime_error("the package has no name");
    ReadSprites(j, *content);
    if (j.contains("components")) {
      const json& components = j.at("components");
      if (!components.is_object()) throw std::runtime_error("\"components\" must be an object");
      for (const auto& [name, component] : components.items()) {
        try {
          content->components.emplace(name, ReadComponent(component));
        } catch (const std::exception& e) {
          throw std::runtime_error("item " + name + ": " + e.what());
        }
      }
    }
    return content;
  } catch (const std::exception& e) {
    if (problem) *problem = e.what();
    return nullptr;
  }
}

std::unique_ptr<Object> BuildItem(const PackageContent& content, std::string_view itemName, Toolkit& toolkit) {
  // Joins the open scope, so cycles and counts are seen across list items and packages. A refusal
  // is not caught here but passes up to the outermost call, which drops the whole item rather than
  // leaving half of it.
  if (g_scope) return BuildComponent(content, itemName, toolkit, std::nullopt);  // part of a build under way
  BuildScope scope;
  g_scope = &scope;
  // Clears the pointer on each way out, exceptions included, because the scope is a local and a
  // leftover pointer would dangle into the next build.
  struct EndScope {
    ~EndScope() { g_scope = nullptr; }
  } endScope;
  try {
    return BuildComponent(content, itemName, toolkit, std::nullopt);
  } catch (const BuildRefused& refused) {
    engine::Log::Error("UI package " + content.name + ": item " + std::string(itemName) +
                       " not built: " + refused.what());
    return nullptr;
  }
}

}  // namespace detail
}  // namespace ui
