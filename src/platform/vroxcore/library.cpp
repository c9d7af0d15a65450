#include "vroxcore/library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vroxcore {

// Built on the first call; the language makes that initialisation thread-safe.
Library& TheLibrary() {
  static Library library;
  return library;
}

char* CopyOut(const std::string& text) {
  // One extra byte for the terminator, which the memcpy below copies along with the text.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Must not be called with the library mutex held, as it is not recursive. Guarded calls it before
// the body for that reason.
void CountCall(const char* entryPoint) {
  Library& library = TheLibrary();
  std::lock_guard lock(library.mutex);
  ++library.callCounts[entryPoint];
}

void Report(const std::string& line) { std::fprintf(stderr, "vroxcore: %s\n", line.c_str()); }

}  // namespace vroxcore

using namespace vroxcore;

extern "C" {

// The file is read again even when both arguments are null. Callbacks, toolbar state, call counts
// and jobs already scheduled are left as they are.
VROX_API void VroxSetup(const char* rootFolder, const char* persistentDataFolder) {
  Guarded(__func__, [&] {
    Library& library = TheLibrary();
    std::string error;
    std::lock_guard lock(library.mutex);
    if (rootFolder) library.rootFolder = rootFolder;
    if (persistentDataFolder) library.dataFolder = persistentDataFolder;
    library.config = LoadConfig(library.rootFolder, &error);
    if (!error.empty()) Report(error + "; using the defaults");
    library.loggedIn = false;
    library.otherInfo = library.config.otherInfo;
    library.syncParams.clear();
    library.functionParams.clear();
    library.analytics.Clear();
  });
}

// Bypasses Guarded, so asking for a count does not add one. Using find also avoids creating an
// entry for an unknown name.
VROX_API int VroxCallCount(const char* entryPoint) {
  if (!entryPoint) return 0;
  try {
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    auto it = library.callCounts.find(entryPoint);
    return it == library.callCounts.end() ? 0 : it->second;
  } catch (...) {
    return 0;
  }
}

VROX_API int VroxLiveHandleCount(void) { return static_cast<int>(TheLibrary().dictionaries.LiveCount()); }

VROX_API int VroxWaitIdle(int timeoutMs) {
  try {
    // Wait without the library mutex: jobs scheduled by Fire lock it to read the callbacks, so
    // holding it here would stall them until the timeout.
    return TheLibrary().thread.WaitIdle(timeoutMs) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
