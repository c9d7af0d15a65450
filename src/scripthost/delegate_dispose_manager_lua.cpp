/*
 * Gives scripts the handing-over half of the deferred release: DelayDispose is bound, while
 * DisposeAll and PendingCount stay with C++.
 */
#include "lua/binding.h"
#include "scripthost/delegate_dispose_manager.h"
#include "scripthost/scripthost_lua.h"

namespace Tarnwell::scripthost_lua {

void BindDelegateDisposeManager(lua::State& state) {
  lua::ClassBuilder<DelegateDisposeManager>(state, "DelegateDisposeManager")
      .Inherits<engine::Component>()
      .Method("DelayDispose", &DelegateDisposeManager::DelayDispose);
}

}  // namespace Tarnwell::scripthost_lua
