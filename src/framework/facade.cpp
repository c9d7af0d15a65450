/*
 * Passes command registration and messages on to the controller, and keeps a process-wide registry
 * that finds managers by name. The registry and the remembered host object are statics, so they
 * are shared by all facades and work without a controller. The command calls use the controller
 * pointer unchecked, so InitFramework has to run before them.
 */
#include "framework/facade.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "framework/app_const.h"

engine::Handle<engine::Object> Facade::m_GameManager;
std::vector<Facade::Registration> Facade::m_Managers;

// ---- Facade ----

void Facade::InitFramework() {
  // A controller that is already set is kept, so calling this again changes nothing.
  if (m_controller == nullptr) m_controller = &Controller::Instance();
}

void Facade::RegisterCommand(std::string name, CommandFactory command) {
  m_controller->RegisterCommand(std::move(name), std::move(command));
}

void Facade::RemoveCommand(std::string_view name) { m_controller->RemoveCommand(name); }

bool Facade::HasCommand(std::string_view name) { return m_controller->HasCommand(name); }

void Facade::RemoveMultiCommand(const std::vector<std::string>& names) {
  for (const std::string& name : names) RemoveCommand(name);
}

void Facade::SendMessageCommand(std::string name, std::any body) {
  m_controller->ExecuteCommand(Message(std::move(name), std::move(body)));
}

engine::Component* Facade::FindManager(std::string_view name) {
  for (const Registration& entry : m_Managers) {
    if (entry.name == name) return entry.component.Get();
  }
  return nullptr;
}

std::vector<std::string> Facade::ManagerNames() {
  std::vector<std::string> names;
  for (const Registration& entry : m_Managers) {
    if (entry.component) names.push_back(entry.name);
  }
  return names;
}

void Facade::Register(std::string_view name, engine::Component* component) {
  // FindManager gives null for a destroyed manager although its entry is still listed. Dropping
  // that entry first keeps names unique; otherwise the lookup would stop at the dead one. A name
  // registered again moves to the end of the order.
  std::erase_if(m_Managers, [&](const Registration& entry) { return entry.name == name; });
  m_Managers.push_back(Registration{std::string(name), component});
}

void Facade::AddManager(std::string_view name, engine::Component* component) {
  if (component == nullptr || ContainManager(name)) return;
  Register(name, component);
}

void Facade::RemoveManager(std::string_view name) {
  auto it =
      std::find_if(m_Managers.begin(), m_Managers.end(), [&](const Registration& entry) { return entry.name == name; });
  if (it == m_Managers.end()) return;
  if (engine::Component* component = it->component.Get()) component->Destroy();
  m_Managers.erase(it);
}

engine::Object* Facade::AppGameManager() {
  // A failed search is not remembered: the handle stays empty and the next call looks again.
  if (!m_GameManager) {
    engine::Engine* engine = engine::Engine::Current();
    m_GameManager = engine != nullptr ? engine->Find(Tarnwell::ManagerName::Game) : nullptr;
  }
  return m_GameManager.Get();
}

void Facade::ReportMissingHost(std::string_view name) {
  engine::Log::Error("AddManager " + std::string(name) + ": there is no object \"" +
                     std::string(Tarnwell::ManagerName::Game) + "\" to hold the manager");
}

void Facade::ClearManagers() {
  // The components themselves are not destroyed here, unlike in RemoveManager.
  m_Managers.clear();
  m_GameManager = nullptr;
}
