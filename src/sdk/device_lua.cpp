// Device, DeviceType, GameAnalysis and DeviceUtil for the scripts.
#include <memory>

#include "lua/binding.h"
#include "sdk/device.h"
#include "sdk/device_util.h"
#include "sdk/game_analysis.h"
#include "sdk/sdk_lua.h"

namespace Vrox {
namespace {

// Scripts compare the result of GetDeviceType with these names. A new device type needs an entry
// here as well as in the enum and in kTypeNames; without it C++ could still return the value, but
// scripts would have no name for it.
void RegisterDeviceType(lua::State& state) {
  lua::RegisterEnum(state, "DeviceType",
                    {{"None", DeviceType::None},
                     {"iPhone", DeviceType::iPhone},
                     {"iPad", DeviceType::iPad},
                     {"iTouch", DeviceType::iTouch},
                     {"Mac", DeviceType::Mac},
                     {"Android", DeviceType::Android},
                     {"Windows", DeviceType::Windows},
                     {"AndroidTV", DeviceType::AndroidTV},
                     {"WP", DeviceType::WP}});
}

// Engine-backed and library-backed getters are bound alike, so a script can't tell an absent fact
// from an empty one: both arrive as 0, false or empty text. IsAndroid64bit is static because it
// depends only on the pointer size of the build and needs no Device object. Unlike GameAnalysis,
// no New is bound here.
void RegisterDevice(lua::State& state) {
  lua::ClassBuilder<Device>(state, "Device")
      .Constant("VROXCoreDLL", std::string(Device::VROXCoreDLL))
      .Method("GetDeviceType", &Device::GetDeviceType)
      .Method("GetDeviceModel", &Device::GetDeviceModel)
      .Method("GetIP", &Device::GetIP)
      .Method("HasNotchInScreen", &Device::HasNotchInScreen)
      .Method("GetNotchWidth", &Device::GetNotchWidth)
      .Method("GetNotchHeight", &Device::GetNotchHeight)
      .Method("GetUdid", &Device::GetUdid)
      .Method("GetDeviceRam", &Device::GetDeviceRam)
      .Method("GetDeviceSystem", &Device::GetDeviceSystem)
      .Method("GetAppVersion", &Device::GetAppVersion)
      .Method("GetAppBuild", &Device::GetAppBuild)
      .Method("GetObbPath", &Device::GetObbPath)
      .Method("GetAndroidId", &Device::GetAndroidId)
      .Static("IsAndroid64bit", &Device::IsAndroid64bit);
}

// Each New makes a separate object under shared ownership, so state set on one is not put on
// another by this binding.
void RegisterGameAnalysis(lua::State& state) {
  lua::ClassBuilder<GameAnalysis>(state, "GameAnalysis")
      .Constant("VROXCoreDLL", std::string(GameAnalysis::VROXCoreDLL))
      .Static("New", [] { return std::make_shared<GameAnalysis>(); })
      .Method("Prepare", &GameAnalysis::Prepare)
      .Method("GetOtherInfo", &GameAnalysis::GetOtherInfo)
      .Method("SetOtherInfo", &GameAnalysis::SetOtherInfo)
      .Method("Commit", &GameAnalysis::Commit);
}

// These are bound as properties, not methods, including GetSystemLanguage despite its name.
// DeviceType here is text such as "Android", whereas Device.GetDeviceType gives the enum value;
// MacAddress is always empty text.
void RegisterDeviceUtil(lua::State& state) {
  using Tarnwell::DeviceUtil;
  lua::ClassBuilder<DeviceUtil>(state, "DeviceUtil")
      .StaticProperty("NetAvailable", &DeviceUtil::NetAvailable)
      .StaticProperty("GetSystemLanguage", &DeviceUtil::GetSystemLanguage)
      .StaticProperty("UUID", &DeviceUtil::UUID)
      .StaticProperty("DeviceModel", &DeviceUtil::DeviceModel)
      .StaticProperty("SystemVersion", &DeviceUtil::SystemVersion)
      .StaticProperty("IsWifi", &DeviceUtil::IsWifi)
      .StaticProperty("DeviceType", &DeviceUtil::DeviceType)
      .StaticProperty("IpAddress", &DeviceUtil::IpAddress)
      .StaticProperty("MacAddress", &DeviceUtil::MacAddress);
}

}  // namespace

// The helpers above are local to this file, so a newly added one has no effect until it is called
// from here.
void RegisterDeviceLua(lua::State& state) {
  RegisterDeviceType(state);
  RegisterDevice(state);
  RegisterGameAnalysis(state);
  RegisterDeviceUtil(state);
}

}  // namespace Vrox
