#pragma once

// Inside the engine: the loads in flight. Not part of the public seam; the
// operations of bundle.h and scene_loading.h use it.
//
// - The "finished loads" queue: work done on a worker thread (a bundle file
//   opened and indexed) is posted here and finished on the main thread at the
//   start of the next frame. The only way a load crosses between threads.
// - Steps: main-thread loads (an asset read in slices, a scene load) are called
//   once a frame until they report that they are finished.
// - Kept objects: loaded objects whose bundle was unloaded without them; like
//   every engine object they then live as long as the engine.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class AssetObject;

class FinishedLoads {
 public:
  // Any thread.
  void Post(std::function<void()> finish);
  // Main thread: runs everything posted so far, in order.
  void RunAll();

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> queue_;
};

class Loading {
 public:
  Loading();
  ~Loading();
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;

  // Shared, so a worker that outlives the engine still has a queue to post to.
  const std::shared_ptr<FinishedLoads>& Finished() const { return finished_; }
  // Called once a frame, from the next frame on, until it returns true. A step
  // that throws is logged and dropped.
  void AddStep(std::function<bool()> step);
  void KeepObjects(std::vector<std::unique_ptr<AssetObject>> objects);

  // The frame hook: finished loads first, then the steps in the order added.
  void RunFrame();

 private:
  std::shared_ptr<FinishedLoads> finished_;
  std::vector<std::function<bool()>> steps_;
  std::vector<std::unique_ptr<AssetObject>> kept_;
};

}  // namespace engine
