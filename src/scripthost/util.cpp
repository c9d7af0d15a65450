/*
 * Implements the helpers shared by native code and scripts: lenient number conversion, date
 * arithmetic, digests, file reading limited to the device's folders, and lookups through the
 * current engine. The engine and the script host are looked up anew at each call, and their
 * absence is answered with a fallback value. File readers pass through IsReadablePath before
 * touching content, and date functions bring both accepted forms to milliseconds first. The memory
 * hooks and luaPaths are the state kept here.
 */
#include "scripthost/util.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/transform.h"
#include "framework/app_const.h"
#include "framework/facade.h"

namespace Tarnwell {

namespace {

engine::Engine* CurrentEngine() { return engine::Engine::Current(); }

// Round half to even, as numeric conversions of the scripts' values do.
double RoundHalfEven(double value) { return value - std::remainder(value, 1.0); }

// Booleans count as 1 or 0, and text must be a number in full apart from surrounding white space.
// The result may still be infinite or NaN, because from_chars accepts such words, so callers test
// for finiteness.
std::optional<double> NumberOf(const ScriptValue& value) {
  if (const double* number = std::get_if<double>(&value)) return *number;
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? 1.0 : 0.0;
  if (const std::string* text = std::get_if<std::string>(&value)) {
    std::string_view digits = *text;
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back()))) digits.remove_suffix(1);
    // from_chars takes a leading minus but not a plus, so "+5" would fail without this.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // Checking the end pointer refuses partly numeric text: "12px" stops at "p" and gives nothing
    // instead of 12. Empty text ends here too, with an error code.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return parsed;
  }
  return std::nullopt;
}

template <class Int>
Int WholeNumber(const ScriptValue& value) {
  const std::optional<double> number = NumberOf(value);
  if (!number || !std::isfinite(*number)) return 0;
  // Rounding comes before the range check, so the check sees the value that is cast. 2.5 becomes 2
  // and 3.5 becomes 4.
  const double rounded = RoundHalfEven(*number);
  // Bounds as doubles: the upper one exactly 2^digits, which is out of range.
  constexpr double upper = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
  constexpr double lower = static_cast<double>(std::numeric_limits<Int>::min());
  // Casting a double outside the integer's range is undefined behaviour, so such values give 0
  // rather than the nearest limit. For a 32-bit int, 2147483647 passes and 2147483648 gives 0.
  if (rounded < lower || rounded >= upper) return 0;
  return static_cast<Int>(rounded);
}

std::string Hex(const unsigned char* bytes, unsigned int count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (unsigned int i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end.
  year -= month <= 2 ? 1 : 0;
  // Division truncates towards zero; taking 399 off negative years makes it round down, which
  // keeps yoe within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  // Day of the March-based year, from 0. For January the month index is 10, so 1 January gives
  // (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and the last term moves day 0 to 1970-01-01. That date has era
  // 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<double> ParseDateText(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  // The separator is matched but not counted, so a full date and time yields 6 fields. The final
  // %c catches trailing text: one more character makes 7, which is refused below.
  const int fields =
      std::sscanf(text.c_str(), "%4d-%2u-%2u%*1[ T]%2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second, &tail);
  // The length test stops a text with a broken time part, such as "2024-05-01 xx", from passing as
  // a bare date, since it also yields 3 fields.
  const bool dateOnly = fields == 3 && text.size() == 10;
  if (!(fields == 6 || dateOnly)) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  const std::int64_t days = DaysFromCivil(year, month, day);
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<double>(seconds) * 1000.0;
}

}  // namespace

std::vector<std::string> Util::luaPaths;

Util::MemoryHooks& Util::Hooks() {
  // Built on first use, so hooks can be installed at any point of start-up, whatever order static
  // objects are built in.
  static MemoryHooks hooks;
  return hooks;
}

// Replaces the whole set: a hook left empty in the new one is no longer called, even if it was
// installed before.
void Util::SetMemoryHooks(MemoryHooks hooks) { Hooks() = std::move(hooks); }

LuaManager* Util::ScriptHost() { return dynamic_cast<LuaManager*>(Facade::FindManager(ManagerName::Lua)); }

std::string Util::MethodName(std::string_view module, std::string_view func) {
  std::string name(module);
  name += '.';
  name += func;
  return name;
}

lua::FunctionRef Util::GetLuaMethod(std::string_view module, std::string_view func) {
  LuaManager* host = ScriptHost();
  return host != nullptr ? host->GetLuaFunction(MethodName(module, func)) : lua::FunctionRef();
}

int Util::Int(const ScriptValue& value) { return WholeNumber<int>(value); }

std::int64_t Util::Long(const ScriptValue& value) { return WholeNumber<std::int64_t>(value); }

float Util::Float(const ScriptValue& value) {
  const std::optional<double> number = NumberOf(value);
  if (!number || !std::isfinite(*number)) return 0;
  // Works in hundredths, halves to even: 0.125 becomes 12.5, then 12, and returns 0.12.
  return static_cast<float>(RoundHalfEven(*number * 100.0) / 100.0);
}

int Util::Random(int min, int max) {
  engine::Engine* engine = CurrentEngine();
  return engine != nullptr ? engine->GetRandom().Range(min, max) : min;
}

float Util::Random(float min, float max) {
  engine::Engine* engine = CurrentEngine();
  return engine != nullptr ? engine->GetRandom().Range(min, max) : min;
}

std::string Util::Uid(std::string_view uid) {
  const std::size_t last = uid.find_last_of('_');
  // "npc_12_7" gives "7"; a text ending in "_" gives an empty string.
  return std::string(last == std::string_view::npos ? uid : uid.substr(last + 1));
}

std::int64_t Util::GetTime() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

engine::Transform* Util::Child(engine::Transform& from, std::string_view path) { return from.Find(path); }

engine::Transform* Util::Peer(engine::Transform& from, std::string_view name) {
  engine::Transform* parent = from.Parent();
  return parent != nullptr ? parent->Find(name) : nullptr;
}

void Util::ClearChild(engine::Transform& parent) {
  // Iterates over a copy of the list, so changes to the parent's children during the loop cannot
  // invalidate it.
  const std::vector<engine::Transform*> children = parent.Children();
  for (engine::Transform* child : children) child->GetObject().Destroy();
}

std::string Util::md5(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    engine::Log::Error("Util.md5: the digest failed");
    return {};
  }
  return Hex(digest, length);
}

// Without a current engine no folder is known, so every path is refused, and GetFileText and
// md5file return "".
bool Util::IsReadablePath(const std::string& path) {
  engine::Engine* engine = CurrentEngine();
  if (engine == nullptr || path.empty()) return false;
  const engine::Device& device = engine->GetDevice();
  for (const std::string* folder : {&device.DataPath(), &device.StreamingAssetsPath(), &device.PersistentDataPath(),
                                    &device.TemporaryCachePath()}) {
    // An empty folder setting is skipped, so it never serves as a base to compare against.
    if (!folder->empty() && IsInsideFolder(*folder, path)) return true;
  }
  return false;
}

std::string Util::GetFileText(const std::string& path) {
  if (!IsReadablePath(path)) {
    engine::Log::Warning("Util.GetFileText refuses a path outside the application's folders: " + path);
    return {};
  }
  std::optional<std::string> text = engine::ReadWholeFile(path);
  if (!text) {
    engine::Log::Warning("Util.GetFileText cannot read " + path);
    return {};
  }
  return std::move(*text);
}

std::string Util::md5file(const std::string& path) {
  if (!IsReadablePath(path)) {
    engine::Log::Warning("Util.md5file refuses a path outside the application's folders: " + path);
    return {};
  }
  std::optional<std::string> bytes = engine::ReadWholeFile(path);
  if (!bytes) {
    engine::Log::Warning("Util.md5file cannot read " + path);
    return {};
  }
  return md5(*bytes);
}

void Util::ClearMemory() {
  // Native memory has no collector to run; the engine's unused assets and
  // then the Lua heap are what can be given back.
  if (Hooks().unloadUnusedAssets) Hooks().unloadUnusedAssets();
  if (LuaManager* host = ScriptHost()) host->LuaGC();
}

std::int64_t Util::GetLuaObjectCount() {
  LuaManager* host = ScriptHost();
  // The host can exist without a Lua state, so both are checked before counting.
  return host != nullptr && host->State() != nullptr ? host->State()->LiveObjectCount() : 0;
}

void Util::RemoveUnusedTexture() {
  if (Hooks().removeUnusedTextures) Hooks().removeUnusedTextures();
}

bool Util::NetAvailable() {
  engine::Engine* engine = CurrentEngine();
  // Without an engine the network counts as available, whereas IsWifi answers false in the same
  // case.
  return engine == nullptr || engine->GetDevice().NetworkReachability() != engine::Reachability::None;
}

bool Util::IsWifi() {
  engine::Engine* engine = CurrentEngine();
  return engine != nullptr && engine->GetDevice().NetworkReachability() == engine::Reachability::LocalArea;
}

std::string Util::DataPath() {
  engine::Engine* engine = CurrentEngine();
  if (engine == nullptr) return {};
  const engine::Device& device = engine->GetDevice();
  const bool phone = device.Type() == engine::DeviceType::Handheld;
  std::string appName(AppConst::AppName);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(appName.begin(), appName.end(), appName.begin(), [](unsigned char c) { return std::tolower(c); });
  return (phone ? device.PersistentDataPath() : device.DataPath()) + "/" + appName + "/";
}

void Util::CreateDataPath() {
  const std::string folder = DataPath();
  if (folder.empty()) return;
  std::error_code ec;
  // The error_code overload reports failure without throwing, and a folder that already exists is
  // not an error, so repeated calls do no harm.
  std::filesystem::create_directories(folder, ec);
  if (ec) engine::Log::Warning("Util: cannot create the data folder " + folder + ": " + ec.message());
}

void Util::Log(std::string_view text) { engine::Log::Info(text); }
void Util::LogWarning(std::string_view text) { engine::Log::Warning(text); }
void Util::LogError(std::string_view text) { engine::Log::Error(text); }

// A boolean is not a date, and neither is a number written as text: "1700000000000" fails the date
// pattern.
std::optional<double> Util::DateMilliseconds(const ScriptValue& date) {
  if (const double* ms = std::get_if<double>(&date))
    return std::isfinite(*ms) ? std::optional<double>(*ms) : std::nullopt;
  if (const std::string* text = std::get_if<std::string>(&date)) return ParseDateText(*text);
  return std::nullopt;
}

std::optional<double> Util::DateDiff(const ScriptValue& a, const ScriptValue& b) {
  const std::optional<double> first = DateMilliseconds(a);
  const std::optional<double> second = DateMilliseconds(b);
  if (!first || !second) return std::nullopt;
  // The sign follows the order of the arguments: "2024-05-02" against "2024-05-01" gives 86400,
  // and swapped gives -86400.
  return (*first - *second) / 1000.0;
}

}  // namespace Tarnwell
