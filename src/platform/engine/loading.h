#pragma once

// Inside the engine: the loads in flight. Not part of the public seam; the
// operations of bundle.h and scene_loading.h use it.
//
// - The load worker: one thread per engine for loads that must not hold up a
//   frame (a bundle file opened and indexed). Jobs run one after another in
//   the order they were queued: a phone's loader does not open fifty files at
//   once either, and fifty threads contending for the disk, the allocator and
//   the time-zone lock finish later than one going down the list.
// - The "finished loads" queue: what the worker produced is posted here and
//   finished on the main thread at the start of the next frame. The only way
//   a load crosses between threads.
// - Steps: main-thread loads (an asset read in slices, a scene load) are called
//   once a frame until they report that they are finished.
// - Kept objects: loaded objects whose bundle was unloaded without them; like
//   every engine object they then live as long as the engine.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/main_thread_queue.h"

namespace engine {

class AssetObject;

class FinishedLoads {
 public:
  // Any thread.
  void Post(std::function<void()> finish);
  // Main thread: runs everything posted so far, in order.
  void RunAll();

 private:
  MainThreadQueue<std::function<void()>> queue_{"finished loads"};
};

// A piece of work queued on the load worker; whoever starts it first (the
// worker, or the main thread that needs it now) runs it, exactly once.
class LoadJob {
 private:
  friend class LoadWorker;
  enum class State { Queued, Running, Ended };
  explicit LoadJob(std::function<void()> work) : work_(std::move(work)) {}
  std::function<void()> work_;
  State state_ = State::Queued;  // under the worker's lock
};

class LoadWorker {
 public:
  LoadWorker() = default;
  ~LoadWorker();  // Stop
  LoadWorker(const LoadWorker&) = delete;
  LoadWorker& operator=(const LoadWorker&) = delete;

  // Main thread. Queues `work` behind the jobs before it; null with `problem`
  // set when there is no thread to run it (none could be started, or the
  // worker was stopped). `work` must not throw.
  std::shared_ptr<LoadJob> Queue(std::function<void()> work, std::string* problem);
  // Main thread. Ends the job before returning: runs it here when the worker
  // has not begun it, else waits for the worker to end it.
  void RunOrWait(LoadJob& job);
  // Main thread. Makes sure the job neither runs nor is running once this
  // returns: a queued job is dropped, a running one waited for.
  void Withdraw(LoadJob& job);
  // Ends the thread after the job it is running; the jobs still queued stay
  // queued, so RunOrWait runs them on the caller.
  void Stop();

 private:
  void Run();
  void WaitUntilEnded(std::unique_lock<std::mutex>& lock, const LoadJob& job);

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable ended_;
  std::deque<std::shared_ptr<LoadJob>> jobs_;
  bool stopped_ = false;
  std::thread thread_;
};

class Loading {
 public:
  Loading();
  ~Loading();
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;

  // Shared, so a request that outlives the engine can still finish its load.
  const std::shared_ptr<FinishedLoads>& Finished() const { return finished_; }
  const std::shared_ptr<LoadWorker>& Worker() const { return worker_; }
  // Called once a frame, from the next frame on, until it returns true. A step
  // that throws is logged and dropped.
  void AddStep(std::function<bool()> step);
  void KeepObjects(std::vector<std::unique_ptr<AssetObject>> objects);

  // The frame hook: finished loads first, then the steps in the order added.
  void RunFrame();

 private:
  std::shared_ptr<FinishedLoads> finished_;
  std::shared_ptr<LoadWorker> worker_;
  std::vector<std::function<bool()>> steps_;
  std::vector<std::unique_ptr<AssetObject>> kept_;
};

}  // namespace engine
