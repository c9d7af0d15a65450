#pragma once

// The game's service addresses: the packaged game configuration
// ("gameconfig.json" in the streaming assets) and the values the account
// server sends back (update URLs, switches), which the update flow stores.

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/component.h"
#include "framework/app_const.h"

namespace Tarnwell {

// The packaged game configuration, with the defaults used when the file is
// missing or unreadable.
struct ServerConfig {
  static constexpr const char* DEFAULT_GAME_URL = "http://127.0.0.1:8000";
  static constexpr const char* DEFAULT_GAME_KEY = "66_1_1_1";

  std::string gameUrl = DEFAULT_GAME_URL;
  std::string source = "0";
  std::string gameKey = DEFAULT_GAME_KEY;  // the game's identifier at the account server
  std::string version = "1.0.";

  // Members missing from the object keep their defaults; numbers and other
  // values are taken as their JSON text.
  static ServerConfig FromJson(const nlohmann::json& object);
};

class UrlManager : public engine::Component {
 public:
  static constexpr const char* GAME_CONFIG_FILE_NAME = "gameconfig.json";

  // Reads the game configuration from the streaming assets.
  void OnInitUrl();
  // Same, from a given file (tools and tests).
  void LoadGameConfig(const std::string& path);

  // Stores every member except "code", "action_id" and "log_content" as text
  // under its name, replacing earlier values.
  void ParseServerJson(const nlohmann::json& object);
  void ParseServerJson(const nlohmann::ordered_json& object) { ParseServerJson(nlohmann::json(object)); }

  std::string GetServerData(const std::string& key) const;
  std::string GetServerDataValue(const std::string& key) const { return GetServerData(key); }
  std::string GetUpdateUrl(bool bSecondUrl) const { return GetServerData(bSecondUrl ? "updateUrl2" : "updateUrl"); }
  std::string GetForceUpdateUrl() const { return GetServerData("force_update_url"); }
  std::string GetLangUpdateUrl() const { return GetServerData("languageUrl"); }
  const std::string& GetGameUrl() const { return m_serverConfig.gameUrl; }
  const std::string& GetAccountUrl() const { return m_serverConfig.gameUrl; }
  const std::string& GetGameKey() const { return m_serverConfig.gameKey; }
  const std::string& GetRightVersion() const { return m_serverConfig.version; }
  const std::string& GetSource() const { return m_serverConfig.source; }
  bool IsOutPackage() const { return isOutPackage; }
  // Whether the server's "isss" value marks a review build: "2" in the
  // alternate-package mode, "1" otherwise.
  bool isReview() const;
  bool GetIsShowUpdateView(const std::string& key) const { return GetServerData(key) == "1"; }
  bool GetIsShowUpdateView() const { return false; }

  // The application's alternate-package mode (AppConst.MajiaMode unless set).
  void SetMajiaMode(bool on) { m_majiaMode = on; }

  const ServerConfig& serverConfig() const { return m_serverConfig; }
  const std::map<std::string, std::string>& serverValues() const { return m_serverUrlDic; }

  // True when the first "_"-separated part of the key, read as a whole
  // number, is greater than 100; false for anything that is not a number.
  static bool KeyIsOutPackage(std::string_view gameKey);

 protected:
  void OnAwake() override { OnInitUrl(); }

 private:
  void UseConfig(ServerConfig config);

  ServerConfig m_serverConfig;
  bool isOutPackage = false;
  std::map<std::string, std::string> m_serverUrlDic;
  bool m_majiaMode = AppConst::MajiaMode;
};

}  // namespace Tarnwell
