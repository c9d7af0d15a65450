/*
 * Drives loads through steps called once a frame and through jobs that one worker thread takes
 * from a queue. Closures posted to the finished queue run at the start of a frame, ahead of the
 * steps. A job's state changes only under the worker's mutex, and that decides which thread runs
 * it, while the work itself runs with the mutex released.
 */
#include "engine/loading.h"

#include <exception>
#include <string>
#include <system_error>

#include "engine/asset_types.h"
#include "engine/log.h"

namespace engine {
namespace {

// True when the step is finished or failed by throwing.
bool RunStep(const std::function<bool()>& step) {
  try {
    return step();
  } catch (const std::exception& e) {
    Log::Error(std::string("A load step failed and was dropped: ") + e.what());
  } catch (...) {
    Log::Error("A load step failed and was dropped");
  }
  // A throw counts as finished, so RunFrame does not keep the step and fail again every frame.
  return true;
}

}  // namespace

// --- finished loads ---

void FinishedLoads::Post(std::function<void()> finish) { queue_.Push(std::move(finish)); }

void FinishedLoads::RunAll() {
  // Taken out before any runs: a closure posted by one of these waits for the next call.
  std::vector<std::function<void()>> ready;
  queue_.TakeAll(ready);
  for (const auto& finish : ready) {
    RunStep([&] {
      finish();
      return true;
    });
  }
}

// --- the worker ---

LoadWorker::~LoadWorker() { Stop(); }

std::shared_ptr<LoadJob> LoadWorker::Queue(std::function<void()> work, std::string* problem) {
  std::shared_ptr<LoadJob> job(new LoadJob(std::move(work)));
  std::lock_guard lock(mutex_);
  if (stopped_) {
    *problem = "the engine is shutting down";
    return nullptr;
  }
  // The thread starts with the first job. It blocks on the mutex held here, so it first looks at
  // the queue after the push below.
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
      *problem = std::string("no thread to read it on: ") + e.what();
      return nullptr;
    }
  }
  jobs_.push_back(job);
  queued_.notify_one();
  return job;
}

void LoadWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopped_ || !jobs_.empty(); });
    if (stopped_) return;
    const std::shared_ptr<LoadJob> job = std::move(jobs_.front());
    jobs_.pop_front();
    // RunOrWait and Withdraw change only the state and leave the entry in the deque.
    if (job->state_ != LoadJob::State::Queued) continue;  // taken back by the main thread
    job->state_ = LoadJob::State::Running;
    lock.unlock();
    job->work_();
    lock.lock();
    job->state_ = LoadJob::State::Ended;
    // Cleared before the lock is released, so a thread woken from WaitUntilEnded finds the
    // closure's captures already destroyed.
    job->work_ = nullptr;
    ended_.notify_all();
  }
}

void LoadWorker::WaitUntilEnded(std::unique_lock<std::mutex>& lock, const LoadJob& job) {
  ended_.wait(lock, [&] { return job.state_ == LoadJob::State::Ended; });
}

void LoadWorker::RunOrWait(LoadJob& job) {
  std::unique_lock lock(mutex_);
  if (job.state_ != LoadJob::State::Queued) {
    WaitUntilEnded(lock, job);
    return;
  }
  // Claims the job under the lock; the worker skips it when it reaches the entry.
  job.state_ = LoadJob::State::Running;
  lock.unlock();
  job.work_();
  lock.lock();
  job.state_ = LoadJob::State::Ended;
  job.work_ = nullptr;
}

void LoadWorker::Withdraw(LoadJob& job) {
  std::unique_lock lock(mutex_);
  if (job.state_ == LoadJob::State::Queued) {
    job.state_ = LoadJob::State::Ended;
    job.work_ = nullptr;
    return;
  }
  WaitUntilEnded(lock, job);
}

void LoadWorker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    queued_.notify_all();
  }
  // Joined without the mutex, which the worker needs to end its current job. A second Stop finds
  // nothing to join.
  if (thread_.joinable()) thread_.join();
}

// --- loading ---

Loading::Loading() : finished_(std::make_shared<FinishedLoads>()), worker_(std::make_shared<LoadWorker>()) {}

// Others may share the worker and keep it alive, so its thread is ended here explicitly.
Loading::~Loading() { worker_->Stop(); }

void Loading::AddStep(std::function<bool()> step) { steps_.push_back(std::move(step)); }

void Loading::KeepObjects(std::vector<std::unique_ptr<AssetObject>> objects) {
  for (auto& object : objects) kept_.push_back(std::move(object));
}

void Loading::RunFrame() {
  finished_->RunAll();
  // Steps added while these run (a scene's components loading assets) wait
  // for the next frame, behind the ones still running.
  std::vector<std::function<bool()>> running;
  running.swap(steps_);
  std::vector<std::function<bool()>> unfinished;
  for (const auto& step : running) {
    if (!RunStep(step)) unfinished.push_back(step);
  }
  // If A is unfinished and B finishes after adding C, the next frame runs A, then C.
  for (auto& added : steps_) unfinished.push_back(std::move(added));
  steps_ = std::move(unfinished);
}

}  // namespace engine
