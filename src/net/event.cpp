#include "net/event.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>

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

// One registration. Shared by the calls queued for it, so firing copies a
// pointer, not the handler.
struct Registration {
  SlotPtr obj;
  std::string funcname;
  EventHandler method;
};
using Pair = std::shared_ptr<const Registration>;

// One queued call.
struct EventObj {
  Pair info;
  EventArgListPtr args;
};

// `lock` guards the registrations and the fired queue (firing threads and
// the main thread); `doingLock` the calls a pass left for later (a pause).
// A pass works on its own batch without any lock; clearing bumps
// `clearCount`, which tells a running pass to drop the rest of its batch.
struct Direction {
  std::mutex lock;
  std::unordered_map<std::string, std::vector<Pair>> events;
  std::deque<EventObj> firedEvents;
  std::mutex doingLock;
  std::deque<EventObj> doingEvents;
  std::atomic<std::uint64_t> clearCount{0};
};

struct Bus {
  Direction out;
  Direction in;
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

bool RemoveTripleLocked(Direction& direction, const std::string& name, const SlotPtr& slot,
                        const std::string& funcname) {
  const auto list = direction.events.find(name);
  if (list == direction.events.end()) return false;
  auto& pairs = list->second;
  const auto found = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& pair) {
    return pair->obj == slot && pair->funcname == funcname;
  });
  if (found == pairs.end()) return false;
  pairs.erase(found);
  return true;
}

bool Register(Direction& direction, const std::string& name, EventListener& obj, const std::string& funcname,
              const SlotPtr& slot) {
  const EventHandler* handler = obj.EventHandlers().Find(funcname);
  std::lock_guard guard(direction.lock);
  RemoveTripleLocked(direction, name, slot, funcname);
  if (!handler) return false;
  direction.events[name].push_back(std::make_shared<const Registration>(Registration{slot, funcname, *handler}));
  return true;
}

bool Deregister(Direction& direction, const std::string& name, const SlotPtr& slot, const std::string& funcname) {
  std::lock_guard guard(direction.lock);
  return RemoveTripleLocked(direction, name, slot, funcname);
}

void DeregisterObject(Direction& direction, const SlotPtr& slot) {
  std::lock_guard guard(direction.lock);
  for (auto& [name, pairs] : direction.events) {
    std::erase_if(pairs, [&](const Pair& pair) { return pair->obj == slot; });
  }
}

bool HasRegister(Direction& direction, const std::string& name) {
  std::lock_guard guard(direction.lock);
  return direction.events.contains(name);
}

void Fire(Direction& direction, const std::string& name, EventArgListPtr args) {
  if (!args) args = EmptyArgs();
  std::lock_guard guard(direction.lock);
  const auto list = direction.events.find(name);
  if (list == direction.events.end()) return;
  for (const Pair& pair : list->second) direction.firedEvents.push_back(EventObj{pair, args});
}

// Moves the fired calls behind the doing ones (a swap when nothing was left over).
void TakeFired(Direction& direction) {
  std::deque<EventObj> fired;
  {
    std::lock_guard guard(direction.lock);
    fired.swap(direction.firedEvents);
  }
  if (fired.empty()) return;
  std::lock_guard guard(direction.doingLock);
  if (direction.doingEvents.empty()) {
    direction.doingEvents.swap(fired);
  } else {
    std::move(fired.begin(), fired.end(), std::back_inserter(direction.doingEvents));
  }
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

// A pass makes the calls queued when it started. Each call is taken off the
// batch before it is made, so a handler that clears the queues (or even runs
// a pass itself) never sees its own call again. A pause leaves the rest of
// the batch, in order, for a later pass.
void Process(Direction& direction, const std::atomic<bool>* paused, const char* errorPrefix) {
  TakeFired(direction);
  const std::uint64_t clears = direction.clearCount.load();
  std::deque<EventObj> batch;
  {
    std::lock_guard guard(direction.doingLock);
    batch.swap(direction.doingEvents);
  }
  while (!batch.empty()) {
    if (paused && paused->load()) {
      std::lock_guard guard(direction.doingLock);
      std::move(direction.doingEvents.begin(), direction.doingEvents.end(), std::back_inserter(batch));
      direction.doingEvents.swap(batch);
      return;
    }
    EventObj call = std::move(batch.front());
    batch.pop_front();
    Call(call, errorPrefix);
    if (direction.clearCount.load() != clears) return;  // cleared meanwhile: the rest is dropped
  }
}

void ClearQueues(Direction& direction) {
  std::deque<EventObj> fired;
  std::deque<EventObj> doing;
  ++direction.clearCount;
  {
    std::lock_guard guard(direction.lock);
    fired.swap(direction.firedEvents);
  }
  {
    std::lock_guard guard(direction.doingLock);
    doing.swap(direction.doingEvents);
  }
  // The dropped calls die here, outside the locks.
}

void ClearRegistrations(Direction& direction) {
  std::unordered_map<std::string, std::vector<Pair>> dropped;
  std::lock_guard guard(direction.lock);
  dropped.swap(direction.events);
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

void Event::processOutEvents() {
  Process(TheBus().out, &TheBus().isPauseOut, "Event::processOutEvents: event=");
}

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
