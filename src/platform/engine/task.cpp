/*
 * Runs coroutines as tasks owned by components. Starting one wraps it in a shared state, lists it
 * and resumes it at once; a co_await that has to wait stores its wait in that state and suspends.
 * The frame and end-of-frame passes walk a copy of the list and resume the tasks whose wait is
 * over. Return, exception and stop all lead to Finish, which destroys the coroutine, stops a
 * nested task it was waiting for and resumes a waiting parent.
 */
#include "engine/task.h"

#include <algorithm>
#include <string>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/task_scheduler.h"

namespace engine {
namespace {
// Clock values are sums of rounded steps, so a deadline counts as reached slightly early: at
// 0.4999995 a deadline of 0.5 is due.
constexpr double kTimeEpsilon = 1e-6;

std::string DescribeOwner(const TaskState& task) {
  if (!task.owner) return "a task";
  return "a task of " + task.owner->ClassName() + " on '" + task.owner->GetObject().Name() + "'";
}
}  // namespace

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    if (coroutine_) coroutine_.destroy();
    coroutine_ = other.Release();
  }
  return *this;
}

Task::~Task() {
  // Null once Release has handed the coroutine on; otherwise the body never started and its frame
  // is freed here.
  if (coroutine_) coroutine_.destroy();
}

// Starts the child under the parent's owner, then links the two. The link is made only after the
// child has run to its first wait, so a child that ends at once finds no parent to resume;
// returning false lets the parent go on instead.
bool Task::NestedAwaiter::await_suspend(CoroutineHandle parent) {
  TaskState& parentState = *parent.promise().state;
  CoroutineHandle nested = child;
  child = nullptr;  // owned by its task state from here on
  auto nestedState = parentState.scheduler->Start(*parentState.owner, nested);
  if (nestedState->finished) return false;  // ran to its end at once: no wait
  nestedState->parent = parentState.weak_from_this();
  parentState.wait = {};
  parentState.wait.kind = TaskWait::Kind::Nested;
  parentState.wait.nested = nestedState;
  parentState.suspendedFrame = parentState.scheduler->GetEngine().GetTime().FrameCount();
  return true;
}

bool TaskHandle::Running() const {
  auto state = state_.lock();
  return state && !state->finished;
}

void TaskHandle::Stop() const {
  if (auto state = state_.lock(); state && !state->finished) state->scheduler->Stop(*state);
}

// True skips the suspension, so a condition that already holds costs no frame. An empty predicate
// counts as met.
bool TaskAwaiter::await_ready() const {
  switch (wait.kind) {
    case TaskWait::Kind::Until: return !wait.until || wait.until();
    case TaskWait::Kind::Operation: return !wait.operation || wait.operation->IsDone();
    default: return false;
  }
}

void TaskAwaiter::await_suspend(Task::CoroutineHandle task) {
  TaskState& state = *task.promise().state;
  Time& time = state.scheduler->GetEngine().GetTime();
  state.wait = std::move(wait);
  state.suspendedFrame = time.FrameCount();
  // Until now the deadline held a duration. WaitSeconds(2) awaited at game time 10.5 gets the
  // deadline 12.5.
  if (state.wait.kind == TaskWait::Kind::ScaledSeconds) state.wait.deadline += time.GetTimeExact();
  if (state.wait.kind == TaskWait::Kind::RealSeconds) state.wait.deadline += time.RealtimeSinceStartupExact();
}

static TaskAwaiter MakeWait(TaskWait::Kind kind) {
  TaskAwaiter awaiter;
  awaiter.wait.kind = kind;
  return awaiter;
}

TaskAwaiter NextFrame() { return MakeWait(TaskWait::Kind::NextFrame); }
TaskAwaiter EndOfFrame() { return MakeWait(TaskWait::Kind::EndOfFrame); }

TaskAwaiter WaitSeconds(double scaledSeconds) {
  TaskAwaiter awaiter = MakeWait(TaskWait::Kind::ScaledSeconds);
  awaiter.wait.deadline = scaledSeconds;
  return awaiter;
}

TaskAwaiter WaitRealSeconds(double realSeconds) {
  TaskAwaiter awaiter = MakeWait(TaskWait::Kind::RealSeconds);
  awaiter.wait.deadline = realSeconds;
  return awaiter;
}

TaskAwaiter WaitUntil(std::function<bool()> predicate) {
  TaskAwaiter awaiter = MakeWait(TaskWait::Kind::Until);
  awaiter.wait.until = std::move(predicate);
  return awaiter;
}

TaskAwaiter WaitFor(std::shared_ptr<const AsyncOperation> operation) {
  TaskAwaiter awaiter = MakeWait(TaskWait::Kind::Operation);
  awaiter.wait.operation = std::move(operation);
  return awaiter;
}

// --- scheduler ---

std::shared_ptr<TaskState> TaskScheduler::Start(Component& owner, Task::CoroutineHandle coroutine) {
  auto state = std::make_shared<TaskState>();
  state->coroutine = coroutine;
  state->owner = &owner;
  state->scheduler = this;
  coroutine.promise().state = state.get();
  // Listed before the first resume, so stopping the owner's tasks from inside the body finds this
  // one too.
  tasks_.push_back(state);
  Resume(*state);
  return state;
}

void TaskScheduler::Resume(TaskState& task) {
  // Resuming a coroutine that is not suspended is undefined, hence the running test.
  if (task.finished || task.running) return;
  task.wait = {};
  task.running = true;
  task.coroutine.resume();
  task.running = false;
  // A body that stopped itself arrives here finished but merely suspended, and is ended as well.
  if (task.finished || task.coroutine.done()) Finish(task);
}

void TaskScheduler::Finish(TaskState& task) {
  if (task.coroutine) {
    if (task.coroutine.done() && task.coroutine.promise().error) {
      try {
        std::rethrow_exception(task.coroutine.promise().error);
      } catch (const std::exception& e) {
        Log::Error(DescribeOwner(task) + " failed: " + e.what());
      } catch (...) {
        Log::Error(DescribeOwner(task) + " failed with an unknown exception");
      }
    }
    task.coroutine.destroy();
    task.coroutine = nullptr;
  }
  // Set before the nested task is stopped, so that task's own Finish sees a finished parent and
  // does not resume it.
  task.finished = true;
  // A stopped task takes the task it was waiting for with it.
  if (task.wait.kind == TaskWait::Kind::Nested) {
    if (auto nested = task.wait.nested.lock()) Stop(*nested);
  }
  // A parent waiting for this task goes on at once.
  if (auto parent = task.parent.lock(); parent && !parent->finished && parent->wait.kind == TaskWait::Kind::Nested &&
                                        parent->wait.nested.lock().get() == &task) {
    Resume(*parent);
  }
}

void TaskScheduler::Stop(TaskState& task) {
  if (task.finished) return;
  task.finished = true;
  // A task that stops itself is destroyed once it has suspended again.
  if (!task.running) Finish(task);
}

void TaskScheduler::StopOwnedBy(const Component& owner) {
  // Every component that goes inactive asks; most own no task, so look
  // before copying the list (a copy of shared pointers is not free).
  const auto owned = [&](const auto& task) { return task->owner == &owner; };
  if (std::any_of(tasks_.begin(), tasks_.end(), owned)) {
    // Stopping a task can resume its parent, which may start new tasks and change tasks_, so the
    // loop needs a copy.
    const auto snapshot = tasks_;
    for (const auto& task : snapshot) {
      if (owned(task)) Stop(*task);
    }
  }
  DropFinished();
}

void TaskScheduler::StopAll() {
  const auto snapshot = tasks_;
  for (const auto& task : snapshot) Stop(*task);
  tasks_.clear();
}

bool TaskScheduler::IsDue(const TaskState& task, bool endOfFrame) const {
  if (task.finished || task.running) return false;
  const TaskWait& wait = task.wait;
  // This pass skips the frame test below, so a wait for the end of the frame can end in the frame
  // it began.
  if (endOfFrame) return wait.kind == TaskWait::Kind::EndOfFrame;
  const Time& time = engine_.GetTime();
  // A task suspended in frame 7 is not due before frame 8, even if its condition already holds.
  if (wait.kind == TaskWait::Kind::EndOfFrame || task.suspendedFrame >= time.FrameCount()) return false;
  switch (wait.kind) {
    case TaskWait::Kind::NextFrame: return true;
    case TaskWait::Kind::ScaledSeconds: return time.GetTimeExact() + kTimeEpsilon >= wait.deadline;
    case TaskWait::Kind::RealSeconds: return time.RealtimeSinceStartupExact() + kTimeEpsilon >= wait.deadline;
    case TaskWait::Kind::Until: return !wait.until || wait.until();
    case TaskWait::Kind::Operation: return !wait.operation || wait.operation->IsDone();
    case TaskWait::Kind::Nested: return false;  // resumed by the nested task's end
    default: return true;
  }
}

void TaskScheduler::ResumeDue(bool endOfFrame) {
  // A pass started from inside a pass walks a copy of its own.
  std::vector<std::shared_ptr<TaskState>> nested;
  // Reusing snapshot_ in an inner pass would overwrite the list the outer loop is walking.
  std::vector<std::shared_ptr<TaskState>>& snapshot = resuming_ ? nested : snapshot_;
  const bool outer = !resuming_;
  resuming_ = true;
  snapshot.assign(tasks_.begin(), tasks_.end());
  for (const auto& task : snapshot) {
    bool due = false;
    try {
      due = IsDue(*task, endOfFrame);
    } catch (const std::exception& e) {
      Log::Error(DescribeOwner(*task) + ": its wait condition failed: " + e.what());
      Stop(*task);
    } catch (...) {
      Log::Error(DescribeOwner(*task) + ": its wait condition failed");
      Stop(*task);
    }
    if (due) Resume(*task);
  }
  snapshot.clear();  // lets finished tasks go now
  if (outer) resuming_ = false;
  DropFinished();
}

void TaskScheduler::DropFinished() {
  // A task that stopped itself stays listed while its body runs, since dropping the last reference
  // would destroy a frame in use; a later call removes it.
  std::erase_if(tasks_, [](const std::shared_ptr<TaskState>& task) { return task->finished && !task->running; });
}

}  // namespace engine
