// JSON values handed to scripts: parsed, then pushed into a Lua state.

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "lua/stack.h"
#include "lua/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Quiet();
  static lua::State state;
  const nlohmann::json value =
      nlohmann::json::parse(fuzzsupport::Text(data, size), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  lua_State* L = state.L();
  const int top = lua_gettop(L);
  try {
    lua::Stack<nlohmann::json>::Push(L, value);
  } catch (const lua::Error&) {
  }
  lua_settop(L, top);
  return 0;
}
