#include <optional>
#include <utility>

#include "lua/binding.h"
#include "scripthost/loom_manager.h"
#include "scripthost/runloop.h"
#include "scripthost/script_call.h"
#include "scripthost/scripthost_lua.h"

namespace Tarnwell::scripthost_lua {
namespace {

// A script function as a main-thread action; it does nothing once its state
// has closed (a restart came first).
LoomManager::Action AsAction(lua::FunctionRef function) {
  return [function = std::move(function)] { CallWhileOpen(function); };
}

}  // namespace

void BindLoomManager(lua::State& state) {
  lua::ClassBuilder<LoomManager>(state, "LoomManager")
      .Inherits<engine::Component>()
      .Method("QueueOnMainThread",
              [](LoomManager& loom, lua::FunctionRef action, std::optional<float> delay) {
                if (action) loom.QueueOnMainThread(AsAction(std::move(action)), delay.value_or(0.0f));
              })
      // Script functions run on the main thread only, so they cannot be a
      // worker action.
      .Method("RunAsync",
              [](LoomManager&, lua::FunctionRef) {
                throw lua::Error("a script function cannot run on a worker thread; use QueueOnMainThread");
              })
      .Property("maxThreads", &LoomManager::maxThreads)
      .Property("numThreads", &LoomManager::numThreads);

  lua::ClassBuilder<Runloop>(state, "Runloop")
      .Inherits<engine::Component>()
      .StaticProperty("Instance", [] { return engine::Handle<Runloop>(Runloop::Instance()); })
      .StaticProperty("IsDestroyed", [] { return Runloop::IsDestroyed(); });
}

}  // namespace Tarnwell::scripthost_lua
