/*
 * Runs the life of a scene object: attaching and waking components, passing activity changes down
 * the tree, and marking a subtree for destruction. A new component is attached and registered,
 * given its fields if there are any, and only then woken, if the object is active in the
 * hierarchy. That activity is cached per object against one global epoch, so a change to a flag or
 * parent must advance the epoch before activity is read again. Destroy only marks and queues; the
 * engine holds the queue.
 */
#include "engine/object.h"

#include <array>
#include <atomic>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

Object::Object(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)), transform_(*this) {}

// Members are destroyed in reverse order of declaration, so the components go while transform_
// still exists.
Object::~Object() = default;

namespace {
// Advanced by every change of an active flag or a parent. Engine objects
// live on the main thread; the counter is atomic so engines on other threads
// (tests) stay free of races.
std::atomic<std::uint64_t> s_hierarchyEpoch{1};
}  // namespace

// One step makes the cached activity of every object stale. Relaxed order is enough because the
// counter publishes no other data.
void Object::HierarchyChanged() { s_hierarchyEpoch.fetch_add(1, std::memory_order_relaxed); }

bool Object::ActiveInHierarchy() const {
  const std::uint64_t epoch = s_hierarchyEpoch.load(std::memory_order_relaxed);
  if (activeEpoch_ == epoch) return activeInHierarchy_;
  const Transform* parent = transform_.Parent();
  // The recursion stops at the first inactive flag or ancestor with a current cache, and fills the
  // caches it passes through.
  activeInHierarchy_ = activeSelf_ && (parent == nullptr || parent->GetObject().ActiveInHierarchy());
  activeEpoch_ = epoch;
  return activeInHierarchy_;
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Must be read before the flag changes, and the epoch advanced before the second read, or that
  // read would return this cached answer. Under an inactive parent both are false and no hooks
  // run.
  const bool wasActive = ActiveInHierarchy();
  activeSelf_ = active;
  HierarchyChanged();
  const bool isActive = ActiveInHierarchy();
  if (wasActive != isActive) OnHierarchyActiveChanged(isActive);
}

namespace {

// A copy of a short list of pointers, on the stack while it is short: every
// activation of a pooled object copies the lists of each object it reaches.
template <class T>
class PointerSnapshot {
 public:
  template <class Range, class Keep>
  PointerSnapshot(const Range& range, Keep keep) {
    if (range.size() > inline_.size()) heap_.reserve(range.size());
    for (const auto& item : range) {
      // Works for both unique_ptr and raw pointer elements.
      T* pointer = &*item;
      if (!keep(*pointer)) continue;
      if (heap_.empty() && size_ < inline_.size()) {
        inline_[size_++] = pointer;
      } else {
        // Reached by the ninth kept pointer: the eight inline ones move over first, keeping the
        // order. From then on a non-empty heap_ marks it as the storage in use.
        if (heap_.empty()) heap_.assign(inline_.begin(), inline_.begin() + static_cast<long>(size_));
        heap_.push_back(pointer);
      }
    }
  }
  T* const* begin() const { return heap_.empty() ? inline_.data() : heap_.data(); }
  T* const* end() const { return heap_.empty() ? inline_.data() + size_ : heap_.data() + heap_.size(); }

 private:
  std::array<T*, 8> inline_{};
  std::size_t size_ = 0;
  std::vector<T*> heap_;
};

}  // namespace

void Object::OnHierarchyActiveChanged(bool active) {
  // Snapshots: a hook may add or remove components and children.
  const PointerSnapshot<Component> components(components_, [](const Component& c) { return !c.IsDestroying(); });
  for (Component* c : components) {
    if (active) {
      c->RunAwake();
      c->RunEnable();
    } else {
      c->RunDisable();
      // Comes after the disable hook, so that hook still runs before the tasks are stopped.
      c->StopAllTasks();
    }
    engine_->RefreshCallable(*c);
  }
  const PointerSnapshot<Transform> children(transform_.Children(), [](const Transform&) { return true; });
  for (Transform* child : children) {
    Object& object = child->GetObject();
    // A child whose own flag is off sees no change from its parent. The second test skips children
    // whose state no longer matches because an earlier hook changed the tree.
    if (object.activeSelf_ && object.ActiveInHierarchy() == active) object.OnHierarchyActiveChanged(active);
  }
}

// The flag lives on the root alone, so an object moved under another root takes that root's
// answer.
void Object::SetSurvivesSceneLoads(bool survives) { transform_.Root().GetObject().survivesSceneLoads_ = survives; }

bool Object::SurvivesSceneLoads() const {
  return const_cast<Transform&>(transform_).Root().GetObject().survivesSceneLoads_;
}

void Object::Destroy() {
  // MarkDestroying covers the whole subtree, so a later Destroy on a descendant also stops here
  // and only the top object is queued.
  if (destroying_) return;
  MarkDestroying(*this);
  engine_->pendingObjects_.push_back(Handle<Object>(this));
}

void Object::MarkDestroying(Object& object) {
  object.destroying_ = true;
  for (const auto& c : object.components_) object.engine_->RefreshCallable(*c);
  for (Transform* child : object.transform_.Children()) MarkDestroying(child->GetObject());
}

Component* Object::AddComponent(std::string_view className, const nlohmann::json& fields) {
  std::unique_ptr<Component> component = ComponentClasses::Create(className);
  if (!component) {
    Log::Warning("Unknown component class '" + std::string(className) + "' on '" + name_ + "'");
    return nullptr;
  }
  Component* raw = AttachOnly(std::move(component), std::string(className));
  // Fields go in before waking so that the awake and enable hooks see the configured values.
  if (!fields.is_null()) engine_->Guarded(*raw, "ApplyFields", [&] { raw->ApplyFields(fields); });
  WakeIfActive(*raw);
  return raw;
}

void Object::Attach(std::unique_ptr<Component> component, std::type_index type) {
  Component* raw = AttachOnly(std::move(component), ComponentClasses::NameOf(type));
  WakeIfActive(*raw);
}

Component* Object::AttachOnly(std::unique_ptr<Component> component, std::string className) {
  Component* raw = component.get();
  // The owner and class name are set before Register, so the engine receives a component that
  // already knows both.
  raw->object_ = this;
  raw->className_ = std::move(className);
  components_.push_back(std::move(component));
  engine_->Register(*raw);
  return raw;
}

void Object::WakeIfActive(Component& component) {
  if (!ActiveInHierarchy()) return;  // woken when the object becomes active
  // The awake hook may end the component's life; the handle shows that before the enable hook is
  // called.
  Handle<Component> alive(&component);
  component.RunAwake();
  if (alive) component.RunEnable();
}

Component* Object::GetComponent(std::string_view className) const {
  for (const auto& c : components_) {
    // Matches the exact class name, whereas the template version also finds derived classes.
    if (c->ClassName() == className && !c->IsDestroying()) return c.get();
  }
  return nullptr;
}

std::vector<Component*> Object::Components() const {
  std::vector<Component*> list;
  list.reserve(components_.size());
  for (const auto& c : components_) {
    if (!c->IsDestroying()) list.push_back(c.get());
  }
  return list;
}

bool Object::SendMessage(std::string_view name, const std::any& argument) {
  if (!ActiveInHierarchy()) return false;
  bool handled = false;
  // Components() returns a copy, so a handler may add components without upsetting the loop; those
  // added get no message this time.
  for (Component* c : Components()) {
    // The call stands left of ||, so later components still get the message after one has handled
    // it.
    engine_->Guarded(*c, "OnMessage", [&] { handled = c->OnMessage(name, argument) || handled; });
  }
  return handled;
}

}  // namespace engine
