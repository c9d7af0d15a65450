#include "battle/battle_obj_mgr.h"

void RegisterBattleComponents() { engine::ComponentClasses::Register<BattleObjMgr>("BattleObjMgr"); }
