#pragma once

// The framework's command controller (no namespace): maps message names to
// command classes and views to the message names they listen to, and
// dispatches messages. A message whose name has a command runs a fresh
// instance of that command and nothing else; otherwise every view listening
// to the name receives it, in the order the views were first registered.
//
// Commands and views may be registered from any thread: both maps are
// guarded by the instance lock, and commands and views run outside it.
// Messages are dispatched on the thread that sends them (the main thread in
// this runtime). Views are kept through handles, so a destroyed view is
// skipped and forgotten.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/tracked.h"
#include "framework/base.h"
#include "framework/message.h"

class ICommand {
 public:
  virtual ~ICommand() = default;
  virtual void Execute(const IMessage& message) = 0;
};

// The empty base of the framework's commands.
class ControllerCommand : public ICommand {
 public:
  void Execute(const IMessage& message) override { (void)message; }
};

// Makes a fresh command for each message.
using CommandFactory = std::function<std::unique_ptr<ICommand>()>;

template <class T>
CommandFactory CommandClass() {
  return [] { return std::unique_ptr<ICommand>(std::make_unique<T>()); };
}

class IController {
 public:
  virtual ~IController() = default;
  virtual void InitializeController() = 0;
  virtual void ExecuteCommand(const IMessage& message) = 0;
  virtual void RegisterCommand(std::string name, CommandFactory command) = 0;
  virtual void RegisterViewCommand(View& view, const std::vector<std::string>& names) = 0;
  virtual bool HasCommand(std::string_view name) = 0;
  virtual void RemoveCommand(std::string_view name) = 0;
  virtual void RemoveViewCommand(View& view, const std::vector<std::string>& names) = 0;
};

class Controller : public IController {
 public:
  // The process-wide controller, created on first use.
  static Controller& Instance();

  void InitializeController() override {}
  void ExecuteCommand(const IMessage& message) override;
  // Sets or replaces the command of a name.
  void RegisterCommand(std::string name, CommandFactory command) override;
  // Adds the names the view does not listen to yet.
  void RegisterViewCommand(View& view, const std::vector<std::string>& names) override;
  bool HasCommand(std::string_view name) override;
  void RemoveCommand(std::string_view name) override;
  void RemoveViewCommand(View& view, const std::vector<std::string>& names) override;

  // Forgets every command and view: a new run in the same process.
  void Clear();

 private:
  struct ViewEntry {
    engine::Handle<View> view;
    std::vector<std::string> names;
  };
  Controller() = default;
  ViewEntry* FindView(const engine::Handle<View>& view);  // m_syncRoot held

  std::map<std::string, CommandFactory, std::less<>> m_commandMap;
  std::vector<ViewEntry> m_viewCmdMap;  // in registration order
  std::mutex m_syncRoot;

  static std::atomic<Controller*> m_instance;
  static std::mutex m_staticSyncRoot;
};
