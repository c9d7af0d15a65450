#pragma once

// Device facts from the engine alone, for scripts that need no SDK.

#include <string>

namespace Tarnwell {

class DeviceUtil {
 public:
  static bool NetAvailable();              // unless the network is unreachable
  static std::string GetSystemLanguage();  // e.g. "English"
  static std::string UUID();
  static std::string DeviceModel();
  static std::string SystemVersion();
  static bool IsWifi();             // reachable through a local area network
  static std::string DeviceType();  // "Android" unless the device says otherwise
  static std::string IpAddress();
  static std::string MacAddress() { return {}; }
};

}  // namespace Tarnwell
