/*
 * Registers the battle's component classes by name and gives battle code one way to return pooled
 * objects.
 */
#include "battle/battle_obj_mgr.h"

#include "battle/avoidance.h"
#include "battle/battle_pools.h"
#include "battle/effect_components.h"
#include "framework/app_const.h"
#include "framework/facade.h"
#include "resources/object_pool_manager.h"
#include "battle/hp_render.h"
#include "battle/hud_text_render.h"

void RegisterBattleComponents() {
  engine::ComponentClasses::Register<BattleObjMgr>("BattleObjMgr");
  RegisterAvoidanceComponent();
  RegisterEffectComponents();
  RegisterHudTextComponents();
  RegisterHudBarComponents();
}

namespace Tarnwell::battle_pools {

// Looked up afresh on each call; null when the registered manager is missing or of another type.
ObjectPoolManager* Manager() { return dynamic_cast<ObjectPoolManager*>(Facade::FindManager(ManagerName::ObjectPool)); }

// Without a pool manager this does nothing: the object is neither released nor destroyed.
void GiveBack(const std::string& poolName, engine::Object& go) {
  if (ObjectPoolManager* pools = Manager()) pools->Release(poolName, &go);
}

}  // namespace Tarnwell::battle_pools
