#pragma once

// Staged tasks: C++20 coroutines owned by a component and resumed by the frame
// loop. A task runs at once up to its first wait; the waits are
//   co_await NextFrame();                 resumes in the next frame, after updates
//   co_await EndOfFrame();                resumes at the end of this frame
//   co_await WaitSeconds(s);              scaled game time (stops while time scale is 0)
//   co_await WaitRealSeconds(s);          real time, whatever the time scale
//   co_await WaitUntil(predicate);        when the predicate is true (checked once a frame)
//   co_await WaitFor(operation);          when an AsyncOperation reports done
//   co_await OtherTask();                 runs a nested task of the same owner to its end
// Every wait except EndOfFrame and an already satisfied condition or
// operation lasts at least until the next frame. A task ends when its body
// returns, when it is stopped, or with its owner. An exception leaving a task
// is logged and ends that task only.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

class Component;
class TaskScheduler;
struct TaskState;

// Anything a task can wait for: a download, a load, a scene change.
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool IsDone() const = 0;
};

class Task {
 public:
  struct promise_type {
    TaskState* state = nullptr;  // set when the scheduler adopts the task
    std::exception_ptr error;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using CoroutineHandle = std::coroutine_handle<promise_type>;

  Task(Task&& other) noexcept : coroutine_(other.coroutine_) { other.coroutine_ = nullptr; }
  Task& operator=(Task&& other) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  // Awaiting a task from inside another task runs it as a nested task.
  struct NestedAwaiter {
    CoroutineHandle child;
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(CoroutineHandle parent);
    void await_resume() const noexcept {}
  };
  NestedAwaiter operator co_await() && { return NestedAwaiter{Release()}; }

 private:
  friend class Component;
  friend class TaskScheduler;
  explicit Task(CoroutineHandle coroutine) : coroutine_(coroutine) {}
  CoroutineHandle Release() {
    CoroutineHandle c = coroutine_;
    coroutine_ = nullptr;
    return c;
  }
  CoroutineHandle coroutine_;
};

// A weak reference to a started task.
class TaskHandle {
 public:
  TaskHandle() = default;
  bool Running() const;
  void Stop() const;  // same as the owner's StopTask
  explicit operator bool() const { return Running(); }

 private:
  friend class TaskScheduler;
  friend class Component;
  explicit TaskHandle(std::weak_ptr<TaskState> state) : state_(std::move(state)) {}
  std::weak_ptr<TaskState> state_;
};

// What a suspended task waits for. Filled by the awaiters below.
struct TaskWait {
  enum class Kind { None, NextFrame, EndOfFrame, ScaledSeconds, RealSeconds, Until, Operation, Nested };
  Kind kind = Kind::None;
  double deadline = 0;                              // ScaledSeconds / RealSeconds: clock value to reach
  std::function<bool()> until;                      // Until
  std::shared_ptr<const AsyncOperation> operation;  // Operation
  std::weak_ptr<TaskState> nested;                  // Nested
};

// Awaiters. Each records its wait on the suspended task; the scheduler checks
// it every frame.
struct TaskAwaiter {
  TaskWait wait;
  bool await_ready() const;
  void await_suspend(Task::CoroutineHandle task);
  void await_resume() const noexcept {}
};

TaskAwaiter NextFrame();
TaskAwaiter EndOfFrame();
TaskAwaiter WaitSeconds(double scaledSeconds);
TaskAwaiter WaitRealSeconds(double realSeconds);
TaskAwaiter WaitUntil(std::function<bool()> predicate);
// A null operation counts as done.
TaskAwaiter WaitFor(std::shared_ptr<const AsyncOperation> operation);

}  // namespace engine
