#pragma once

// Behaviour attached to an object. The engine calls the hooks below on the
// main thread, in this order over a component's life:
//   OnAwake      once, when the component first belongs to an active object
//                (right after AddComponent, or when the object is activated;
//                after the field values of a template were applied)
//   OnEnable     each time it becomes enabled on an active object
//   OnStart      once, before its first update
//   OnFixedUpdate, OnUpdate, OnLateUpdate   every fixed step / frame while
//                enabled on an active object
//   OnDisable    each time it stops being enabled (disabled, object
//                deactivated, or destroyed while enabled)
//   OnDestroy    once, at the end of the frame it was destroyed in (only if it
//                was awoken)
// plus the application notifications. Tasks started by a component run until
// they end, the component is destroyed, or its object is deactivated.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/task.h"
#include "engine/tracked.h"

namespace engine {

class Collider;
class Engine;
class Object;
class Transform;

class Component : public Tracked {
 public:
  Component() = default;
  ~Component() override;

  Object& GetObject() const { return *object_; }
  Transform& GetTransform() const;
  Engine& GetEngine() const;

  // The class name it was registered under (see ComponentClasses), or the
  // compiler's name of its type when it was never registered.
  const std::string& ClassName() const { return className_; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, awoken and on an object active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // Removes the component at the end of the frame.
  void Destroy();
  bool IsDestroying() const { return destroying_; }

  // Runs the task at once up to its first wait; it is then resumed by the
  // frame loop. Refused (with a warning, empty handle) while the object is
  // inactive or the component is being destroyed.
  TaskHandle StartTask(Task task);
  void StopTask(const TaskHandle& task);
  void StopAllTasks();

  // Field values from a template or scene ("fields" of the component). The
  // default keeps them for Fields(); a class that has fields overrides this.
  virtual void ApplyFields(const nlohmann::json& fields) { fields_ = fields; }
  const nlohmann::json& Fields() const { return fields_; }

  // A message sent by name to the object (Object::SendMessage). Return true
  // when this component handled the name.
  virtual bool OnMessage(std::string_view name, const std::any& argument) {
    (void)name;
    (void)argument;
    return false;
  }

  // A trigger contact of this object's colliders began or ended (physics.h);
  // called after the fixed step that found it, while enabled on an active object.
  virtual void OnTriggerEnter(Collider& other) { (void)other; }
  virtual void OnTriggerExit(Collider& other) { (void)other; }

 protected:
  virtual void OnAwake() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  virtual void OnUpdate() {}
  virtual void OnLateUpdate() {}
  virtual void OnFixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Application notifications, sent to every awoken component.
  virtual void OnApplicationPause(bool paused) { (void)paused; }
  virtual void OnApplicationQuit() {}
  virtual void OnLowMemory() {}

 private:
  friend class Object;
  friend class Engine;
  friend class TaskScheduler;
  bool CallsAllowed() const;  // awoken, enabled, active, not being destroyed
  void RunAwake();
  void RunEnable();
  void RunDisable();

  Object* object_ = nullptr;
  std::string className_;
  nlohmann::json fields_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
  bool destroying_ = false;
  std::uint64_t sequence_ = 0;  // creation order within the engine
  bool listed_ = false;         // in the engine's list of components the frame calls
  std::size_t listedAt_ = 0;    // where in that list
};

// Component classes by name, so templates, scenes and scripts can name them.
// Process-wide; registering a name again replaces its factory.
class ComponentClasses {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  template <class T>
  static void Register(std::string name) {
    Register(std::move(name), std::type_index(typeid(T)), [] { return std::make_unique<T>(); });
  }
  static void Register(std::string name, std::type_index type, Factory factory);

  // A new, unattached component of the named class, or null.
  static std::unique_ptr<Component> Create(std::string_view name);
  static bool Has(std::string_view name);
  // The registered name of a type, or its compiler name.
  static std::string NameOf(std::type_index type);
};

}  // namespace engine
