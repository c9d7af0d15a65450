/*
 * Creates the application's single facade on demand and connects the start-up command, the
 * background worker's reports and the script host's hooks to it. One lock guards both the creation
 * and Reset.
 */
#include "startup/app_facade.h"

#include <mutex>

#include "framework/app_const.h"
#include "scripthost/lua_manager.h"
#include "scripthost/thread_manager.h"
#include "startup/commands.h"
#include "startup/script_modules.h"

std::unique_ptr<AppFacade> AppFacade::_instance;

namespace {

std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// ---- AppFacade ----

AppFacade& AppFacade::Instance() {
  std::lock_guard lock(InstanceLock());
  if (!_instance) {
    // Set up after construction, so the derived set-up runs too.
    _instance.reset(new AppFacade());
    // This runs with the lock held, and the mutex is not recursive, so the set-up must not call
    // Instance() itself.
    _instance->InitFramework();
  }
  // The reference is good until Reset() destroys the object.
  return *_instance;
}

void AppFacade::InitFramework() {
  Facade::InitFramework();
  RegisterCommand<StartUpCommand>(std::string(Tarnwell::NotiConst::START_UP));
  // The background worker's reports become framework messages.
  Tarnwell::ThreadManager::SetMessageSink([](const Tarnwell::NotiData& report) {
    AppFacade::Instance().SendMessageCommand(report.evName, report.evParam);
  });
  Tarnwell::LuaManager::SetScriptModules(&Tarnwell::RegisterScriptModules);
  Tarnwell::LuaManager::SetAllowedScriptLibraries(&Tarnwell::AllowedScriptLibrariesFromSettings);
}

void AppFacade::StartUp() {
  const std::string name(Tarnwell::NotiConst::START_UP);
  SendMessageCommand(name);
  // Removed only after the send, which needs the command to be registered.
  RemoveCommand(name);
}

AppFacade& Tarnwell::Base::GetFacade() {
  if (m_Facade == nullptr) m_Facade = &AppFacade::Instance();
  return *m_Facade;
}

void AppFacade::Reset() {
  // Held to the end, so no other thread can create a new facade before the controller and the
  // managers are cleared.
  std::lock_guard lock(InstanceLock());
  _instance.reset();
  Controller::Instance().Clear();
  ClearManagers();
}
