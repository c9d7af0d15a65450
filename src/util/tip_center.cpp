#include "util/tip_center.h"

#include <cstdio>

#include "assets/version_operations.h"
#include "assets/versions.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "resources/resource_mgr_ex.h"
#include "framework/app_const.h"

namespace Tarnwell {

namespace {

std::string AsText(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Sets AppConst::isMajia from the configuration's "date".
void ApplyDate(const nlohmann::json& config) {
  const auto date = config.find("date");
  std::optional<std::time_t> until;
  if (date != config.end() && date->is_string()) until = TipCenter::ParseLocalDateTime(date->get<std::string>());
  if (!until) {
    engine::Log::Warning(std::string("TipCenter: ") + TipCenter::kConfigPath +
                         " has no valid \"date\"; isMajia stays false");
    AppConst::isMajia = false;
    return;
  }
  AppConst::isMajia = std::time(nullptr) < *until;
}

}  // namespace

TipCenter& TipCenter::Instance() {
  static TipCenter instance;
  return instance;
}

void TipCenter::InitTips() {
  tipsMap.clear();
  // The catalogue may ship only inside a built-in bundle, which the resource
  // manager can open only once the version registry knows the package's
  // manifests. Early in the start-up it does not yet: its initialisation is
  // started here (the login scene's load waits for this same one) and the
  // tips are read when it has ended, before any scene or script needs them.
  std::shared_ptr<Strata::InitializeVersions> registry = Strata::Versions::Initialization();
  if (!registry && engine::Engine::Current() != nullptr) registry = Strata::Versions::InitializeAsync();
  if (registry && !registry->isDone()) {
    registry->completed.push_back([this, alive = std::weak_ptr<bool>(m_alive)](Strata::Operation&) {
      if (!alive.expired()) ReadThroughResources();
    });
    return;
  }
  ReadThroughResources();
}

void TipCenter::ReadThroughResources() {
  tipsMap.clear();
  ResManager::ResourceMgrEx* resources = ResManager::ResourceMgrEx::Instance();
  if (resources == nullptr) return;
  if (const auto config = resources->LoadTextAsset(kConfigPath, /*bAfterRemove=*/true)) {
    ReadTips(config->Text());  // now: the released asset may be unloaded by a later sweep
    return;
  }
  // A package without manifests (or whose manifests do not list the
  // catalogue) still has it in its plain folder.
  if (const std::optional<std::string> builtIn = resources->GetEngine().ReadContent(kConfigPath)) ReadTips(*builtIn);
}

void TipCenter::ReadTips(std::string_view configText) {
  tipsMap.clear();
  const nlohmann::json config = nlohmann::json::parse(configText, nullptr, /*allow_exceptions=*/false);
  if (!config.is_object()) {
    engine::Log::Error(std::string("TipCenter: ") + kConfigPath + " is not a JSON object");
    return;
  }
  act9Json = config.value("action9", nlohmann::json());
  ApplyDate(config);
  const auto url = config.find("accURL");
  accURL = url != config.end() && url->is_string() ? url->get<std::string>() : std::string();
  const auto tips = config.find("tips");
  if (tips == config.end() || !tips->is_array()) return;
  for (const nlohmann::json& tip : *tips) {
    if (!tip.is_object()) continue;
    const auto name = tip.find("name");
    if (name == tip.end()) continue;
    const std::string key = AsText(*name);
    if (tipsMap.contains(key)) continue;  // the first one wins
    std::map<std::string, std::string>& texts = tipsMap[key];
    for (const auto& [member, value] : tip.items()) texts[member] = AsText(value);
  }
  engine::Log::Warning("InitTips() 2");
}

std::string TipCenter::GetTipStr(const std::string& key) const {
  const auto tip = tipsMap.find(key);
  if (tip == tipsMap.end()) return {};
  const auto text = tip->second.find("en");
  return text == tip->second.end() ? std::string() : text->second;
}

std::optional<std::time_t> TipCenter::ParseLocalDateTime(std::string_view text) {
  const std::string value(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char dateSep1 = 0, dateSep2 = 0, timeSep = 0;
  int consumed = 0;
  const int fields = std::sscanf(value.c_str(), "%4d%c%2d%c%2d%n%c%2d:%2d:%2d", &year, &dateSep1, &month, &dateSep2,
                                 &day, &consumed, &timeSep, &hour, &minute, &second);
  const bool dateOnly = fields == 5 && static_cast<std::size_t>(consumed) == value.size();
  const bool dateAndTime = fields == 9 && (timeSep == ' ' || timeSep == 'T');
  if (!dateOnly && !dateAndTime) return std::nullopt;
  if (dateSep1 != dateSep2 || (dateSep1 != '-' && dateSep1 != '/')) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return std::nullopt;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  // mktime moves an impossible day (31 April) on; such a date is not one.
  if (local.tm_mday != day || local.tm_mon != month - 1) return std::nullopt;
  return when;
}

}  // namespace Tarnwell
