/*
 * Loads the packaged game configuration and keeps the values the account server sends, in two
 * separate stores. Each outcome of LoadGameConfig ends in UseConfig, which sets the configuration
 * and the flag derived from its key together. Server replies pass through ParseServerJson into one
 * text map, which GetServerData and the getters built on it read; an absent name reads as empty
 * text.
 */
#include "net/url_manager.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/engine.h"
#include "engine/log.h"

namespace Tarnwell {
namespace {

// Strings are taken bare, since dump() would put quotes around them. The string "1" and the number
// 1 thus give the same text, which the comparison in isReview relies on.
std::string ValueText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return std::string();
  return value.dump();
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The configuration as the log shows it: the game key authenticates this game
// at the account server, so only its first part is written.
std::string LoggableConfig(const ServerConfig& config) {
  const std::string key = config.gameKey.substr(0, config.gameKey.find('_'));
  nlohmann::ordered_json shown = {{"gameUrl", config.gameUrl},
                                  {"source", config.source},
                                  {"gameKey", key + "_***"},
                                  {"version", config.version}};
  return shown.dump();
}

}  // namespace

ServerConfig ServerConfig::FromJson(const nlohmann::json& object) {
  ServerConfig config;
  if (!object.is_object()) return config;
  // A null member counts as missing and leaves the default in place; ValueText alone would turn it
  // into empty text.
  const auto take = [&](const char* name, std::string& field) {
    if (auto found = object.find(name); found != object.end() && !found->is_null()) field = ValueText(*found);
  };
  take("gameUrl", config.gameUrl);
  take("source", config.source);
  take("gameKey", config.gameKey);
  take("version", config.version);
  return config;
}

void UrlManager::OnInitUrl() {
  LoadGameConfig(GetEngine().GetDevice().StreamingAssetsPath() + "/" + GAME_CONFIG_FILE_NAME);
}

void UrlManager::LoadGameConfig(const std::string& path) {
  engine::Log::Warning("===--- GameConfig Path = " + path);
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    engine::Log::Warning("===--- GameConfig file = null");
    return UseConfig(ServerConfig{});
  }
  engine::Log::Warning("===--- GameConfig file != null");
  // With exceptions off, malformed text gives a discarded value, which is not an object, so the
  // check below covers broken JSON as well as JSON of another kind.
  const nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) {
    engine::Log::Error("===--- GameConfig is not a JSON object, using the defaults: " + path);
    return UseConfig(ServerConfig{});
  }
  UseConfig(ServerConfig::FromJson(parsed));
  engine::Log::Info("jsonStr  " + LoggableConfig(m_serverConfig) + ",usePos=" + "gameconfig");
}

void UrlManager::UseConfig(ServerConfig config) {
  m_serverConfig = std::move(config);
  isOutPackage = KeyIsOutPackage(m_serverConfig.gameKey);
}

bool UrlManager::KeyIsOutPackage(std::string_view gameKey) {
  const std::string_view first = gameKey.substr(0, gameKey.find('_'));
  long long number = 0;
  const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), number);
  // The whole first part has to be read: "101_2" gives 101 and true, "66_1_1_1" gives 66 and
  // false, and "12a_1" stops at the "a" and gives false, as does a number too large for long long.
  if (error != std::errc() || end != first.data() + first.size()) return false;
  return number > 100;
}

void UrlManager::ParseServerJson(const nlohmann::json& object) {
  if (!object.is_object()) return;
  for (const auto& [name, value] : object.items()) {
    if (name == "code" || name == "action_id" || name == "log_content") continue;
    // Names stored by an earlier reply and absent from this one keep their old value.
    m_serverUrlDic[name] = ValueText(value);
  }
}

std::string UrlManager::GetServerData(const std::string& key) const {
  const auto found = m_serverUrlDic.find(key);
  return found != m_serverUrlDic.end() ? found->second : std::string();
}

bool UrlManager::isReview() const { return GetServerData("isss") == (m_majiaMode ? "2" : "1"); }

}  // namespace Tarnwell
