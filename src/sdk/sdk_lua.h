#pragma once

// What the scripts see of the SDK bridge: SDKCenter, Account, Error,
// SDKSyncEvent, SDKHelper, Device, DeviceType, GameAnalysis, DeviceUtil,
// FileUtils, FileUtilsLuaExtention and ApkReader, each under its own name.
// Script callbacks handed to Account are called on the main thread only, from
// the run loop.

namespace lua {
class State;
}

namespace Vrox {

void RegisterSdkLua(lua::State& state);

// The parts, one per file.
void RegisterAccountLua(lua::State& state);
void RegisterDeviceLua(lua::State& state);
void RegisterFileUtilsLua(lua::State& state);

}  // namespace Vrox
