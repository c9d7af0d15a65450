/*
 * Runs the script host's binding functions one after another on the same Lua state; a new
 * service's binding is added here.
 */
#include "scripthost/scripthost_lua.h"

namespace Tarnwell {

void RegisterScriptHostLua(lua::State& state) {
  using namespace scripthost_lua;
  BindLuaManager(state);
  BindUtil(state);
  BindLuaHelper(state);
  BindLuaBehaviour(state);
  BindDelegateDisposeManager(state);
  BindTimerManager(state);
  BindThreadManager(state);
  BindYielders(state);
  BindLoomManager(state);
  BindLuaReloadHelper(state);
}

}  // namespace Tarnwell
