/*
 * Routes each message by name, either to one command or to the views listening for it.
 * ExecuteCommand copies what it needs under m_syncRoot and releases the lock before running
 * anything, so a command or view can register, remove or send further messages without deadlocking
 * on the non-recursive mutex. Registrations changed during a dispatch count from the next message
 * on.
 */
#include "framework/controller.h"

#include <algorithm>
#include <exception>

#include "engine/log.h"

std::atomic<Controller*> Controller::m_instance{nullptr};
std::mutex Controller::m_staticSyncRoot;

Controller& Controller::Instance() {
  if (Controller* existing = m_instance.load(std::memory_order_acquire)) return *existing;
  std::lock_guard lock(m_staticSyncRoot);
  // Another thread may have created it while this one waited for the lock. Relaxed is enough here
  // because the mutex orders the accesses; the unlocked load above needs acquire to pair with the
  // release store below.
  if (Controller* existing = m_instance.load(std::memory_order_relaxed)) return *existing;
  // Lives as long as the process: commands may be registered from any thread
  // up to the very end.
  static Controller instance;
  m_instance.store(&instance, std::memory_order_release);
  return instance;
}

namespace {

// A failing command or view is logged; the others still get the message.
template <class F>
void Guarded(const IMessage& message, F&& run) {
  try {
    run();
  } catch (const std::exception& e) {
    engine::Log::Error("Controller.ExecuteCommand " + message.Name() + ": " + e.what());
  } catch (...) {
    engine::Log::Error("Controller.ExecuteCommand " + message.Name() + ": unknown exception");
  }
}

}  // namespace

Controller::ViewEntry* Controller::FindView(const engine::Handle<View>& view) {
  auto it = std::find_if(m_viewCmdMap.begin(), m_viewCmdMap.end(),
                         [&](const ViewEntry& entry) { return entry.view == view; });
  return it == m_viewCmdMap.end() ? nullptr : &*it;
}

void Controller::ExecuteCommand(const IMessage& message) {
  CommandFactory command;
  std::vector<engine::Handle<View>> views;
  {
    std::lock_guard lock(m_syncRoot);
    if (auto it = m_commandMap.find(message.Name()); it != m_commandMap.end()) {
      command = it->second;
    } else {
      // Only a message without a command gets here, so entries of destroyed views stay in the list
      // until one arrives.
      std::erase_if(m_viewCmdMap, [](const ViewEntry& entry) { return !entry.view; });
      for (const ViewEntry& entry : m_viewCmdMap) {
        if (std::find(entry.names.begin(), entry.names.end(), message.Name()) != entry.names.end()) {
          views.push_back(entry.view);
        }
      }
    }
  }
  // An empty factory registered for a name runs nothing, yet the views still miss the message, as
  // they were not collected.
  if (command) {
    Guarded(message, [&] {
      if (std::unique_ptr<ICommand> instance = command()) instance->Execute(message);
    });
  }
  for (const engine::Handle<View>& view : views) {
    Guarded(message, [&] {
      // Checked again at each call, since a view called earlier in this loop may have destroyed
      // this one.
      if (view) view->OnMessage(message);
    });
  }
}

void Controller::RegisterCommand(std::string name, CommandFactory command) {
  std::lock_guard lock(m_syncRoot);
  m_commandMap[std::move(name)] = std::move(command);
}

void Controller::RegisterViewCommand(View& view, const std::vector<std::string>& names) {
  const engine::Handle<View> handle(&view);
  std::lock_guard lock(m_syncRoot);
  ViewEntry* entry = FindView(handle);
  if (entry == nullptr) entry = &m_viewCmdMap.emplace_back(ViewEntry{handle, {}});
  for (const std::string& name : names) {
    if (std::find(entry->names.begin(), entry->names.end(), name) == entry->names.end()) {
      entry->names.push_back(name);
    }
  }
}

bool Controller::HasCommand(std::string_view name) {
  std::lock_guard lock(m_syncRoot);
  return m_commandMap.find(name) != m_commandMap.end();
}

void Controller::RemoveCommand(std::string_view name) {
  std::lock_guard lock(m_syncRoot);
  if (auto it = m_commandMap.find(name); it != m_commandMap.end()) m_commandMap.erase(it);
}

void Controller::RemoveViewCommand(View& view, const std::vector<std::string>& names) {
  const engine::Handle<View> handle(&view);
  std::lock_guard lock(m_syncRoot);
  ViewEntry* entry = FindView(handle);
  if (entry == nullptr) return;
  // An entry left without names is kept, so a view that registers again holds its old place in the
  // order.
  std::erase_if(entry->names,
                [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); });
}

void Controller::Clear() {
  std::lock_guard lock(m_syncRoot);
  m_commandMap.clear();
  m_viewCmdMap.clear();
}
