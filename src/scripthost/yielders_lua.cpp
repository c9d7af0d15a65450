#include "lua/binding.h"
#include "scripthost/scripthost_lua.h"
#include "scripthost/yielders.h"

namespace Tarnwell::scripthost_lua {

void BindYielders(lua::State& state) {
  lua::ClassBuilder<WaitForEndOfFrame>(state, "WaitForEndOfFrame");
  lua::ClassBuilder<WaitForFixedUpdate>(state, "WaitForFixedUpdate");
  lua::ClassBuilder<WaitForSeconds>(state, "WaitForSeconds").Property("Seconds", &WaitForSeconds::Seconds);

  lua::ClassBuilder<Yielders>(state, "Yielders")
      .StaticProperty(
          "Enabled", [] { return Yielders::Enabled; }, [](bool on) { Yielders::Enabled = on; })
      .StaticProperty("_internalCounter", [] { return Yielders::_internalCounter; })
      .StaticProperty("EndOfFrame", [] { return Yielders::EndOfFrame(); })
      .StaticProperty("FixedUpdate", [] { return Yielders::FixedUpdate(); })
      .Static("GetWaitForSeconds", [](float seconds) { return Yielders::GetWaitForSeconds(seconds); })
      .Static("ClearWaitForSeconds", [] { Yielders::ClearWaitForSeconds(); })
      .Static("GetFixedUpdateCount", [](float seconds) { return Yielders::GetFixedUpdateCount(seconds); });
}

}  // namespace Tarnwell::scripthost_lua
