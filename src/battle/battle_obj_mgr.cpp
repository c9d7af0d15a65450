/*
 * Registers the battle's component classes, leaving Avoidance to its own function.
 */
#include "battle/battle_obj_mgr.h"

#include "battle/avoidance.h"

void RegisterBattleComponents() {
  engine::ComponentClasses::Register<BattleObjMgr>("BattleObjMgr");
  RegisterAvoidanceComponent();
}
