#pragma once

// A named node of the scene tree: an active flag, a layer, a transform and a
// list of components. Objects are created and owned by the Engine; code keeps
// them through raw pointers within a frame and through Handle<Object> across
// frames.

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/tracked.h"
#include "engine/transform.h"

namespace engine {

class Engine;

class Object final : public Tracked {
 public:
  ~Object() override;

  Engine& GetEngine() const { return *engine_; }
  Transform& GetTransform() { return transform_; }
  const Transform& GetTransform() const { return transform_; }

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // The object's own flag, and whether it and all its parents are active.
  // Components of an object inactive in the hierarchy get no calls.
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);

  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  // A label scripts find and compare objects by; "Untagged" unless set.
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  // Objects marked so (their whole tree, through the root) are kept when a
  // scene is loaded in single mode.
  void SetSurvivesSceneLoads(bool survives);
  bool SurvivesSceneLoads() const;

  // Destruction happens at the end of the frame; until then the object is
  // still valid but no longer found by name.
  void Destroy();
  bool IsDestroying() const { return destroying_; }

  // Components. Adding one to an active object calls its awake and enable
  // hooks at once; start comes before its first update.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Attach(std::move(component), std::type_index(typeid(T)));
    return raw;
  }
  // By registered class name (see ComponentClasses); null for an unknown name.
  Component* AddComponent(std::string_view className, const nlohmann::json& fields = {});

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* found = dynamic_cast<T*>(c.get()); found && !c->IsDestroying()) return found;
    }
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const;  // this object first, then descendants depth-first
  // Every T of this object and its descendants, depth-first; components of
  // inactive objects only when asked.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  Component* GetComponent(std::string_view className) const;
  std::vector<Component*> Components() const;

  // Calls OnMessage(name, argument) on every component of this object, if
  // the object is active in the hierarchy. Returns whether any component took
  // the message.
  bool SendMessage(std::string_view name, const std::any& argument = {});

 private:
  friend class Engine;
  friend class Component;
  friend class Transform;
  Object(Engine& engine, std::string name);
  void Attach(std::unique_ptr<Component> component, std::type_index type);
  Component* AttachOnly(std::unique_ptr<Component> component, std::string className);
  void WakeIfActive(Component& component);
  static void MarkDestroying(Object& object);
  void OnHierarchyActiveChanged(bool active);  // called on each object of a subtree

  Engine* engine_;
  std::string name_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool survivesSceneLoads_ = false;
  bool destroying_ = false;
};

template <class T>
T* Object::GetComponentInChildren() const {
  if (T* own = GetComponent<T>()) return own;
  for (Transform* child : transform_.Children()) {
    if (T* found = child->GetObject().GetComponentInChildren<T>()) return found;
  }
  return nullptr;
}

template <class T>
std::vector<T*> Object::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> found;
  auto visit = [&](const Object& object, auto& self) -> void {
    if (object.IsDestroying() || (!includeInactive && !object.ActiveSelf())) return;
    for (const auto& c : object.components_) {
      if (auto* match = dynamic_cast<T*>(c.get()); match && !c->IsDestroying()) found.push_back(match);
    }
    for (Transform* child : object.transform_.Children()) self(child->GetObject(), self);
  };
  // The object itself counts even when a parent above it is inactive.
  if (includeInactive || ActiveInHierarchy()) visit(*this, visit);
  return found;
}

}  // namespace engine
