// BattleObjMgr as the scripts use it: a component they add to the battle
// scene's object and then drive call by call.

#include "battle/battle_lua.h"
#include "battle/battle_obj_mgr.h"
#include "engine/component.h"
#include "engine/tracked.h"
#include "engine/transform.h"
#include "lua/binding.h"

// Scripts must keep an order here that the bindings do not enforce. InitBattle comes before
// SetBattleTimeScale and AddUnitPauseCtrl, because both look up the pause record under the battle
// id it stores and do nothing when there is none. InitQuadTree comes before InsertTree, which
// ignores a camp without a tree.
void RegisterBattleObjMgrLua(lua::State& state) {
  // Methods whose arguments and result need no adapting are bound by member pointer. Lambdas stand
  // in where handles must become raw pointers, or where a script may call with or without the last
  // argument, since one member pointer fixes the argument count.
  lua::ClassBuilder<BattleObjMgr>(state, "BattleObjMgr")
      .Inherits<engine::Component>()
      .Method("InitBattle", &BattleObjMgr::InitBattle)
      .Method("Enable", &BattleObjMgr::Enable)
      .Method("Disable", &BattleObjMgr::Disable)
      .Method("SetBattleTimeScale", &BattleObjMgr::SetBattleTimeScale)
      .Method("SetTimeScale", &BattleObjMgr::SetTimeScale)
      .Method("SetRoot",
              [](BattleObjMgr& m, engine::Handle<engine::Transform> unitRoot,
                 engine::Handle<engine::Transform> effectRoot) { m.SetRoot(unitRoot.Get(), effectRoot.Get()); })
      .Method("AddUnitPauseCtrl", &BattleObjMgr::AddUnitPauseCtrl)
      .Method("ClearAll", &BattleObjMgr::ClearAll)
      .Method("ClearAllSummon", &BattleObjMgr::ClearAllSummon)
      .Method("ClearSimpleGOEventPool", &BattleObjMgr::ClearSimpleGOEventPool)
      .Method("CreateSummonToPos",
              [](BattleObjMgr& m, int sid, int uid, int camp, float sx, float sy, float sz, float tx, float ty,
                 float tz, float time) {
                // The raw pointer is wrapped in a handle because DestroySummon or the scene can
                // take the carrier away while the script still holds the result.
                return engine::Handle<engine::Transform>(m.CreateSummonToPos(sid, uid, camp, sx, sy, sz, tx, ty, tz, time));
              })
      .Method("DestroySummon", &BattleObjMgr::DestroySummon)
      .Method("InitQuadTree",
              [](BattleObjMgr& m, float x, float y, float w, float h) { m.InitQuadTree(x, y, w, h); },
              [](BattleObjMgr& m, float x, float y, float w, float h, int cnt) { m.InitQuadTree(x, y, w, h, cnt); })
      .Method("InsertTree", &BattleObjMgr::InsertTree)
      .Method("RemoveTreeObj", &BattleObjMgr::RemoveTreeObj)
      .Method("ClearTree", [](BattleObjMgr& m) { m.ClearTree(); }, [](BattleObjMgr& m, int camp) { m.ClearTree(camp); })
      .Method("ShowTree", [](BattleObjMgr& m) { m.ShowTree(); }, [](BattleObjMgr& m, int camp) { m.ShowTree(camp); })
      .Method("SetMaxStrategyDetect", &BattleObjMgr::SetMaxStrategyDetect)
      .Method("SetIsBreak", &BattleObjMgr::SetIsBreak)
      .Method("GetMoveDegree", &BattleObjMgr::GetMoveDegree);
}
