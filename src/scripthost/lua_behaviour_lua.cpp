/*
 * Binds LuaBehaviour for scripts with its click operations, including Click and OnClick, so a
 * script can trigger a click itself; the Awake and Start hooks are left to the engine.
 */
#include "lua/binding.h"
#include "scripthost/lua_behaviour.h"
#include "scripthost/scripthost_lua.h"

namespace Tarnwell::scripthost_lua {

void BindLuaBehaviour(lua::State& state) {
  lua::ClassBuilder<LuaBehaviour>(state, "LuaBehaviour")
      .Inherits<engine::Component>()
      .Method("AddClick", &LuaBehaviour::AddClick)
      .Method("RemoveClick", &LuaBehaviour::RemoveClick)
      .Method("ClearClick", &LuaBehaviour::ClearClick)
      .Method("Click", &LuaBehaviour::Click)
      .Method("OnClick", &LuaBehaviour::OnClick);
}

}  // namespace Tarnwell::scripthost_lua
