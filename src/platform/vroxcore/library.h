// The library's process-wide state behind the C entry points.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vroxcore/analytics.h"
#include "vroxcore/callback_thread.h"
#include "vroxcore/config.h"
#include "vroxcore/dictionaries.h"
#include "vroxcore/vroxcore.h"

namespace vroxcore {

struct Callbacks {
  VroxLoginFinishedFn loginFinished = nullptr;
  VroxLoginCancelFn loginCancel = nullptr;
  VroxLogoutFinishedFn logoutFinished = nullptr;
  VroxBindingFinishedFn bindingFinished = nullptr;
  VroxInitFinishedFn initFinished = nullptr;
  VroxCommentFinishedFn commentFinished = nullptr;
  VroxShareFinishedFn shareFinished = nullptr;
};

struct Library {
  std::mutex mutex;  // guards every field but the two self-locking members below
  Config config;
  std::string rootFolder;
  std::string dataFolder;
  Callbacks callbacks;
  bool initialised = false;
  bool initAnnounced = false;
  bool loggedIn = false;
  bool toolbarVisible = false;
  int toolbarPlace = 0;
  std::map<std::string, std::string> otherInfo;
  std::map<std::string, std::string> syncParams;
  std::vector<std::pair<std::string, std::string>> functionParams;
  Analytics analytics;
  std::map<std::string, int> callCounts;

  Dictionaries dictionaries;
  CallbackThread thread;  // last: destroyed first, so no job outlives the state it reads
};

Library& TheLibrary();

// A malloc'd copy the caller frees with free(); null when memory runs out.
char* CopyOut(const std::string& text);

void CountCall(const char* entryPoint);

// Runs the body of an entry point: counts the call and keeps every C++
// exception inside the library, answering `fallback` instead.
template <class R, class Body>
R Guarded(const char* entryPoint, R fallback, Body&& body) noexcept {
  try {
    CountCall(entryPoint);
    return body();
  } catch (...) {
    return fallback;
  }
}

template <class Body>
void Guarded(const char* entryPoint, Body&& body) noexcept {
  Guarded(entryPoint, 0, [&] {
    body();
    return 0;
  });
}

// Calls a registered callback on the library thread after `delayMs`. The
// pointer is read when the job runs, so a callback replaced meanwhile wins.
template <class Invoke>
void Fire(int delayMs, Invoke invoke) {
  Library& library = TheLibrary();
  library.thread.Schedule(delayMs, [&library, invoke] {
    Callbacks callbacks;
    {
      std::lock_guard lock(library.mutex);
      callbacks = library.callbacks;
    }
    invoke(callbacks);
  });
}

// Writes a diagnostic line to stderr: this library has no log of its own.
void Report(const std::string& line);

}  // namespace vroxcore
