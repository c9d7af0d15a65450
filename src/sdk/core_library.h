#pragma once

// The maker's native SDK library, found by name at run time. Entry points are
// looked up on first call and remembered; a missing library or entry point is
// logged once and every call of it answers the empty result (nothing, false,
// 0, empty text, empty map) instead of failing.

#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "vroxcore/vroxcore.h"  // declarations only: entry points are found at run time

namespace Vrox {

struct CoreDLLName {
  static constexpr const char* VROXCoreDLL = "vroxcore";
};

// Copies a string the library allocated and frees it exactly once; null gives "".
std::string AdoptNativeString(char* text, void (*release)(void*) = &std::free);

class CoreLibrary {
 public:
  // The library file "lib" + VROXCoreDLL + ".so" in `directory`.
  explicit CoreLibrary(std::string directory);
  ~CoreLibrary();
  CoreLibrary(const CoreLibrary&) = delete;
  CoreLibrary& operator=(const CoreLibrary&) = delete;

  // The process-wide library the bridge classes use; it stays loaded until the
  // process ends. Its folder is the one given to SetSharedDirectory before
  // first use, otherwise the build's library folder.
  static CoreLibrary& Shared();
  // Effective only before the first use of Shared(); false (and a warning) after.
  static bool SetSharedDirectory(std::string directory);

  const std::string& Path() const { return m_path; }
  // Opens the library if not yet tried; false when it cannot be loaded.
  bool Available();

  // The address of an entry point, or null (logged once per name unless the
  // entry point is optional).
  void* Find(const char* name, bool optional = false);

  // Hands the application folder and the persistent data folder to a library
  // that asks for them (entry point VroxSetup; a library without it is fine).
  void Configure(const std::string& rootFolder, const std::string& persistentDataFolder);

  template <class Fn>
  Fn* Entry(const char* name) {
    return reinterpret_cast<Fn*>(Find(name));
  }

  // Calls entry point `name` of type Fn, or answers `fallback` without it.
  // VROX_CALL and friends below take Fn from the library's header, so a call
  // cannot disagree with the entry point's declaration.
  template <class Fn, class R, class... Args>
  R Call(const char* name, R fallback, Args... args) {
    Fn* fn = Entry<Fn>(name);
    return fn ? fn(args...) : fallback;
  }
  template <class Fn, class... Args>
  void CallVoid(const char* name, Args... args) {
    if (Fn* fn = Entry<Fn>(name)) fn(args...);
  }
  template <class Fn, class... Args>
  std::string CallString(const char* name, Args... args) {
    return AdoptNativeString(Call<Fn>(name, static_cast<char*>(nullptr), args...));
  }

 private:
  bool OpenLocked();

  std::mutex m_mutex;
  std::string m_path;
  void* m_handle = nullptr;
  bool m_tried = false;
  std::unordered_map<std::string, void*> m_entries;  // null: looked up and missing
};

}  // namespace Vrox

// Native calls by entry-point name: VROX_VOID(library, CAccountLogin),
// VROX_CALL(library, CAccountIsDefault, 0), VROX_STRING(library, CAccountGetName).
#define VROX_CALL(library, fn, fallback, ...) (library).Call<decltype(::fn)>(#fn, fallback __VA_OPT__(, ) __VA_ARGS__)
#define VROX_VOID(library, fn, ...) (library).CallVoid<decltype(::fn)>(#fn __VA_OPT__(, ) __VA_ARGS__)
#define VROX_STRING(library, fn, ...) (library).CallString<decltype(::fn)>(#fn __VA_OPT__(, ) __VA_ARGS__)
#define VROX_BOOL(library, fn, ...) (VROX_CALL(library, fn, 0 __VA_OPT__(, ) __VA_ARGS__) == 1)
