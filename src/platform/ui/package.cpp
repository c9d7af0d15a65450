#include "ui/package.h"

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "ui/package_content.h"
#include "ui/toolkit.h"

namespace ui {

Package::Package(std::string assetPath, std::unique_ptr<detail::PackageContent> content)
    : assetPath_(std::move(assetPath)),
      id_(content->id),
      name_(content->name),
      dependencies_(content->dependencies),
      content_(std::move(content)) {}

Package::~Package() = default;

bool Package::HasItem(std::string_view itemName) const { return content_->components.contains(itemName); }

std::vector<std::string> Package::ItemNames() const {
  std::vector<std::string> names;
  for (const auto& [name, def] : content_->components) names.push_back(name);
  return names;
}

namespace detail {
namespace {

using nlohmann::json;

// ---- reading ----

// The member, or an empty list when it is absent.
const json& ListOr(const json& j, const char* key) {
  static const json empty = json::array();
  return j.contains(key) ? j.at(key) : empty;
}

template <class T>
std::optional<T> Optional(const json& j, const char* key) {
  if (!j.contains(key)) return std::nullopt;
  return j.at(key).get<T>();
}

// A two-number member ("pivot": [0.5, 0.5]) into two optionals.
void ReadPair(const json& j, const char* key, std::optional<float>& a, std::optional<float>& b) {
  if (!j.contains(key)) return;
  const json& pair = j.at(key);
  if (!pair.is_array() || pair.size() != 2) throw std::runtime_error(std::string("\"") + key + "\" needs two numbers");
  a = pair[0].get<float>();
  b = pair[1].get<float>();
}

Kind KindOf(const std::string& type) {
  static const std::map<std::string, Kind, std::less<>> kinds = {
      {"image", Kind::Plain},         {"graph", Kind::Plain},        {"text", Kind::Text},
      {"loader", Kind::Loader},       {"component", Kind::Component}, {"progress", Kind::Progress},
      {"list", Kind::List}};
  auto it = kinds.find(type);
  if (it == kinds.end()) throw std::runtime_error("unknown element type \"" + type + "\"");
  return it->second;
}

bool IsContainer(Kind kind) { return kind == Kind::Component || kind == Kind::Progress || kind == Kind::List; }

ElementDef ReadElement(const json& j, const char* typeKey, const char* defaultType) {
  ElementDef e;
  e.kind = KindOf(j.value(typeKey, std::string(defaultType)));
  e.name = j.value("name", std::string());
  e.x = Optional<float>(j, "x");
  e.y = Optional<float>(j, "y");
  e.width = Optional<float>(j, "width");
  e.height = Optional<float>(j, "height");
  e.rotation = Optional<float>(j, "rotation");
  e.alpha = Optional<float>(j, "alpha");
  e.visible = Optional<bool>(j, "visible");
  ReadPair(j, "pivot", e.pivotX, e.pivotY);
  ReadPair(j, "scale", e.scaleX, e.scaleY);
  e.pivotAsAnchor = j.value("pivotAsAnchor", false);
  e.text = Optional<std::string>(j, "text");
  e.url = Optional<std::string>(j, "url");
  e.source = j.value("src", std::string());
  e.min = Optional<float>(j, "min");
  e.max = Optional<float>(j, "max");
  e.value = Optional<float>(j, "value");
  e.defaultItem = Optional<std::string>(j, "defaultItem");
  e.numItems = Optional<int>(j, "numItems");
  if (!IsContainer(e.kind) && !e.source.empty()) throw std::runtime_error("\"src\" on an element that is no component");
  return e;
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

tween::Ease EaseOf(const json& j) {
  if (!j.contains("ease")) return tween::kDefaultEase;
  const json& ease = j.at("ease");
  const auto found = ease.is_number() ? tween::EaseFromNumber(ease.get<int>()) : tween::EaseFromName(ease.get<std::string>());
  if (!found) throw std::runtime_error("unknown ease " + ease.dump());
  return *found;
}

TransitionDef ReadTransition(const json& j) {
  TransitionDef t;
  t.name = j.at("name").get<std::string>();
  t.duration = j.value("duration", 0.0f);
  for (const json& item : ListOr(j, "items")) {
    t.items.push_back(TransitionItem{.target = item.value("target", std::string()),
                                     .property = PropertyOf(item.at("property").get<std::string>()),
                                     .from = item.at("from").get<float>(),
                                     .to = item.at("to").get<float>(),
                                     .start = item.value("time", 0.0f),
                                     .duration = item.value("duration", 0.0f),
                                     .ease = EaseOf(item)});
  }
  return t;
}

ComponentDef ReadComponent(const json& j) {
  ComponentDef c;
  c.self = ReadElement(j, "extends", "component");
  if (!IsContainer(c.self.kind)) throw std::runtime_error("a package item must extend a component kind");
  for (const json& child : ListOr(j, "children")) c.children.push_back(ReadElement(child, "type", "image"));
  for (const json& controller : ListOr(j, "controllers")) {
    c.controllers.push_back(ControllerDef{.name = controller.at("name").get<std::string>(),
                                          .pages = controller.value("pages", std::vector<std::string>()),
                                          .selected = controller.value("selected", 0)});
  }
  for (const json& transition : ListOr(j, "transitions")) c.transitions.push_back(ReadTransition(transition));
  return c;
}

// ---- building ----

// Components may contain components of their own or other packages; a
// description that (directly or not) contains itself must end somewhere.
constexpr int kMaxNesting = 32;
int g_nesting = 0;  // main thread only, like the whole toolkit

struct NestingGuard {
  NestingGuard() { ++g_nesting; }
  ~NestingGuard() { --g_nesting; }
  bool TooDeep() const { return g_nesting > kMaxNesting; }
};

std::unique_ptr<Object> MakeEmpty(Kind kind, Toolkit& toolkit) {
  switch (kind) {
    case Kind::Plain: return std::make_unique<Object>();
    case Kind::Text: return std::make_unique<TextField>();
    case Kind::Loader: return toolkit.MakeLoader();
    case Kind::Component: return std::make_unique<Component>();
    case Kind::Progress: return std::make_unique<ProgressBar>();
    case Kind::List: return std::make_unique<List>(&toolkit);
  }
  return std::make_unique<Object>();
}

void ApplyValues(const ElementDef& e, Object& object) {
  if (!e.name.empty()) object.SetName(e.name);
  object.SetPosition(e.x.value_or(object.X()), e.y.value_or(object.Y()));
  object.SetSize(e.width.value_or(object.Width()), e.height.value_or(object.Height()));
  if (e.pivotX) object.SetPivot(*e.pivotX, *e.pivotY, e.pivotAsAnchor);
  if (e.scaleX) object.SetScale(*e.scaleX, *e.scaleY);
  if (e.rotation) object.SetRotation(*e.rotation);
  if (e.alpha) object.SetAlpha(*e.alpha);
  if (e.visible) object.SetVisible(*e.visible);
  if (auto* text = dynamic_cast<TextField*>(&object); text && e.text) text->SetText(*e.text);
  if (auto* loader = dynamic_cast<Loader*>(&object); loader && e.url) loader->SetUrl(*e.url);
  if (auto* bar = dynamic_cast<ProgressBar*>(&object)) {
    if (e.min) bar->SetMin(*e.min);
    if (e.max) bar->SetMax(*e.max);
    if (e.value) bar->SetValue(*e.value);
  }
  if (auto* list = dynamic_cast<List*>(&object)) {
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
  if (IsContainer(e.kind) && (!e.source.empty() || e.url)) {
    object = e.source.empty() ? BuildFromUrl(*e.url, toolkit, e.kind) : BuildComponent(content, e.source, toolkit, e.kind);
    if (!object) {
      engine::Log::Error("UI package " + content.name + ": element \"" + e.name + "\" refers to \"" +
                         (e.source.empty() ? *e.url : e.source) + "\", which is not there");
    }
  }
  if (!object) object = MakeEmpty(e.kind, toolkit);
  ApplyValues(e, *object);
  return object;
}

std::unique_ptr<Object> BuildComponent(const PackageContent& content, std::string_view itemName, Toolkit& toolkit,
                                       std::optional<Kind> as) {
  auto it = content.components.find(itemName);
  if (it == content.components.end()) return nullptr;
  NestingGuard guard;
  if (guard.TooDeep()) {
    engine::Log::Error("UI package " + content.name + ": " + std::string(itemName) + " nests too deeply (a cycle?)");
    return nullptr;
  }
  const ComponentDef& def = it->second;
  std::unique_ptr<Object> object = MakeEmpty(as.value_or(def.self.kind), toolkit);
  auto& component = static_cast<Component&>(*object);
  component.SetName(std::string(itemName));
  for (const ElementDef& child : def.children) component.AddChild(BuildElement(content, child, toolkit));
  for (const ControllerDef& c : def.controllers) {
    component.AddController(std::make_unique<Controller>(c.name, c.pages)).SetSelectedIndex(c.selected);
  }
  for (const TransitionDef& t : def.transitions) {
    component.AddTransition(std::make_unique<Transition>(component, t.name, t.duration, t.items, toolkit.SharedTimers()));
  }
  ApplyValues(def.self, component);  // last: a list makes its items from the finished design
  return object;
}

}  // namespace

std::unique_ptr<PackageContent> ParsePackage(std::string_view text, std::string* problem) {
  try {
    const json j = json::parse(text);
    auto content = std::make_unique<PackageContent>();
    content->name = j.at("name").get<std::string>();
    content->id = j.value("id", content->name);
    content->dependencies = j.value("dependencies", std::vector<std::string>());
    if (content->name.empty()) throw std::runtime_error("the package has no name");
    if (j.contains("components")) {
      const json& components = j.at("components");
      if (!components.is_object()) throw std::runtime_error("\"components\" must be an object");
      for (const auto& [name, component] : components.items()) content->components.emplace(name, ReadComponent(component));
    }
    return content;
  } catch (const std::exception& e) {
    if (problem) *problem = e.what();
    return nullptr;
  }
}

std::unique_ptr<Object> BuildItem(const PackageContent& content, std::string_view itemName, Toolkit& toolkit) {
  return BuildComponent(content, itemName, toolkit, std::nullopt);
}

}  // namespace detail
}  // namespace ui
