#pragma once

// Inside the engine: the list of running tasks and the rules for resuming
// them. Not part of the public seam.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/task.h"

namespace engine {

class Engine;

struct TaskState : std::enable_shared_from_this<TaskState> {
  Task::CoroutineHandle coroutine;
  Component* owner = nullptr;
  TaskScheduler* scheduler = nullptr;
  TaskWait wait;
  std::int64_t suspendedFrame = 0;
  std::weak_ptr<TaskState> parent;  // a task waiting for this one as nested
  bool running = false;             // inside its own resume
  bool finished = false;

  ~TaskState() {
    if (coroutine) coroutine.destroy();
  }
};

class TaskScheduler {
 public:
  explicit TaskScheduler(Engine& engine) : engine_(engine) {}
  ~TaskScheduler() { StopAll(); }

  Engine& GetEngine() const { return engine_; }
  std::shared_ptr<TaskState> Start(Component& owner, Task::CoroutineHandle coroutine);
  void Stop(TaskState& task);
  void StopOwnedBy(const Component& owner);
  void StopAll();
  // Resumes the tasks whose wait is over: the frame pass (endOfFrame false)
  // or the end-of-frame pass.
  void ResumeDue(bool endOfFrame);
  bool IsDue(const TaskState& task, bool endOfFrame) const;

 private:
  void Resume(TaskState& task);
  void Finish(TaskState& task);
  void DropFinished();

  Engine& engine_;
  std::vector<std::shared_ptr<TaskState>> tasks_;
  // The copy a pass walks (tasks may start or stop others meanwhile); its
  // buffer is kept from pass to pass, so a frame with waiting tasks
  // allocates nothing.
  std::vector<std::shared_ptr<TaskState>> snapshot_;
  bool resuming_ = false;
};

}  // namespace engine
