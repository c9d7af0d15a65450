#include "scripthost/runloop.h"

#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/log.h"

namespace {

// m_queue and m_recycleDict behind m_lock. Never destroyed: library threads
// may post until the very end of the process, after static destructors ran.
struct RunloopQueue {
  std::mutex m_lock;
  std::deque<RunloopObserverPtr> m_queue;
  std::unordered_map<std::type_index, std::deque<RunloopObserverPtr>> m_recycleDict;
};

RunloopQueue& Queue() {
  static RunloopQueue* queue = new RunloopQueue;
  return *queue;
}

}  // namespace

engine::Handle<Runloop> Runloop::s_instance;
std::atomic<bool> Runloop::s_isDestroy{false};

Runloop* Runloop::Instance() {
  if (Runloop* live = s_instance.Get()) return live;
  engine::Engine* engine = engine::Engine::Current();
  if (!engine) return nullptr;
  engine::Object* parent = engine->Find("GameManager");
  engine::Object* object = engine->CreateObject("Runloop", parent ? &parent->GetTransform() : nullptr);
  return object->AddComponent<Runloop>();  // OnAwake stores it
}

void Runloop::Add(RunloopObserverPtr observer) {
  if (!observer) return;
  RunloopQueue& queue = Queue();
  {
    std::lock_guard lock(queue.m_lock);
    // Checked under the lock, so a post racing the loop's destruction is
    // either dropped or drained by the loop's successor, never stranded.
    if (!s_isDestroy.load()) {
      queue.m_queue.push_back(std::move(observer));
      return;
    }
  }
  // `observer` is released here, outside the lock.
}

RunloopObserverPtr Runloop::CreateObserverFromRecycle(std::type_index observerClass) {
  RunloopQueue& queue = Queue();
  std::lock_guard lock(queue.m_lock);
  auto it = queue.m_recycleDict.find(observerClass);
  if (it == queue.m_recycleDict.end() || it->second.empty()) return nullptr;
  RunloopObserverPtr observer = std::move(it->second.front());
  it->second.pop_front();
  return observer;
}

void Runloop::RecycleObserver(RunloopObserverPtr observer) {
  if (!observer) return;
  RunloopQueue& queue = Queue();
  const RunloopObserver& recycled = *observer;
  std::type_index observerClass(typeid(recycled));
  {
    std::lock_guard lock(queue.m_lock);
    if (queue.m_recycleDict[observerClass].size() >= static_cast<std::size_t>(MaxRecycle)) return;
  }
  // Reset runs outside the lock: it is the observer's own code.
  observer->Reset();
  std::lock_guard lock(queue.m_lock);
  auto& kept = queue.m_recycleDict[observerClass];
  if (kept.size() < static_cast<std::size_t>(MaxRecycle)) kept.push_back(std::move(observer));
}

void Runloop::RunOne(RunloopObserverPtr observer) {
  try {
    observer->Operate();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Runloop observer failed: ") + e.what());
  } catch (...) {
    engine::Log::Error("Runloop observer failed");
  }
  if (observer->recycle) RecycleObserver(std::move(observer));
}

void Runloop::Drain() {
  RunloopQueue& queue = Queue();
  std::size_t due;
  {
    std::lock_guard lock(queue.m_lock);
    due = queue.m_queue.size();
  }
  // Only what was queued when the frame began: an observer that posts again
  // from Operate runs next frame instead of keeping this frame from ending.
  for (; due > 0; --due) {
    RunloopObserverPtr observer;
    {
      std::lock_guard lock(queue.m_lock);
      if (queue.m_queue.empty()) return;
      observer = std::move(queue.m_queue.front());
      queue.m_queue.pop_front();
    }
    RunOne(std::move(observer));
  }
}

void Runloop::OnAwake() {
  if (s_instance) return;  // a second loop component stays idle
  s_instance = this;
  RunloopQueue& queue = Queue();
  std::lock_guard lock(queue.m_lock);
  s_isDestroy.store(false);
}

void Runloop::OnUpdate() {
  if (s_instance.Get() == this) Drain();
}

void Runloop::OnDestroy() {
  if (s_instance.Get() != this) return;
  s_instance = nullptr;
  std::deque<RunloopObserverPtr> dropped;
  RunloopQueue& queue = Queue();
  {
    std::lock_guard lock(queue.m_lock);
    s_isDestroy.store(true);
    dropped.swap(queue.m_queue);
  }
  // `dropped` releases the pending work here, outside the lock.
}
