/*
 * Turns the rehearsal JSON into a Config. Parsing starts from a default-constructed Config, and
 * the Read overloads overwrite a field only when its key is present with the right type, so the
 * defaults live in the struct definitions alone. LoadConfig supplies the text, ParseConfig checks
 * the root and hands the sections to the helpers. Bad values inside a section are skipped
 * silently; the one error reported is a root that is not an object.
 */
#include "vroxcore/config.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace vroxcore {
namespace {

using nlohmann::json;

// A missing section, or one that is not an object, reads as an empty object, so callers need no
// check of their own. The result refers either into root or to the static empty object, so root
// must outlive it.
const json& Section(const json& root, const char* name) {
  static const json kEmpty = json::object();
  auto it = root.find(name);
  return it != root.end() && it->is_object() ? *it : kEmpty;
}

// The type check comes before get, which would throw on a mismatch; out then keeps the value it
// came in with.
void Read(const json& section, const char* key, std::string& out) {
  auto it = section.find(key);
  if (it != section.end() && it->is_string()) out = it->get<std::string>();
}

// Numbers written with a fraction are not integers to the JSON library: a delay_ms of 250 is
// taken, while 250.0 or "250" leaves the default.
void Read(const json& section, const char* key, int& out) {
  auto it = section.find(key);
  if (it != section.end() && it->is_number_integer()) out = it->get<int>();
}

void Read(const json& section, const char* key, bool& out) {
  auto it = section.find(key);
  if (it != section.end() && it->is_boolean()) out = it->get<bool>();
}

void ReadAccount(const json& s, AccountFacts& a) {
  Read(s, "name", a.name);
  Read(s, "id", a.id);
  Read(s, "session_id", a.sessionId);
  Read(s, "gender", a.gender);
  Read(s, "locale", a.locale);
  Read(s, "email", a.email);
  Read(s, "profile_image", a.profileImage);
  Read(s, "channel_id", a.channelId);
  Read(s, "channel_name", a.channelName);
  Read(s, "app_id", a.appId);
  Read(s, "app_key", a.appKey);
}

void ReadFeatures(const json& s, Features& f) {
  Read(s, "is_default", f.isDefault);
  Read(s, "user_center", f.userCenter);
  Read(s, "service_center", f.serviceCenter);
  Read(s, "exit_window", f.exitWindow);
}

// Any result other than "failure" or "cancel", including a misspelt one, leaves the default
// outcome, Success.
void ReadLogin(const json& s, LoginRehearsal& l) {
  std::string result = "success";
  Read(s, "result", result);
  if (result == "failure") l.outcome = LoginOutcome::Failure;
  if (result == "cancel") l.outcome = LoginOutcome::Cancel;
  Read(s, "delay_ms", l.delayMs);
  Read(s, "error_code", l.errorCode);
  auto text = s.find("error_text");
  // Kept apart from the text itself, because an error_text of "" is present and must differ from
  // an absent one, which becomes NULL in the callback.
  l.hasErrorText = text != s.end() && text->is_string();
  if (l.hasErrorText) l.errorText = text->get<std::string>();
}

void ReadDevice(const json& s, DeviceFacts& d) {
  Read(s, "notch", d.notch);
  Read(s, "notch_width", d.notchWidth);
  Read(s, "notch_height", d.notchHeight);
  Read(s, "app_version", d.appVersion);
  Read(s, "app_build", d.appBuild);
  Read(s, "obb_path", d.obbPath);
  Read(s, "android_id", d.androidId);
}

// Values that are not strings are skipped rather than converted: {"a": "1", "b": 2} stores a
// alone.
void ReadOtherInfo(const json& s, std::map<std::string, std::string>& info) {
  for (const auto& [key, value] : s.items())
    if (value.is_string()) info[key] = value.get<std::string>();
}

}  // namespace

Config ParseConfig(const std::string& text, std::string* error) {
  Config config;
  // With exceptions off, malformed text gives a discarded value. That is not an object either, so
  // the check below catches both broken JSON and a valid root of another kind such as [1].
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) {
    if (error) *error = "vroxcore.json is not a JSON object";
    return config;
  }
  ReadAccount(Section(root, "account"), config.account);
  ReadFeatures(Section(root, "features"), config.features);
  ReadLogin(Section(root, "login"), config.login);
  // This reference and the two like it below point into root or the static empty object, so root
  // has to stay alive until the reads are done.
  const json& init = Section(root, "init");
  Read(init, "code", config.initCode);
  Read(init, "delay_ms", config.initDelayMs);
  const json& logout = Section(root, "logout");
  Read(logout, "from", config.logoutFrom);
  Read(logout, "switch_from", config.switchFrom);
  Read(logout, "delay_ms", config.logoutDelayMs);
  const json& binding = Section(root, "binding");
  Read(binding, "code", config.bindingCode);
  Read(binding, "result", config.bindingResult);
  Read(binding, "delay_ms", config.bindingDelayMs);
  Read(Section(root, "comment"), "code", config.commentCode);
  Read(Section(root, "share"), "code", config.shareCode);
  ReadOtherInfo(Section(root, "other_info"), config.otherInfo);
  ReadDevice(Section(root, "device"), config.device);
  return config;
}

// A file that cannot be opened leaves error untouched, so set-up stays quiet about it. An empty
// file does open, fails to parse and sets the error.
Config LoadConfig(const std::string& rootFolder, std::string* error) {
  std::ifstream in(rootFolder + "/vroxcore.json", std::ios::binary);
  if (!in) return Config{};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseConfig(text.str(), error);
}

}  // namespace vroxcore
