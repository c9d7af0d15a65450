/*
 * Turns changes of a component's enabled, awake and destroying flags into hook calls, and keeps
 * the registry that creates components by class name. The Run methods test and set their flag
 * before calling the hook through Engine::Guarded, so a repeated or nested call does nothing and
 * OnEnable and OnDisable stay paired. RefreshCallable follows a flag change and comes before the
 * hook.
 */
#include "engine/component.h"

#include <map>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/task_scheduler.h"

namespace engine {

Component::~Component() = default;

Transform& Component::GetTransform() const { return object_->GetTransform(); }

Engine& Component::GetEngine() const { return object_->GetEngine(); }

// Before the component is awoken only the flag changes, as RunEnable and RunDisable both return
// early; RunEnable reads it later.
void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (object_) GetEngine().RefreshCallable(*this);
  if (enabled) {
    RunEnable();
  } else {
    RunDisable();
  }
}

bool Component::IsActiveAndEnabled() const { return awoken_ && enabled_ && object_ && object_->ActiveInHierarchy(); }

bool Component::CallsAllowed() const {
  return awoken_ && enabled_ && !destroying_ && !object_->IsDestroying() && object_->ActiveInHierarchy();
}

void Component::Destroy() {
  if (destroying_ || !object_) return;
  destroying_ = true;
  GetEngine().RefreshCallable(*this);
  // Queued as a handle rather than a raw pointer; the flag set above keeps it from being queued
  // twice.
  GetEngine().pendingComponents_.push_back(Handle<Component>(this));
}

TaskHandle Component::StartTask(Task task) {
  // An empty task gives an empty handle without the warning below.
  if (!task.coroutine_) return {};
  if (!object_ || destroying_ || !object_->ActiveInHierarchy()) {
    Log::Warning("A task of " + className_ + " on '" + (object_ ? object_->Name() : std::string()) +
                 "' was not started: its object is inactive or being destroyed");
    return {};
  }
  return TaskHandle(GetEngine().Scheduler().Start(*this, task.Release()));
}

void Component::StopTask(const TaskHandle& task) { task.Stop(); }

void Component::StopAllTasks() {
  if (object_) GetEngine().Scheduler().StopOwnedBy(*this);
}

void Component::RunAwake() {
  if (awoken_ || destroying_) return;
  awoken_ = true;
  GetEngine().RefreshCallable(*this);
  GetEngine().Guarded(*this, "OnAwake", [this] { OnAwake(); });
}

void Component::RunEnable() {
  if (enableCalled_ || !awoken_ || !enabled_ || destroying_ || !object_->ActiveInHierarchy()) return;
  enableCalled_ = true;
  GetEngine().Guarded(*this, "OnEnable", [this] { OnEnable(); });
}

void Component::RunDisable() {
  // Tests only enableCalled_, because enabled_ is already false when SetEnabled gets here.
  if (!enableCalled_) return;
  enableCalled_ = false;
  GetEngine().Guarded(*this, "OnDisable", [this] { OnDisable(); });
}

// --- class registry ---

namespace {
struct ClassEntry {
  std::type_index type;
  ComponentClasses::Factory factory;
};
// Built on first use, so classes can register during static initialisation whatever the order of
// source files. std::less<> allows lookup by string_view without building a string.
std::map<std::string, ClassEntry, std::less<>>& ClassesByName() {
  static std::map<std::string, ClassEntry, std::less<>> classes;
  return classes;
}
std::unordered_map<std::type_index, std::string>& NamesByType() {
  static std::unordered_map<std::type_index, std::string> names;
  return names;
}
}  // namespace

void ComponentClasses::Register(std::string name, std::type_index type, Factory factory) {
  // Copies the name before the next line moves it. A type registered under two names reports the
  // later one, while both names still create it.
  NamesByType()[type] = name;
  ClassesByName().insert_or_assign(std::move(name), ClassEntry{type, std::move(factory)});
}

std::unique_ptr<Component> ComponentClasses::Create(std::string_view name) {
  const auto found = ClassesByName().find(name);
  if (found == ClassesByName().end()) return nullptr;
  return found->second.factory();
}

bool ComponentClasses::Has(std::string_view name) { return ClassesByName().contains(name); }

std::string ComponentClasses::NameOf(std::type_index type) {
  const auto found = NamesByType().find(type);
  return found != NamesByType().end() ? found->second : std::string(type.name());
}

}  // namespace engine
