#include "engine/loading.h"

#include <exception>
#include <string>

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
  return true;
}

}  // namespace

void FinishedLoads::Post(std::function<void()> finish) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(finish));
}

void FinishedLoads::RunAll() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(queue_);
  }
  for (const auto& finish : ready) {
    RunStep([&] {
      finish();
      return true;
    });
  }
}

Loading::Loading() : finished_(std::make_shared<FinishedLoads>()) {}

Loading::~Loading() = default;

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
  for (auto& added : steps_) unfinished.push_back(std::move(added));
  steps_ = std::move(unfinished);
}

}  // namespace engine
