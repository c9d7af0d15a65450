#pragma once

// The named object pools the battle takes its renders and effects from,
// found through the manager registry. Main thread only.

#include <string>

namespace engine {
class Object;
}
namespace Tarnwell {
class ObjectPoolManager;
}

namespace Tarnwell::battle_pools {

// What a pool the battle makes on demand gets: no resident instances, a
// check every 10 s, layers left as the object sets them.
inline constexpr int kInitSize = 0;
inline constexpr float kCheckSeconds = 10;

// The registered pool manager, or null.
ObjectPoolManager* Manager();
// Hands the object back to the pool of that name; nothing without a manager.
void GiveBack(const std::string& poolName, engine::Object& go);

}  // namespace Tarnwell::battle_pools
