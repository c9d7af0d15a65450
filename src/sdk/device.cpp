/*
 * Answers questions about the device from three sources: the running engine, the machine's network
 * interfaces and the vroxcore library. Engine facts pass through EngineDevice, which is null
 * without an engine, so readers fall back to an empty value or to Android. Library facts go
 * through the VROX macros, which give 0 or empty text when the entry point is missing.
 */
#include "sdk/device.h"

#include <iterator>

#include "engine/engine.h"
#include "sdk/engine_device.h"
#include "sdk/network_address.h"

namespace Vrox {
namespace {

// Indexed by the numeric value of DeviceType, so the order must follow the enum; a name moved here
// would change both directions of the conversion.
constexpr const char* kTypeNames[] = {"None",    "iPhone",  "iPad",      "iTouch", "Mac",
                                      "Android", "Windows", "AndroidTV", "WP"};

}  // namespace

const engine::Device* EngineDevice() {
  engine::Engine* current = engine::Engine::Current();
  return current ? &current->GetDevice() : nullptr;
}

const char* DeviceTypeName(DeviceType type) {
  // A negative value turns into a huge index and so also gives "None". With nine names, 7 gives
  // "AndroidTV" and 9 gives "None".
  auto index = static_cast<std::size_t>(type);
  return index < std::size(kTypeNames) ? kTypeNames[index] : "None";
}

DeviceType DeviceTypeFromPlatform(const std::string& platform) {
  // The match is exact and case-sensitive: "iPad" gives 2, while "ipad" matches nothing and ends
  // as Android.
  for (std::size_t i = 0; i < std::size(kTypeNames); ++i)
    if (platform == kTypeNames[i]) return static_cast<DeviceType>(i);
  return DeviceType::Android;
}

DeviceType CurrentDeviceType() {
  const engine::Device* device = EngineDevice();
  return device ? DeviceTypeFromPlatform(device->Platform()) : DeviceType::Android;
}

DeviceType Device::GetDeviceType() const { return CurrentDeviceType(); }

std::string Device::GetDeviceModel() const {
  return ReadEngineDevice([](const engine::Device& d) { return d.Model(); });
}
std::string Device::GetUdid() const {
  return ReadEngineDevice([](const engine::Device& d) { return d.Identifier(); });
}
int Device::GetDeviceRam() const {
  return ReadEngineDevice([](const engine::Device& d) { return d.RamMb(); });
}
std::string Device::GetDeviceSystem() const {
  return ReadEngineDevice([](const engine::Device& d) { return d.OperatingSystem(); });
}

std::string Device::GetIP() const { return PickIpAddress(ListInterfaceAddresses()); }

// Any nonzero answer counts as a notch, unlike VROX_BOOL, which accepts only 1.
bool Device::HasNotchInScreen() { return VROX_CALL(m_library, CDeviceHasNotchInScreen, 0) != 0; }
int Device::GetNotchWidth() { return VROX_CALL(m_library, CDeviceGetNotchWidth, 0); }
int Device::GetNotchHeight() { return VROX_CALL(m_library, CDeviceGetNotchHeight, 0); }
std::string Device::GetAppVersion() { return VROX_STRING(m_library, CDeviceGetAppVersion); }
std::string Device::GetAppBuild() { return VROX_STRING(m_library, CDeviceGetAppBuild); }
std::string Device::GetObbPath() { return VROX_STRING(m_library, CDeviceGetObbPath); }
std::string Device::GetAndroidId() { return VROX_STRING(m_library, CDeviceGetAndroidId); }

}  // namespace Vrox
