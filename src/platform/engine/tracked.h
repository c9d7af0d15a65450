#pragma once

// Handles: references to engine-owned things (objects, transforms, components)
// that test false once the thing is destroyed, so code and scripts that keep
// one never reach freed memory. Destruction itself is deferred to the end of
// the frame (see Engine), so a handle taken during a frame stays usable for the
// rest of that frame.

#include <cstdint>
#include <memory>

namespace engine {

// Base of everything a handle may point at.
class Tracked {
 public:
  Tracked();
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked();

  // Unique for the life of the process; never reused.
  std::uint64_t InstanceId() const { return id_; }

 private:
  template <class T>
  friend class Handle;
  std::shared_ptr<const char> life_;  // handles watch this; it dies with the object
  std::uint64_t id_;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* target) : target_(target) {  // NOLINT: implicit on purpose, like a pointer
    if (target) life_ = static_cast<const Tracked*>(target)->life_;
  }
  template <class U>
  Handle(const Handle<U>& other) : Handle(static_cast<T*>(other.Get())) {}

  // The target, or null once it has been destroyed.
  T* Get() const { return life_.expired() ? nullptr : target_; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }

  // The target as a derived (or other) class, or an empty handle.
  template <class U>
  Handle<U> As() const {
    return Handle<U>(dynamic_cast<U*>(Get()));
  }

  // Two handles are equal when they name the same target (dead or alive).
  friend bool operator==(const Handle& a, const Handle& b) {
    return !a.life_.owner_before(b.life_) && !b.life_.owner_before(a.life_);
  }

 private:
  T* target_ = nullptr;
  std::weak_ptr<const char> life_;
};

}  // namespace engine
