#include "net/event.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>

#include "engine/main_thread_queue.h"
#include "net/mina_log.h"

namespace Mina {

namespace detail {

// What a registration and a queued call hold of their listener: it outlives
// the listener and is emptied when the listener goes.
struct ListenerSlot {
  explicit ListenerSlot(EventListener* listener) : target(listener) {}
  std::atomic<EventListener*> target;
};

}  // namespace detail

namespace {

using SlotPtr = std::shared_ptr<detail::ListenerSlot>;

// One registration.
struct Registration {
  SlotPtr obj;
  std::string funcname;
  EventHandler method;
};
using Pair = std::shared_ptr<const Registration>;

// One queued call. It points at its registration without owning it (firing
// threads would otherwise all contend on one reference count); the direction
// keeps a removed registration until every call queued before its removal
// is done (see `retired`).
struct EventObj {
  const Registration* info;
  EventArgListPtr args;
};

// An event name with its hash, worked out before the lock is taken.
struct HashedName {
  std::string_view text;
  std::size_t hash;
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  std::size_t operator()(const HashedName& name) const { return name.hash; }
};

struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
  bool operator()(const HashedName& a, std::string_view b) const { return a.text == b; }
  bool operator()(std::string_view a, const HashedName& b) const { return a == b.text; }
};

using Registrations = std::unordered_map<std::string, std::vector<Pair>, NameHash, NameEqual>;

// `fired` is the direction's main-thread queue. The registrations and
// `retired` change only inside its WithLock and are read by fires inside its
// PushLocked, so a fire looks up its listeners and queues their calls in one
// step without waiting for fires on other threads. `doingLock` guards the
// calls a paused pass left for later. A pass works on its own batch without
// any lock; clearing bumps `clearCount`, which tells a running pass to drop
// the rest of it.
struct Direction {
  explicit Direction(const char* name) : fired(name) {}

  engine::MainThreadQueue<EventObj> fired;
  Registrations events;
  std::vector<std::pair<std::uint64_t, Pair>> retired;  // (fired's take count when removed, registration)

  std::mutex doingLock;
  std::vector<EventObj> doingEvents;

  // Main thread.
  std::atomic<std::uint64_t> clearCount{0};
  int passDepth = 0;
  std::vector<EventObj> spare;  // the buffer the queue gets back on the next take
};

struct Bus {
  Direction out{"event bus out"};
  Direction in{"event bus in"};
  std::atomic<bool> isPauseOut{false};
};

Bus& TheBus() {
  static Bus bus;
  return bus;
}

const EventArgListPtr& EmptyArgs() {
  static const EventArgListPtr empty = std::make_shared<const EventArgList>();
  return empty;
}

// Inside fired's WithLock. Calls already queued may still need it: they are
// all taken by the next take.
void RetireLocked(Direction& direction, Pair registration) {
  direction.retired.emplace_back(direction.fired.TakeCount(), std::move(registration));
}

bool RemoveTripleLocked(Direction& direction, const std::string& name, const SlotPtr& slot,
                        const std::string& funcname) {
  const auto list = direction.events.find(name);
  if (list == direction.events.end()) return false;
  auto& pairs = list->second;
  const auto found = std::find_if(pairs.begin(), pairs.end(),
                                  [&](const Pair& pair) { return pair->obj == slot && pair->funcname == funcname; });
  if (found == pairs.end()) return false;
  RetireLocked(direction, std::move(*found));
  pairs.erase(found);
  return true;
}

bool Register(Direction& direction, const std::string& name, EventListener& obj, const std::string& funcname,
              const SlotPtr& slot) {
  const EventHandler* handler = obj.EventHandlers().Find(funcname);
  auto registration = handler ? std::make_shared<const Registration>(Registration{slot, funcname, *handler}) : nullptr;
  return direction.fired.WithLock([&] {
    RemoveTripleLocked(direction, name, slot, funcname);
    if (!registration) return false;
    direction.events[name].push_back(std::move(registration));
    return true;
  });
}

bool Deregister(Direction& direction, const std::string& name, const SlotPtr& slot, const std::string& funcname) {
  return direction.fired.WithLock([&] { return RemoveTripleLocked(direction, name, slot, funcname); });
}

void DeregisterObject(Direction& direction, const SlotPtr& slot) {
  direction.fired.WithLock([&] {
    for (auto& [name, pairs] : direction.events) {
      std::erase_if(pairs, [&](Pair& pair) {
        if (pair->obj != slot) return false;
        RetireLocked(direction, std::move(pair));
        return true;
      });
    }
  });
}

bool HasRegister(Direction& direction, const std::string& name) {
  return direction.fired.WithLock([&] { return direction.events.contains(name); });
}

// One step under the queue's lock: the listeners as they are now, one call
// each, in registration order. The last call takes the arguments over.
void Fire(Direction& direction, const std::string& name, EventArgListPtr args) {
  if (!args) args = EmptyArgs();
  const HashedName key{name, NameHash{}(name)};
  direction.fired.PushLocked([&](auto& push) {
    const auto list = direction.events.find(key);
    if (list == direction.events.end()) return;
    const std::vector<Pair>& pairs = list->second;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EventArgListPtr callArgs = i + 1 == pairs.size() ? std::move(args) : args;
      push(EventObj{pairs[i].get(), std::move(callArgs)});
    }
  });
}

// The calls of this pass: what a paused pass left, then what was fired since.
std::vector<EventObj> TakeBatch(Direction& direction) {
  std::vector<EventObj> batch;
  if (direction.passDepth == 1) batch.swap(direction.spare);
  direction.fired.TakeAll(batch);
  std::lock_guard guard(direction.doingLock);
  if (!direction.doingEvents.empty()) {
    direction.doingEvents.insert(direction.doingEvents.end(), std::make_move_iterator(batch.begin()),
                                 std::make_move_iterator(batch.end()));
    batch.swap(direction.doingEvents);
    direction.doingEvents.clear();
  }
  return batch;
}

// At the end of an outermost pass that left nothing for later: every call
// taken so far is done, so a registration removed before the last take can go.
void FreeRetired(Direction& direction) {
  {
    std::lock_guard guard(direction.doingLock);
    if (!direction.doingEvents.empty()) return;
  }
  const std::uint64_t takes = direction.fired.TakeCount();
  std::vector<std::pair<std::uint64_t, Pair>> freed;
  direction.fired.WithLock([&] {
    if (direction.retired.empty()) return;
    const auto firstKept = std::partition(direction.retired.begin(), direction.retired.end(),
                                          [&](const auto& entry) { return entry.first < takes; });
    freed.assign(std::make_move_iterator(direction.retired.begin()), std::make_move_iterator(firstKept));
    direction.retired.erase(direction.retired.begin(), firstKept);
  });
  // The registrations die here, outside the lock.
}

void Call(const EventObj& call, const char* errorPrefix) {
  EventListener* target = call.info->obj->target.load();
  if (!target) return;  // the listener is gone
  try {
    call.info->method(*target, *call.args);
  } catch (const std::exception& error) {
    netlog::Error(std::string(errorPrefix) + call.info->funcname + "\n" + error.what());
  } catch (...) {
    netlog::Error(std::string(errorPrefix) + call.info->funcname + "\nunknown error");
  }
}

// A pass makes the calls queued when it started. A handler that clears the
// queues (or even runs a pass itself) never sees a call of this pass again:
// the batch is the pass's own. A pause leaves the rest of the batch, in
// order, for a later pass.
void RunBatch(Direction& direction, std::vector<EventObj>& batch, const std::atomic<bool>* paused,
              const char* errorPrefix) {
  const std::uint64_t clears = direction.clearCount.load();
  for (std::size_t next = 0; next < batch.size(); ++next) {
    if (paused && paused->load()) {
      std::lock_guard guard(direction.doingLock);
      direction.doingEvents.insert(direction.doingEvents.begin(), std::make_move_iterator(batch.begin() + next),
                                   std::make_move_iterator(batch.end()));
      return;
    }
    const EventObj call = std::move(batch[next]);
    Call(call, errorPrefix);
    if (direction.clearCount.load() != clears) return;  // cleared meanwhile: the rest is dropped
  }
}

void Process(Direction& direction, const std::atomic<bool>* paused, const char* errorPrefix) {
  ++direction.passDepth;
  std::vector<EventObj> batch = TakeBatch(direction);
  RunBatch(direction, batch, paused, errorPrefix);
  if (--direction.passDepth > 0) return;
  batch.clear();
  direction.spare.swap(batch);
  FreeRetired(direction);
}

void ClearQueues(Direction& direction) {
  ++direction.clearCount;
  direction.fired.Clear();
  std::lock_guard guard(direction.doingLock);
  direction.doingEvents.clear();
}

void ClearRegistrations(Direction& direction) {
  direction.fired.WithLock([&] {
    for (auto& [name, pairs] : direction.events) {
      for (Pair& pair : pairs) RetireLocked(direction, std::move(pair));
    }
    direction.events.clear();
  });
}

std::string AddressText(const void* address) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", address);
  return buffer;
}

}  // namespace

void EventHandlerTable::CheckArgumentCount(const std::string& name, std::size_t expected, std::size_t given) {
  if (expected == given) return;
  throw std::invalid_argument("handler " + name + " takes " + std::to_string(expected) + " arguments, the event has " +
                              std::to_string(given));
}

void EventHandlerTable::ThrowArgumentMismatch(const std::string& name, std::size_t position) {
  throw std::invalid_argument("argument " + std::to_string(position + 1) + " of the event does not match parameter " +
                              std::to_string(position + 1) + " of handler " + name);
}

EventListener::EventListener() : slot_(std::make_shared<detail::ListenerSlot>(this)) {}

EventListener::~EventListener() { StopListening(); }

std::string EventListener::EventListenerText() const { return "EventListener@" + AddressText(this); }

void EventListener::StopListening() {
  if (!slot_->target.exchange(nullptr)) return;
  DeregisterObject(TheBus().out, slot_);
  DeregisterObject(TheBus().in, slot_);
}

bool Event::registerOut(const std::string& name, EventListener& obj, const std::string& funcname) {
  if (Register(TheBus().out, name, obj, funcname, obj.slot_)) return true;
  netlog::Debug("Event::register: " + obj.EventListenerText() + " not found method[" + funcname + "]");
  return false;
}

bool Event::registerIn(const std::string& name, EventListener& obj, const std::string& funcname) {
  if (Register(TheBus().in, name, obj, funcname, obj.slot_)) return true;
  netlog::Debug("Event::register: " + obj.EventListenerText() + " not found method[" + funcname + "]");
  return false;
}

bool Event::deregisterOut(const std::string& name, EventListener& obj, const std::string& funcname) {
  return Deregister(TheBus().out, name, obj.slot_, funcname);
}

bool Event::deregisterIn(const std::string& name, EventListener& obj, const std::string& funcname) {
  return Deregister(TheBus().in, name, obj.slot_, funcname);
}

bool Event::deregisterOut(EventListener& obj) {
  DeregisterObject(TheBus().out, obj.slot_);
  return true;
}

bool Event::deregisterIn(EventListener& obj) {
  DeregisterObject(TheBus().in, obj.slot_);
  return true;
}

bool Event::hasRegisterOut(const std::string& name) { return HasRegister(TheBus().out, name); }
bool Event::hasRegisterIn(const std::string& name) { return HasRegister(TheBus().in, name); }

void Event::fireOut(const std::string& name, EventArgListPtr args) { Fire(TheBus().out, name, std::move(args)); }
void Event::fireIn(const std::string& name, EventArgListPtr args) { Fire(TheBus().in, name, std::move(args)); }

void Event::fireAll(const std::string& name, EventArgListPtr args) {
  if (!args) args = EmptyArgs();
  Fire(TheBus().in, name, args);
  Fire(TheBus().out, name, std::move(args));
}

void Event::processInEvents() { Process(TheBus().in, nullptr, "Event::processInEvents: event="); }

void Event::processOutEvents() { Process(TheBus().out, &TheBus().isPauseOut, "Event::processOutEvents: event="); }

void Event::pause() { TheBus().isPauseOut = true; }
void Event::resume() { TheBus().isPauseOut = false; }
bool Event::isPause() { return TheBus().isPauseOut; }

void Event::clearFiredEvents() {
  ClearQueues(TheBus().out);
  ClearQueues(TheBus().in);
  TheBus().isPauseOut = false;
}

void Event::clear() {
  ClearRegistrations(TheBus().out);
  ClearRegistrations(TheBus().in);
  clearFiredEvents();
}

// ---- monitors ----

namespace {

struct Monitor {
  std::thread::id owner;
  int depth = 0;
  int waiters = 0;
  std::condition_variable released;
};

struct Monitors {
  std::mutex lock;
  std::unordered_map<const void*, Monitor> byObject;  // node-based: references stay valid
};

Monitors& TheMonitors() {
  static Monitors monitors;
  return monitors;
}

}  // namespace

void Event::monitor_Enter(const void* obj) {
  Monitors& monitors = TheMonitors();
  std::unique_lock guard(monitors.lock);
  Monitor& monitor = monitors.byObject[obj];
  const auto self = std::this_thread::get_id();
  if (monitor.depth > 0 && monitor.owner == self) {
    ++monitor.depth;
    return;
  }
  ++monitor.waiters;
  monitor.released.wait(guard, [&] { return monitor.depth == 0; });
  --monitor.waiters;
  monitor.owner = self;
  monitor.depth = 1;
}

void Event::monitor_Exit(const void* obj) {
  Monitors& monitors = TheMonitors();
  std::lock_guard guard(monitors.lock);
  const auto found = monitors.byObject.find(obj);
  if (found == monitors.byObject.end() || found->second.depth == 0 ||
      found->second.owner != std::this_thread::get_id()) {
    netlog::Error("Event::monitor_Exit: the calling thread does not hold the lock of " + AddressText(obj));
    return;
  }
  Monitor& monitor = found->second;
  if (--monitor.depth > 0) return;
  monitor.owner = {};
  if (monitor.waiters > 0) {
    monitor.released.notify_one();
  } else {
    monitors.byObject.erase(found);
  }
}

}  // namespace Mina
