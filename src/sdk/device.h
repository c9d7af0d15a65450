#pragma once

// Facts about the phone: from the engine where it knows them, from the native
// library for the rest (notch, application version, expansion file, id).

#include <string>

#include "sdk/core_library.h"

namespace Vrox {

enum class DeviceType {
  None = 0,
  iPhone = 1,
  iPad = 2,
  iTouch = 3,
  Mac = 4,
  Android = 5,
  Windows = 6,
  AndroidTV = 7,
  WP = 8,
};

const char* DeviceTypeName(DeviceType type);
// The type named by a platform text ("Android", "iPhone", ...); Android for
// any other text, as the runtime is built for Android first.
DeviceType DeviceTypeFromPlatform(const std::string& platform);
// The type of the running engine's device (Android without an engine).
DeviceType CurrentDeviceType();

class Device {
 public:
  static constexpr const char* VROXCoreDLL = CoreDLLName::VROXCoreDLL;

  explicit Device(CoreLibrary& library = CoreLibrary::Shared()) : m_library(library) {}

  // From the engine's platform fact (Android unless the device says otherwise).
  DeviceType GetDeviceType() const;
  std::string GetDeviceModel() const;
  std::string GetIP() const;
  bool HasNotchInScreen();
  int GetNotchWidth();
  int GetNotchHeight();
  std::string GetUdid() const;
  int GetDeviceRam() const;  // MB
  std::string GetDeviceSystem() const;
  std::string GetAppVersion();
  std::string GetAppBuild();
  std::string GetObbPath();
  std::string GetAndroidId();
  static bool IsAndroid64bit() { return sizeof(void*) == 8; }

 private:
  CoreLibrary& m_library;
};

}  // namespace Vrox
