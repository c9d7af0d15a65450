#include "sdk/core_library.h"

#include <dlfcn.h>

#include "engine/log.h"

namespace Vrox {
namespace {

std::string& SharedDirectory() {
  static std::string directory = TARNWELL_VROXCORE_DIR;
  return directory;
}

bool& SharedCreated() {
  static bool created = false;
  return created;
}

std::mutex& SharedMutex() {
  static std::mutex mutex;
  return mutex;
}

// dlerror hands out its message and clears it, so it is read once into a local; calling it twice
// would lose the text.
std::string LastDlError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

std::string AdoptNativeString(char* text, void (*release)(void*)) {
  if (!text) return {};
  std::string copy;
  // Building the copy can throw when memory runs out; the native buffer is then released before
  // the exception travels on.
  try {
    copy = text;
  } catch (...) {
    release(text);
    throw;
  }
  release(text);
  return copy;
}

CoreLibrary::CoreLibrary(std::string directory)
    : m_path(std::move(directory) + "/lib" + CoreDLLName::VROXCoreDLL + ".so") {}

// Entry points may still be held by callers elsewhere only through this
// object, so closing the library with it is safe; the shared one is never destroyed.
CoreLibrary::~CoreLibrary() {
  if (m_handle) dlclose(m_handle);
}

CoreLibrary& CoreLibrary::Shared() {
  std::lock_guard lock(SharedMutex());
  static CoreLibrary* shared = nullptr;
  if (!shared) {
    // Construction only builds the path and loads nothing, so the lock is held briefly. The dlopen
    // waits for the first lookup.
    shared = new CoreLibrary(SharedDirectory());
    SharedCreated() = true;
  }
  return *shared;
}

bool CoreLibrary::SetSharedDirectory(std::string directory) {
  std::lock_guard lock(SharedMutex());
  if (SharedCreated()) {
    engine::Log::Warning("===-VROX the vroxcore library is already in use; its folder stays as it was");
    return false;
  }
  SharedDirectory() = std::move(directory);
  return true;
}

bool CoreLibrary::Available() {
  std::lock_guard lock(m_mutex);
  return OpenLocked();
}

bool CoreLibrary::OpenLocked() {
  if (m_tried) return m_handle != nullptr;
  m_tried = true;
  m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) engine::Log::Error("===-VROX cannot load the vroxcore library " + m_path + ": " + LastDlError());
  return m_handle != nullptr;
}

void* CoreLibrary::Find(const char* name, bool optional) {
  std::lock_guard lock(m_mutex);
  auto known = m_entries.find(name);
  if (known != m_entries.end()) return known->second;
  void* address = nullptr;
  if (OpenLocked()) {
    dlerror();
    address = dlsym(m_handle, name);
    if (!address && !optional)
      engine::Log::Error(std::string("===-VROX vroxcore entry point ") + name + " not found: " + LastDlError());
  } else if (!optional) {
    engine::Log::Error(std::string("===-VROX vroxcore entry point ") + name +
                       " unavailable: the library is not loaded");
  }
  m_entries.emplace(name, address);
  return address;
}

void CoreLibrary::Configure(const std::string& rootFolder, const std::string& persistentDataFolder) {
  if (auto* setup = reinterpret_cast<decltype(::VroxSetup)*>(Find("VroxSetup", true)))
    setup(rootFolder.c_str(), persistentDataFolder.c_str());
}

}  // namespace Vrox
