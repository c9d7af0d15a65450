#pragma once

// Loadables: reference-counted loaded items (manifest loaders, bundles,
// assets, scenes), advanced every frame by the driver while loading. Main
// thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/task.h"

namespace Strata {

enum class LoadableStatus {
  Wait = 0,
  Loading = 1,
  DependentLoading = 2,
  SuccessToLoad = 3,
  FailedToLoad = 4,
  Unloaded = 5,
  CheckVersion = 6,
  Downloading = 7,
};
const char* LoadableStatusName(LoadableStatus status);

class Reference {
 public:
  int count = 0;
  void Retain() { ++count; }
  void Release() { --count; }
  bool unused() const { return count <= 0; }
};

class Loadable : public engine::AsyncOperation, public std::enable_shared_from_this<Loadable> {
 public:
  // Items to update; an item may be listed more than once.
  static std::vector<std::shared_ptr<Loadable>>& Loading();

  ~Loadable() override = default;

  Reference reference;
  LoadableStatus status = LoadableStatus::Wait;
  std::string pathOrURL;
  bool mustCompleteOnNextFrame = false;
  std::string error;
  bool keepAliveOnLoad = false;  // never released
  float progress = 0;

  bool isDone() const {
    return status == LoadableStatus::SuccessToLoad || status == LoadableStatus::FailedToLoad ||
           status == LoadableStatus::Unloaded;
  }
  bool IsDone() const override { return isDone(); }
  // Waitable as a sequence, as assets and scenes are: advancing succeeds
  // while not done.
  bool MoveNext() const { return !isDone(); }
  std::nullptr_t Current() const { return nullptr; }
  void Reset() {}
  int referenceCount() const { return reference.count; }

  // One more reference; starts loading a waiting item, and queues a finished
  // one so its completion is delivered again on the next frame.
  void Load();
  // One reference less; the last one makes the item unused.
  void Release();
  void Unload();
  void Finish(std::string errorText = {});
  // Completes the load within the call; not every kind can.
  virtual void LoadImmediate();

  virtual std::string_view ClassName() const { return "Loadable"; }

  // Once per frame from the driver.
  static void UpdateLoadables();
  // Drops every listed item (driver gone).
  static void ClearLoadables();

 protected:
  virtual void OnUpdate() {}
  virtual void OnLoad() {}
  virtual void OnUnload() {}
  virtual void OnComplete() {}
  virtual void OnUnused() {}

 private:
  void Complete();
};

}  // namespace Strata
