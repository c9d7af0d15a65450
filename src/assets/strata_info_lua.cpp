// StrataInfo for the scripts.

#include "assets/assets_lua.h"
#include "assets/strata_info.h"
#include "lua/binding.h"

namespace Strata {

// The strings are the names that scripts call, so changing one breaks its callers even when the
// C++ method stays.
void RegisterStrataInfoLua(lua::State& state) {
  lua::ClassBuilder<StrataInfo>(state, "StrataInfo")
      .Static("GetVersion", &StrataInfo::GetVersion)
      .Static("GetDownloadURL", &StrataInfo::GetDownloadURL)
      .Static("GetInfo", &StrataInfo::GetInfo);
}

}  // namespace Strata
