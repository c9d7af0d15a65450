/*
 * Ties the script host's C++ component types to name strings in the engine's class table, in one
 * function without state of its own.
 */
#include "scripthost/script_host_components.h"

#include "engine/component.h"
#include "scripthost/delegate_dispose_manager.h"
#include "scripthost/loom_manager.h"
#include "scripthost/lua_behaviour.h"
#include "scripthost/lua_manager.h"
#include "scripthost/runloop.h"
#include "scripthost/thread_manager.h"
#include "scripthost/timer_manager.h"

namespace Tarnwell {

void RegisterScriptHostComponents() {
  // The string is what scenes, templates and scripts refer to, so changing it breaks them, while
  // the C++ type can be renamed freely.
  engine::ComponentClasses::Register<LuaManager>("LuaManager");
  engine::ComponentClasses::Register<TimerManager>("TimerManager");
  engine::ComponentClasses::Register<ThreadManager>("ThreadManager");
  engine::ComponentClasses::Register<DelegateDisposeManager>("DelegateDisposeManager");
  engine::ComponentClasses::Register<LuaBehaviour>("LuaBehaviour");
  engine::ComponentClasses::Register<LoomManager>("LoomManager");
  engine::ComponentClasses::Register<Runloop>("Runloop");
}

}  // namespace Tarnwell
