// Device facts come from the rehearsal file; analytics commits are recorded as
// JSON lines in the persistent data folder.
#include <string>

#include "vroxcore/library.h"

using namespace vroxcore;

namespace {

// Answers the device queries and analytics calls of the C interface from the shared Library. A
// device getter passes a small lambda to DeviceFact, which applies it to the configured facts
// under the library mutex; DeviceText adds the malloc'd copy for text. The analytics functions
// take the same mutex around Stage, Lookup and Commit, which have no lock of their own. Guarded
// wraps the bodies, so an exception becomes a fallback value instead of crossing into C.
template <class Read>
auto DeviceFact(const char* entryPoint, Read read) {
  using Result = decltype(read(DeviceFacts{}));
  // The getter lambdas return by value, so text leaves the lock as a copy that a later VroxSetup
  // cannot change. Result{} is 0 for the numbers and an empty string for text.
  return Guarded(entryPoint, Result{}, [&] {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    return read(library.config.device);
  });
}

template <class Read>
char* DeviceText(const char* entryPoint, Read read) {
  return Guarded(entryPoint, static_cast<char*>(nullptr), [&] { return CopyOut(DeviceFact(entryPoint, read)); });
}

}  // namespace

extern "C" {

VROX_API int CDeviceHasNotchInScreen(void) {
  return DeviceFact(__func__, [](const DeviceFacts& d) { return d.notch ? 1 : 0; });
}
VROX_API int CDeviceGetNotchWidth(void) {
  return DeviceFact(__func__, [](const DeviceFacts& d) { return d.notchWidth; });
}
VROX_API int CDeviceGetNotchHeight(void) {
  return DeviceFact(__func__, [](const DeviceFacts& d) { return d.notchHeight; });
}
VROX_API char* CDeviceGetAppVersion(void) {
  return DeviceText(__func__, [](const DeviceFacts& d) { return d.appVersion; });
}
VROX_API char* CDeviceGetAppBuild(void) {
  return DeviceText(__func__, [](const DeviceFacts& d) { return d.appBuild; });
}
VROX_API char* CDeviceGetObbPath(void) {
  return DeviceText(__func__, [](const DeviceFacts& d) { return d.obbPath; });
}
VROX_API char* CDeviceGetAndroidId(void) {
  return DeviceText(__func__, [](const DeviceFacts& d) { return d.androidId; });
}

// Answers a fixed text and needs no earlier set-up call.
VROX_API char* CGameAnalysisPrepare(void) {
  return Guarded(__func__, static_cast<char*>(nullptr), [] { return CopyOut("ready"); });
}

// A key that was never set gives an allocated empty string, not null, because Lookup does not tell
// the two cases apart. The caller has to free it like any other result.
VROX_API char* CGameAnalysisGetOtherInfo(const char* key) {
  return Guarded(__func__, static_cast<char*>(nullptr), [&] {
    Library& library = TheLibrary();
    std::string value;
    {
      std::lock_guard lock(library.mutex);
      value = library.analytics.Lookup(key ? key : "");
    }
    return CopyOut(value);
  });
}

// A null key is dropped, since a std::string must not be built from a null pointer; a null value
// is staged as empty text.
VROX_API void CGameAnalysisSetOtherInfo(const char* key, const char* value) {
  Guarded(__func__, [&] {
    if (!key) return;
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    library.analytics.Stage(key, value ? value : "");
  });
}

VROX_API void CGameAnalysisCommit(void) {
  Guarded(__func__, [] {
    Library& library = TheLibrary();
    std::string error;
    bool written;
    {
      // The file is written with the mutex held, which keeps commits in sequence order but makes
      // other entry points wait for the disk. The report to stderr comes after the release.
      std::lock_guard lock(library.mutex);
      written = library.analytics.Commit(library.dataFolder, &error);
    }
    if (!written) Report(error);
  });
}

}  // extern "C"
