#include "engine/object.h"

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

Object::Object(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)), transform_(*this) {}

Object::~Object() = default;

bool Object::ActiveInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->Parent()) {
    if (!t->GetObject().activeSelf_) return false;
  }
  return true;
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active) return;
  const bool wasActive = ActiveInHierarchy();
  activeSelf_ = active;
  const bool isActive = ActiveInHierarchy();
  if (wasActive != isActive) OnHierarchyActiveChanged(isActive);
}

void Object::OnHierarchyActiveChanged(bool active) {
  // Snapshot: a hook may add or remove components and children.
  const std::vector<Component*> components = Components();
  for (Component* c : components) {
    if (active) {
      c->RunAwake();
      c->RunEnable();
    } else {
      c->RunDisable();
      c->StopAllTasks();
    }
  }
  const std::vector<Transform*> children = transform_.Children();
  for (Transform* child : children) {
    Object& object = child->GetObject();
    if (object.activeSelf_ && object.ActiveInHierarchy() == active) object.OnHierarchyActiveChanged(active);
  }
}

void Object::SetSurvivesSceneLoads(bool survives) { transform_.Root().GetObject().survivesSceneLoads_ = survives; }

bool Object::SurvivesSceneLoads() const {
  return const_cast<Transform&>(transform_).Root().GetObject().survivesSceneLoads_;
}

void Object::Destroy() {
  if (destroying_) return;
  MarkDestroying(*this);
  engine_->pendingObjects_.push_back(Handle<Object>(this));
}

void Object::MarkDestroying(Object& object) {
  object.destroying_ = true;
  for (Transform* child : object.transform_.Children()) MarkDestroying(child->GetObject());
}

Component* Object::AddComponent(std::string_view className, const nlohmann::json& fields) {
  std::unique_ptr<Component> component = ComponentClasses::Create(className);
  if (!component) {
    Log::Warning("Unknown component class '" + std::string(className) + "' on '" + name_ + "'");
    return nullptr;
  }
  Component* raw = AttachOnly(std::move(component), std::string(className));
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
  raw->object_ = this;
  raw->className_ = std::move(className);
  components_.push_back(std::move(component));
  engine_->Register(*raw);
  return raw;
}

void Object::WakeIfActive(Component& component) {
  if (!ActiveInHierarchy()) return;  // woken when the object becomes active
  Handle<Component> alive(&component);
  component.RunAwake();
  if (alive) component.RunEnable();
}

Component* Object::GetComponent(std::string_view className) const {
  for (const auto& c : components_) {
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
  for (Component* c : Components()) {
    engine_->Guarded(*c, "OnMessage", [&] { handled = c->OnMessage(name, argument) || handled; });
  }
  return handled;
}

}  // namespace engine
