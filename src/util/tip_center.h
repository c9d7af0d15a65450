#pragma once

// The texts the start-up and update screens show before the scripts run,
// read from the tips configuration "Assets/ResSource/Config/TipsConfig.json"
// through the resource manager:
//
//   {"date": "2024-05-01 00:00:00",   // AppConst::isMajia while now (local) is before it
//    "accURL": "http://...",          // kept as accURL
//    "action9": ...,                  // kept as act9Json
//    "tips": [{"name": "retry", "en": "Retry", "de": "Erneut"}, ...]}
//
// The first tip of a name wins. Only the "en" texts are shown. A missing or
// malformed "date" leaves isMajia false (with a warning) and costs no tips.
// Main thread only.

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Tarnwell {

class TipCenter {
 public:
  static constexpr const char* kConfigPath = "Assets/ResSource/Config/TipsConfig.json";

  static TipCenter& Instance();

  TipCenter() = default;
  TipCenter(const TipCenter&) = delete;
  TipCenter& operator=(const TipCenter&) = delete;

  // Reads the configuration again through the resource manager (from the
  // package's plain folder when no registered manifest lists it). While the
  // version registry has not been initialised (early in the start-up) the
  // reading waits for its initialisation, which is started if need be, so a
  // catalogue shipped only inside a built-in bundle is found. A missing or
  // damaged one leaves no tips.
  void InitTips();
  // The same from a configuration text (what InitTips reads).
  void ReadTips(std::string_view configText);

  // The tip's "en" text, or "" when the tip or its text is missing.
  std::string GetTipStr(const std::string& key) const;

  // A "yyyy-MM-dd HH:mm:ss" local date and time ("/" or "T" separators and
  // a missing time of day are accepted); nothing when it is not one.
  static std::optional<std::time_t> ParseLocalDateTime(std::string_view text);

  std::map<std::string, std::map<std::string, std::string>> tipsMap;
  nlohmann::json act9Json;
  std::string accURL;

 private:
  void ReadThroughResources();
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // for a reading that waits
};

}  // namespace Tarnwell
