#pragma once

// Shortcuts to three managers that are also wanted outside the start-up
// order: each returns the registered manager, adding it to the host object
// "GameManager" when it is missing (null without a host object).

class LoomManager;

namespace Tarnwell {

class LuaManager;
class UrlManager;

class InstanceManager {
 public:
  static LoomManager* Loom();  // "Loom"
  static UrlManager* Url();    // "Url"
  static LuaManager* Lua();    // "LuaManager"
};

}  // namespace Tarnwell
