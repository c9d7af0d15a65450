/*
 * Each getter goes through the one AppFacade instance with a fixed type and name, so a manager it
 * adds is the same one the rest of the application later finds under that name.
 */
#include "startup/instance_manager.h"

#include "net/url_manager.h"
#include "scripthost/loom_manager.h"
#include "scripthost/lua_manager.h"
#include "framework/app_const.h"
#include "startup/app_facade.h"

namespace Tarnwell {

LoomManager* InstanceManager::Loom() { return AppFacade::Instance().AddManager<LoomManager>(ManagerName::Loom); }

UrlManager* InstanceManager::Url() { return AppFacade::Instance().AddManager<UrlManager>(ManagerName::Url); }

LuaManager* InstanceManager::Lua() { return AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua); }

}  // namespace Tarnwell
