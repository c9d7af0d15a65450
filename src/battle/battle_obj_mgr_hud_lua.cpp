// The HUD operations of BattleObjMgr as the scripts call them.

#include <optional>
#include <string>

#include "battle/battle_lua.h"
#include "battle/battle_obj_mgr.h"
#include "engine/tracked.h"
#include "engine/transform.h"
#include "lua/binding.h"

// Adds the HUD calls to the shared BattleObjMgr builder: floating texts, HP bars and the skill
// bars that hang on them. CreateBattleHpUI has to come first for a unit, because the other bar
// calls look its bar up and do nothing until the pool has delivered it.
void RegisterBattleHudMethods(lua::ClassBuilder<BattleObjMgr>& cls) {
  cls.Method("CreateBattleHurtText", &BattleObjMgr::CreateBattleHurtText)
      .Method("CreateBattleStateText", &BattleObjMgr::CreateBattleStateText)
      .Method("CreateBattleSkillName", &BattleObjMgr::CreateBattleSkillName)
      .Method("ClearAllUI", &BattleObjMgr::ClearAllUI)
      .Method("CreateBattleHpUI", &BattleObjMgr::CreateBattleHpUI)
      .Method("ShowBattleHp", &BattleObjMgr::ShowBattleHp)
      .Method("HideBattleHp", &BattleObjMgr::HideBattleHp)
      .Method("GetBattleHpUI",
              [](BattleObjMgr& m, int uid) { return engine::Handle<engine::Transform>(m.GetBattleHpUI(uid)); })
      .Method("DestroyBattleUI", &BattleObjMgr::DestroyBattleUI)
      .Method("ShowBattleSkillBar",
              [](BattleObjMgr& m, int uid, const std::string& resName, const std::string& resPath, int cur, int max,
                 int showType, std::optional<int> gridNum) {
                // gridNum and showType count only in the call that requests the bar; once it is
                // ready, later calls refresh just cur and max.
                m.ShowBattleSkillBar(uid, resName, resPath, cur, max, showType, gridNum.value_or(0));
              })
      .Method("ShowBattleSkillBar2", &BattleObjMgr::ShowBattleSkillBar2)
      .Method("HideBattleSkillBar",
              [](BattleObjMgr& m, int uid, int hideType, std::optional<float> hideTime) {
                // A left-out hideTime is passed on as 0.
                m.HideBattleSkillBar(uid, hideType, hideTime.value_or(0));
              })
      .Method("HideBattleSkillBar2", &BattleObjMgr::HideBattleSkillBar2);
}
