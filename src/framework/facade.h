#pragma once

// The framework's facade (no namespace): the way to the controller and the
// manager registry.
//
// The manager registry maps a registry name ("LuaManager", "Url", ...) to a
// manager component of the host object "GameManager". It is process-wide
// and main-thread only. Entries are kept through handles: a manager that
// has been destroyed counts as not registered, so a name can be registered
// again on a new host object (a new engine in the same process).
//
// The application's facade, `AppFacade`, sits at the top of the runtime
// (startup/app_facade.h): its set-up wires in the start-up command.

#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/tracked.h"
#include "framework/controller.h"

class AppFacade;

class Facade {
 public:
  virtual ~Facade() = default;
  Facade(const Facade&) = delete;
  Facade& operator=(const Facade&) = delete;

  // Takes the process-wide controller if the facade has none yet.
  virtual void InitFramework();
  virtual void RegisterCommand(std::string name, CommandFactory command);
  virtual void RemoveCommand(std::string_view name);
  virtual bool HasCommand(std::string_view name);

  template <class T>
  void RegisterCommand(std::string name) {
    RegisterCommand(std::move(name), CommandClass<T>());
  }
  template <class T>
  void RegisterMultiCommand(const std::vector<std::string>& names) {
    for (const std::string& name : names) RegisterCommand<T>(name);
  }
  void RemoveMultiCommand(const std::vector<std::string>& names);
  void SendMessageCommand(std::string name, std::any body = {});

  // The registered manager (null when it is not of class T); otherwise a new
  // T added to the host object and registered. Null, with an error line,
  // when there is no host object.
  template <class T>
  T* AddManager(std::string_view name);
  // Registers the component unless the name is known.
  void AddManager(std::string_view name, engine::Component* component);
  template <class T>
  T* GetManager(std::string_view name) const {
    return dynamic_cast<T*>(FindManager(name));
  }
  bool ContainManager(std::string_view name) const { return FindManager(name) != nullptr; }
  // Destroys the registered component (at the end of the frame) and forgets it.
  void RemoveManager(std::string_view name);

  // The live manager registered under the name, or null.
  static engine::Component* FindManager(std::string_view name);
  // The registry names of the live managers, in registration order.
  static std::vector<std::string> ManagerNames();
  // The host object "GameManager" of the current engine, found again
  // whenever the one remembered has been destroyed; null without one.
  static engine::Object* AppGameManager();

 protected:
  Facade() = default;

  IController* m_controller = nullptr;

  // Forgets every registration and the remembered host object.
  static void ClearManagers();

 private:
  struct Registration {
    std::string name;
    engine::Handle<engine::Component> component;
  };
  static void Register(std::string_view name, engine::Component* component);
  static void ReportMissingHost(std::string_view name);

  static engine::Handle<engine::Object> m_GameManager;
  // In registration order; few entries, so a list is the quickest lookup.
  static std::vector<Registration> m_Managers;
};

template <class T>
T* Facade::AddManager(std::string_view name) {
  if (engine::Component* known = FindManager(name)) return dynamic_cast<T*>(known);
  engine::Object* host = AppGameManager();
  if (host == nullptr) {
    ReportMissingHost(name);
    return nullptr;
  }
  T* manager = host->AddComponent<T>();
  // The manager's creation may itself have registered it (or another under
  // the name); the first registration stands.
  if (engine::Component* known = FindManager(name)) return dynamic_cast<T*>(known);
  Register(name, manager);
  return manager;
}
