#pragma once

// The application's facade (no namespace): the framework's facade with the
// application's set-up.
//
// `AppFacade::Instance()` creates the application's facade on first use; its
// set-up registers the start-up command under "StartUp", makes the
// background worker's reports framework messages and binds every
// subsystem's script classes into the script host's new Lua states.
// `StartUp()` sends "StartUp" once and removes the command.

#include <memory>

#include "framework/facade.h"

class AppFacade : public Facade {
 public:
  static AppFacade& Instance();

  void InitFramework() override;
  // Sends "StartUp" and removes its command, so a second call does nothing.
  void StartUp();

  // Forgets the facade, the controller's commands and views and the manager
  // registry, so the next Instance() starts afresh: for a new run in the
  // same process (tests, a tool running several clients). Main thread, with
  // no message being dispatched.
  static void Reset();

 private:
  AppFacade() = default;
  static std::unique_ptr<AppFacade> _instance;
};
