// The effect operations of BattleObjMgr as the scripts call them; trailing
// flags the scripts leave out are false.

#include <optional>
#include <string>

#include "battle/battle_lua.h"
#include "battle/battle_obj_mgr.h"
#include "lua/binding.h"

// Adds the effect calls of BattleObjMgr to the builder that RegisterBattleObjMgrLua passes in, so
// they end up on the same script class as the unit, animation and HUD calls. Most names go
// straight to a member function. PlayEffectOnUnit, StopSkillEffect and RemoveEffectGo go through a
// lambda instead, which takes the trailing flags as optionals and fills them in before calling the
// manager.
void RegisterBattleEffectMethods(lua::ClassBuilder<BattleObjMgr>& cls) {
  using S = const std::string&;
  cls.Method("UseSkillEffectBind", &BattleObjMgr::UseSkillEffectBind)
      .Method("UseSkillEffectByPos", &BattleObjMgr::UseSkillEffectByPos)
      .Method("PlayEffectOnUnit",
              [](BattleObjMgr& m, int effectID, S effectName, S effectPath, float duration, int uitTag, S bindStr,
                 bool isBind, bool isInheritRotation, float scale, int offsetDir, std::optional<bool> isHit,
                 std::optional<bool> isLookCamera) {
                // The two flags fall back separately: a call that ends after isHit = true reaches
                // the manager as true, false.
                m.PlayEffectOnUnit(effectID, effectName, effectPath, duration, uitTag, bindStr, isBind,
                                   isInheritRotation, scale, offsetDir, isHit.value_or(false),
                                   isLookCamera.value_or(false));
              })
      .Method("UseLineEffect", &BattleObjMgr::UseLineEffect)
      .Method("UseBuffEffect", &BattleObjMgr::UseBuffEffect)
      .Method("PlayEffectOnSummon", &BattleObjMgr::PlayEffectOnSummon)
      .Method("StopSkillEffect",
              [](BattleObjMgr& m, int uids, int effectID, std::optional<bool> isLine) {
                // A script has to pass true itself to reach the line case, here as in
                // RemoveEffectGo.
                m.StopSkillEffect(uids, effectID, isLine.value_or(false));
              })
      .Method("StopAllSkillEffect", &BattleObjMgr::StopAllSkillEffect)
      .Method("RemoveEffectGo", [](BattleObjMgr& m, int effectID,
                                   std::optional<bool> isLine) { m.RemoveEffectGo(effectID, isLine.value_or(false)); })
      .Method("SetUnitEffectUnscale", &BattleObjMgr::SetUnitEffectUnscale)
      .Method("SetUnitEffectNormal", &BattleObjMgr::SetUnitEffectNormal)
      .Method("ClearAllEffect", &BattleObjMgr::ClearAllEffect);
}
