/*
 * Converts the build's settings between JSON text and four string lists. Load fetches the text
 * from the engine's content and hands it to Parse, while ToJson goes the other way. Every failure
 * along the reading path ends in empty lists rather than an exception.
 */
#include "assets/player_settings.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "logging/logger.h"

namespace Strata {

namespace {

// The strings of an array member; anything else in it is skipped.
std::vector<std::string> Strings(const nlohmann::json& object, const char* key) {
  std::vector<std::string> values;
  const auto member = object.find(key);
  // A missing member and one of another type both read as an empty list; ["a", 3, "b"] gives "a"
  // and "b".
  if (member == object.end() || !member->is_array()) return values;
  for (const auto& value : *member) {
    if (value.is_string()) values.push_back(value.get<std::string>());
  }
  return values;
}

}  // namespace

PlayerSettings PlayerSettings::Parse(std::string_view json, std::string* problem) {
  PlayerSettings settings;
  // With exceptions switched off, malformed text yields a discarded value, which the object test
  // below rejects just like a valid root such as [1].
  const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
  if (!root.is_object()) {
    if (problem) *problem = "not a JSON object";
    return settings;
  }
  settings.assets = Strings(root, "assets");
  settings.manifests = Strings(root, "manifests");
  settings.contentKeys = Strings(root, "contentKeys");
  settings.scriptLibraries = Strings(root, "scriptLibraries");
  return settings;
}

PlayerSettings PlayerSettings::Load() {
  engine::Engine* engine = engine::Engine::Current();
  return engine ? Load(*engine) : PlayerSettings{};
}

PlayerSettings PlayerSettings::Load(engine::Engine& engine) {
  const std::string name(kResourceName);
  std::optional<std::string> text = engine.ReadContent(name);
  // An empty text under the first name still counts as found, so it is reported as damaged and the
  // second name is not tried.
  if (!text) text = engine.ReadContent(name + ".json");
  if (!text) return {};
  std::string problem;
  PlayerSettings settings = Parse(*text, &problem);
  if (!problem.empty()) Logger::E("{0} is damaged: {1}", name, problem);
  return settings;
}

std::string PlayerSettings::ToJson() const {
  // The two optional lists are left out when empty, which Parse reads back as empty.
  nlohmann::ordered_json json = {{"assets", assets}, {"manifests", manifests}};
  if (!contentKeys.empty()) json["contentKeys"] = contentKeys;
  if (!scriptLibraries.empty()) json["scriptLibraries"] = scriptLibraries;
  return json.dump(2);
}

}  // namespace Strata
