/*
 * Gathers what is known about the device in two layers: host probes first, then a JSON file laid
 * over them. The constructor works out four folder paths, fills model, id, memory, system and
 * language from the host, and then lets ReadDeviceFile replace single values. A member that is
 * absent or malformed leaves the earlier value standing, whether that came from a probe or from
 * the defaults in the structs. Bad input is never thrown; it ends up as one sentence in
 * loadProblem_ for the owner to log.
 */
#include "engine/device.h"

#include <algorithm>

#include <cstdlib>
#include <functional>
#include <sys/utsname.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/scene.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kDeviceFile = "device.json";

// Widens to long long before multiplying, since the byte count outgrows an int: 1572864 pages of
// 4096 bytes give 6144. Returns 0 when the host does not report either figure.
int HostRamMb() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
}

std::string HostOperatingSystem() {
  utsname name{};
  if (::uname(&name) != 0) return "Unknown";
  return std::string(name.sysname) + " " + name.release;
}

std::string HostModel() {
  utsname name{};
  if (::uname(&name) != 0) return "Headless";
  return std::string("Headless ") + name.machine;
}

// A stable identifier of this host that does not reveal the machine id itself.
std::string HostIdentifier() {
  std::string seed = ReadWholeFile("/etc/machine-id").value_or("");
  if (seed.empty()) {
    // The buffer is one byte longer than the length handed over, so a host name cut off at 255
    // characters still ends in a zero.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) seed = host;
  }
  return fmt::format("{:016x}", std::hash<std::string>{}("tarnwell-device:" + seed));
}

std::string HostLanguage() {
  const char* lang = std::getenv("LANG");
  // Only the first two letters count, so "de_DE.UTF-8" gives "de" and then "German". An unset
  // LANG, or one such as "C", falls through to English.
  const std::string code = lang ? std::string(lang).substr(0, 2) : std::string();
  if (code == "zh") return "Chinese";
  if (code == "ja") return "Japanese";
  if (code == "ko") return "Korean";
  if (code == "fr") return "French";
  if (code == "de") return "German";
  return "English";
}

// The match is exact, case included. An empty result tells readEnum to keep the old value and
// report the member.
std::optional<Reachability> ParseReachability(const std::string& text) {
  if (text == "None") return Reachability::None;
  if (text == "Carrier") return Reachability::Carrier;
  if (text == "LocalArea") return Reachability::LocalArea;
  return std::nullopt;
}

std::optional<DeviceType> ParseDeviceType(const std::string& text) {
  if (text == "Unknown") return DeviceType::Unknown;
  if (text == "Handheld") return DeviceType::Handheld;
  if (text == "Console") return DeviceType::Console;
  if (text == "Desktop") return DeviceType::Desktop;
  return std::nullopt;
}

}  // namespace

Device::Device(fs::path root)
    : dataPath_(root.string()),
      streamingAssetsPath_((root / "package").string()),
      persistentDataPath_((root / "data").string()),
      temporaryCachePath_((root / "cache").string()) {
  // Host facts go in before the file is read, because ReadDeviceFile only overwrites; the other
  // way round the probes would wipe out the file's values.
  facts_.model = HostModel();
  facts_.id = HostIdentifier();
  facts_.ramMb = HostRamMb();
  facts_.os = HostOperatingSystem();
  facts_.language = HostLanguage();
  ReadDeviceFile(root / kDeviceFile);
}

void Device::ReadDeviceFile(const fs::path& file) {
  std::error_code ec;
  // Having no file is normal and leaves loadProblem_ empty. With the error code overload a failed
  // lookup also counts as absent instead of throwing.
  if (!fs::exists(file, ec)) return;
  const std::optional<std::string> text = ReadWholeFile(file);
  // Parsing with exceptions off gives a discarded value for bad text, and an unreadable file gives
  // a null one; the test below turns both into the same message.
  const nlohmann::json doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (doc.is_discarded() || !doc.is_object()) {
    loadProblem_ = "device file " + file.string() + " is not a JSON object; using host defaults";
    return;
  }
  std::string problems;
  auto note = [&](const char* member) { problems += problems.empty() ? member : std::string(", ") + member; };
  auto readString = [&](const char* member, std::string& into) {
    if (!doc.contains(member)) return;
    if (doc[member].is_string()) {
      into = doc[member].get<std::string>();
    } else {
      note(member);
    }
  };
  auto readInt = [&](const char* member, int& into) {
    if (!doc.contains(member)) return;
    // The range is checked as long long before narrowing to int, so a huge number is rejected, not
    // wrapped. 6144 passes; -1, 6144.0 and "6144" are noted as bad.
    if (doc[member].is_number_integer() && doc[member].get<long long>() >= 0 &&
        doc[member].get<long long>() <= 1 << 30) {
      into = doc[member].get<int>();
    } else {
      note(member);
    }
  };
  readString("platform", facts_.platform);
  readString("model", facts_.model);
  readString("id", facts_.id);
  readInt("ramMb", facts_.ramMb);
  readString("os", facts_.os);
  readString("language", facts_.language);
  auto readEnum = [&](const char* member, auto parse, auto& into) {
    if (!doc.contains(member)) return;
    // Starts out empty with the parser's own return type, so a value that is not a string and a
    // word the parser does not know both end in note().
    decltype(parse(std::string())) parsed;
    if (doc[member].is_string()) parsed = parse(doc[member].get<std::string>());
    if (parsed) {
      into = *parsed;
    } else {
      note(member);
    }
  };
  readEnum("deviceType", ParseDeviceType, facts_.type);
  readEnum("reachability", ParseReachability, facts_.reachability);
  readInt("screenWidth", screen_.width);
  readInt("screenHeight", screen_.height);
  if (doc.contains("dpi")) {
    if (doc["dpi"].is_number()) {
      screen_.dpi = doc["dpi"].get<float>();
    } else {
      note("dpi");
    }
  }
  if (doc.contains("safeArea")) {
    const auto& area = doc["safeArea"];
    // All or nothing: one bad element leaves all four safe area fields as they were, so the
    // rectangle is never a mix of file values and defaults.
    const bool ok =
        area.is_array() && area.size() == 4 && std::all_of(area.begin(), area.end(), [](const nlohmann::json& v) {
          return v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 1 << 30;
        });
    if (ok) {
      screen_.safeX = area[0].get<int>();
      screen_.safeY = area[1].get<int>();
      screen_.safeWidth = area[2].get<int>();
      screen_.safeHeight = area[3].get<int>();
    } else {
      note("safeArea");
    }
  }
  // The good members stay applied. A file with "ramMb": -1 and "dpi": "high" reports "bad value of
  // ramMb, dpi" and still sets its valid model.
  if (!problems.empty()) loadProblem_ = "device file " + file.string() + ": bad value of " + problems + "; ignored";
}

const char* ReachabilityName(Reachability r) {
  switch (r) {
    case Reachability::None: return "None";
    case Reachability::Carrier: return "Carrier";
    case Reachability::LocalArea: return "LocalArea";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer. The names
  // above are the words ParseReachability accepts, so the two must change together.
  return "None";
}

const char* DeviceTypeName(DeviceType t) {
  switch (t) {
    case DeviceType::Unknown: return "Unknown";
    case DeviceType::Handheld: return "Handheld";
    case DeviceType::Console: return "Console";
    case DeviceType::Desktop: return "Desktop";
  }
  return "Unknown";
}

}  // namespace engine
