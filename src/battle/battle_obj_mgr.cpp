#include "battle/battle_obj_mgr.h"

#include "battle/avoidance.h"
#include "battle/effect_components.h"

void RegisterBattleComponents() {
  engine::ComponentClasses::Register<BattleObjMgr>("BattleObjMgr");
  RegisterAvoidanceComponent();
  RegisterEffectComponents();
}
