#include "battle/battle_obj_mgr.h"

#include "battle/avoidance.h"
#include "battle/hp_render.h"
#include "battle/hud_text_render.h"

void RegisterBattleComponents() {
  engine::ComponentClasses::Register<BattleObjMgr>("BattleObjMgr");
  RegisterAvoidanceComponent();
  RegisterHudTextComponents();
  RegisterHudBarComponents();
}
