#pragma once

// The work-object loop: work objects posted from any thread and run on the
// main thread, one frame later, in the order they were posted. Posted work is
// kept in one process-wide queue guarded by one lock, so a post that arrives
// before the loop's object exists simply waits for it.

#include <atomic>
#include <memory>
#include <typeindex>

#include "engine/component.h"
#include "engine/tracked.h"

// A reusable piece of work. `Operate` runs on the main thread; when `recycle`
// is set the loop keeps the object afterwards (after `Reset`) for `Create`.
class RunloopObserver {
 public:
  virtual ~RunloopObserver() = default;
  virtual void Operate() {}
  virtual void Reset() {}

  bool recycle = false;
};

using RunloopObserverPtr = std::unique_ptr<RunloopObserver>;

// A component on its own object "Runloop"; its update drains the queue.
class Runloop : public engine::Component {
 public:
  static constexpr int MaxRecycle = 64;

  // Main thread: the live loop, created on the current engine (as a child of
  // "GameManager" when that object exists) on first use; null without an engine.
  static Runloop* Instance();

  // Any thread: queues the observer. Dropped (and released) when null or once
  // the loop has been destroyed.
  static void Add(RunloopObserverPtr observer);

  // Any thread: a recycled observer of class T, or a new one.
  template <class T>
  static std::unique_ptr<T> Create() {
    if (RunloopObserverPtr recycled = CreateObserverFromRecycle(std::type_index(typeid(T))))
      return std::unique_ptr<T>(static_cast<T*>(recycled.release()));
    return std::make_unique<T>();
  }

  void AddObserver(RunloopObserverPtr observer) { Add(std::move(observer)); }
  static RunloopObserverPtr CreateObserverFromRecycle(std::type_index observerClass);
  // Keeps the observer (after Reset) for reuse, unless its class already has
  // MaxRecycle kept; then it is released without Reset.
  static void RecycleObserver(RunloopObserverPtr observer);

  // True once the loop's component has been destroyed (until a new one is made).
  static bool IsDestroyed() { return s_isDestroy.load(); }

  // Runs the observers queued before this call, oldest first. The frame loop
  // calls it; work posted while it runs waits for the next frame.
  void Drain();

 protected:
  void OnAwake() override;
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  static void RunOne(RunloopObserverPtr observer);

  static engine::Handle<Runloop> s_instance;  // main thread only
  static std::atomic<bool> s_isDestroy;
};
