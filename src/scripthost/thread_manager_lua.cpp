/*
 * Exposes the worker's event and report types to Lua and wraps a script function as the native
 * callback. Scripts can construct events, while reports only reach them as callback arguments.
 */
#include <string>
#include <vector>

#include "lua/binding.h"
#include "scripthost/script_call.h"
#include "scripthost/scripthost_lua.h"
#include "scripthost/thread_manager.h"

namespace Tarnwell::scripthost_lua {

void BindThreadManager(lua::State& state) {
  lua::ClassBuilder<ThreadEvent>(state, "ThreadEvent")
      .Constructor<>()
      .Field("Key", &ThreadEvent::Key)
      .Field("evParams", &ThreadEvent::evParams);

  lua::ClassBuilder<NotiData>(state, "NotiData")
      .Field("evName", &NotiData::evName)
      .Field("evParam", &NotiData::evParam);

  // The callback runs on the main thread when the report is delivered.
  lua::ClassBuilder<ThreadManager>(state, "ThreadManager")
      .Inherits<engine::Component>()
      .Method("AddEvent", [](ThreadManager& manager, const ThreadEvent& event, lua::FunctionRef callback) {
        ThreadManager::SyncEvent sync;
        // Without a function, `sync` stays empty and still replaces the earlier callback, so
        // reports then reach only the message sink.
        if (callback) {
          sync = [callback = std::move(callback)](const NotiData& data) { CallWhileOpen(callback, data); };
        }
        manager.AddEvent(event, std::move(sync));
      });
}

}  // namespace Tarnwell::scripthost_lua
