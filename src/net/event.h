#pragma once

// The event bus between the network threads and the main thread.
//
// A producer on any thread fires a named event with an argument list; the bus
// queues one call per listener registered for that name at that moment; the
// main thread makes the calls once per frame (processInEvents and
// processOutEvents), in firing order. The two directions, in and out, work
// the same way; only out can be paused.
//
// Listeners are objects that derive from EventListener and name their
// handlers in a table (one per listener type). A listener deregisters itself
// from both directions when it is destroyed, and calls still queued for it
// are skipped, so the bus never calls into a destroyed object.
//
// Threads: fire, register and deregister from any thread. Processing, and
// clearing (which a handler may do in the middle of a pass), belong to the
// main thread; the queues are guarded all the same. Handlers are called
// without any lock held, so they may register, deregister and fire freely.

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Mina {

// The arguments of one fired event. Shared, read-only, by every call the fire
// queued, so no handler can change what a later listener sees.
using EventArgList = std::vector<std::any>;
using EventArgListPtr = std::shared_ptr<const EventArgList>;

namespace detail {
template <class T>
std::any ToEventArg(T&& value) {
  if constexpr (std::is_convertible_v<T, const char*>) {
    return std::string(value);
  } else {
    return std::any(std::forward<T>(value));
  }
}
}  // namespace detail

// MakeEventArgs(true), MakeEventArgs(0, -1, 1, payload): string literals
// become std::string.
template <class... T>
EventArgListPtr MakeEventArgs(T&&... values) {
  return std::make_shared<const EventArgList>(EventArgList{detail::ToEventArg(std::forward<T>(values))...});
}

class EventListener;

// A handler bound to its listener object; called with the event's arguments.
// A mismatch between arguments and parameters throws std::invalid_argument,
// which processing logs like any other handler error.
using EventHandler = std::function<void(EventListener& target, const EventArgList& args)>;

// The named handlers of one listener type.
class EventHandlerTable {
 public:
  // A member function whose parameters (by value or const reference) take the
  // arguments in order: bool, std::int32_t, std::string, Mina::JsonPtr, ...
  template <class L, class... P>
  EventHandlerTable& Add(const std::string& name, void (L::*method)(P...)) {
    static_assert(std::is_base_of_v<EventListener, L>, "handlers belong to EventListener types");
    handlers_[name] = [method, name](EventListener& target, const EventArgList& args) {
      CheckArgumentCount(name, sizeof...(P), args.size());
      CallWith(static_cast<L&>(target), method, args, name, std::index_sequence_for<P...>{});
    };
    return *this;
  }

  // A handler that takes the argument list as it is.
  EventHandlerTable& AddRaw(const std::string& name, EventHandler handler) {
    handlers_[name] = std::move(handler);
    return *this;
  }

  const EventHandler* Find(const std::string& name) const {
    const auto found = handlers_.find(name);
    return found == handlers_.end() ? nullptr : &found->second;
  }

 private:
  static void CheckArgumentCount(const std::string& name, std::size_t expected, std::size_t given);
  [[noreturn]] static void ThrowArgumentMismatch(const std::string& name, std::size_t position);

  template <class P>
  static const std::decay_t<P>& Argument(const EventArgList& args, std::size_t position, const std::string& name) {
    const auto* value = std::any_cast<std::decay_t<P>>(&args[position]);
    if (!value) ThrowArgumentMismatch(name, position);
    return *value;
  }

  template <class L, class... P, std::size_t... I>
  static void CallWith(L& target, void (L::*method)(P...), const EventArgList& args, const std::string& name,
                       std::index_sequence<I...>) {
    (target.*method)(Argument<P>(args, I, name)...);
  }

  std::unordered_map<std::string, EventHandler> handlers_;
};

namespace detail {
struct ListenerSlot;
}

class EventListener {
 public:
  EventListener();
  virtual ~EventListener();
  EventListener(const EventListener&) = delete;
  EventListener& operator=(const EventListener&) = delete;

  virtual const EventHandlerTable& EventHandlers() const = 0;
  // The object's text form in diagnostics.
  virtual std::string EventListenerText() const;

 protected:
  // Deregisters from both directions and turns queued calls into no-ops. The
  // base destructor does it; a derived class whose handlers need members
  // that die before the base may call it first in its own destructor.
  void StopListening();

 private:
  friend class Event;
  std::shared_ptr<detail::ListenerSlot> slot_;
};

class Event {
 public:
  // Adds a listener; false (with a debug line) when the object has no handler
  // of that name. Registering the same triple again does not duplicate it (it
  // moves to the end of the list).
  static bool registerOut(const std::string& name, EventListener& obj, const std::string& funcname);
  static bool registerIn(const std::string& name, EventListener& obj, const std::string& funcname);

  // Removes the first registration of that exact triple; true if one was removed.
  static bool deregisterOut(const std::string& name, EventListener& obj, const std::string& funcname);
  static bool deregisterIn(const std::string& name, EventListener& obj, const std::string& funcname);
  // Removes every registration of the object in that direction; always true.
  static bool deregisterOut(EventListener& obj);
  static bool deregisterIn(EventListener& obj);

  // Whether the name has an entry (it stays, possibly empty, after deregistration).
  static bool hasRegisterOut(const std::string& name);
  static bool hasRegisterIn(const std::string& name);

  // Queues one call per current listener; a name without listeners is dropped.
  static void fireOut(const std::string& name, EventArgListPtr args = nullptr);
  static void fireIn(const std::string& name, EventArgListPtr args = nullptr);
  static void fireAll(const std::string& name, EventArgListPtr args = nullptr);

  // Main thread: makes every call queued when the pass started.
  static void processInEvents();
  static void processOutEvents();

  static void pause();
  static void resume();
  static bool isPause();

  // Drops every queued and in-progress call of both directions and clears
  // the pause flag; registrations stay.
  static void clearFiredEvents();
  // Drops all registrations of both directions, then clearFiredEvents.
  static void clear();

  // A re-entrant lock on any object (by address), for callers that bracket
  // several steps. Exit by a thread that does not hold it writes an error
  // line and does nothing.
  static void monitor_Enter(const void* obj);
  static void monitor_Exit(const void* obj);
};

}  // namespace Mina
