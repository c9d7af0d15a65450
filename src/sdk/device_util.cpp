/*
 * Offers static device facts that need neither a Device object nor the vroxcore library. Most are
 * read from the current engine at the moment of the call, while the address comes from the network
 * interfaces.
 */
#include "sdk/device_util.h"

#include "sdk/device.h"
#include "sdk/engine_device.h"
#include "sdk/network_address.h"

namespace Tarnwell {
namespace {

// Without an engine nothing reports the network unreachable.
engine::Reachability Reachability() {
  const engine::Device* device = Vrox::EngineDevice();
  return device ? device->NetworkReachability() : engine::Reachability::LocalArea;
}

}  // namespace

// Without an engine, this and IsWifi both answer true, because Reachability falls back to
// LocalArea.
bool DeviceUtil::NetAvailable() { return Reachability() != engine::Reachability::None; }
bool DeviceUtil::IsWifi() { return Reachability() == engine::Reachability::LocalArea; }

std::string DeviceUtil::GetSystemLanguage() {
  return Vrox::ReadEngineDevice([](const engine::Device& d) { return d.Language(); });
}
std::string DeviceUtil::UUID() {
  return Vrox::ReadEngineDevice([](const engine::Device& d) { return d.Identifier(); });
}
std::string DeviceUtil::DeviceModel() {
  return Vrox::ReadEngineDevice([](const engine::Device& d) { return d.Model(); });
}
std::string DeviceUtil::SystemVersion() {
  return Vrox::ReadEngineDevice([](const engine::Device& d) { return d.OperatingSystem(); });
}

// Goes through the enum and back, so an unknown platform text comes out as "Android", not as
// itself.
std::string DeviceUtil::DeviceType() { return Vrox::DeviceTypeName(Vrox::CurrentDeviceType()); }

std::string DeviceUtil::IpAddress() { return Vrox::PickIpAddress(Vrox::ListInterfaceAddresses()); }

}  // namespace Tarnwell
