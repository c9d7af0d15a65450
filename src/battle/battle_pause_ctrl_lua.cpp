// BattlePauseCtrl as the scripts use it: BattlePauseCtrl.Instance:SetPause(3, true).

#include "battle/battle_lua.h"
#include "battle/battle_pause_ctrl.h"
#include "lua/binding.h"

void RegisterBattlePauseCtrlLua(lua::State& state) {
  // The lambda for Instance names its reference return type because a deduced one would drop the
  // reference and return by value. Scripts and C++ thus change the same registry. HasBattle is not
  // bound, so scripts cannot ask for it.
  lua::ClassBuilder<BattlePauseCtrl>(state, "BattlePauseCtrl")
      .StaticProperty("Instance", []() -> BattlePauseCtrl& { return BattlePauseCtrl::Instance(); })
      .Method("AddBattle", &BattlePauseCtrl::AddBattle)
      .Method("RemoveBattle", &BattlePauseCtrl::RemoveBattle)
      .Method("AddBattleUnit", &BattlePauseCtrl::AddBattleUnit)
      .Method("SetPause", &BattlePauseCtrl::SetPause)
      .Method("SetUnitUnscale", &BattlePauseCtrl::SetUnitUnscale)
      .Method("CheckPause", &BattlePauseCtrl::CheckPause)
      .Method("CheckUnscale", &BattlePauseCtrl::CheckUnscale);
}
