// BattleObjMgr as the scripts use it: a component they add to the battle
// scene's object and then drive call by call.

#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>
#include <string>

#include "battle/battle_lua.h"
#include "battle/battle_obj_mgr.h"
#include "engine/animator.h"
#include "engine/component.h"
#include "engine/tracked.h"
#include "engine/transform.h"
#include "lua/binding.h"

namespace {

using TransformHandle = engine::Handle<engine::Transform>;

// Operations the scripts may call with anything (a unit table full of
// functions, say) and that do nothing: no argument is converted.
int DoNothing(lua_State*) { return 0; }

// The unit operations of the scripts; the creating ones give the root back
// twice, as the result and as the trailing out argument.
void RegisterUnitMethods(lua::ClassBuilder<BattleObjMgr>& cls) {
  // Registered raw because a typed binding would have to convert the arguments; DoNothing returns
  // 0, so the script gets no result either.
  cls.RawMethod("GOTESTFUNC", &DoNothing)
      .Method("SetCameraRoot", [](BattleObjMgr& m, TransformHandle root) { m.SetCameraRoot(root.Get()); })
      .Method("SetTransformPro", [](BattleObjMgr&, TransformHandle go, engine::Vector3 pos,
                                    engine::Vector3 scale) { BattleObjMgr::SetTransformPro(go.Get(), pos, scale); })
      .Method("CreateAndGetUnitGO",
              [](BattleObjMgr& m, int uid, int camp, float x, float y, float z, float deg, float scale, int layer) {
                // The creating call runs once and its pointer is wrapped once, so both results
                // below refer to the same root. Calling the manager again for the second value
                // would run the creation twice.
                const TransformHandle root(m.CreateAndGetUnitGO(uid, camp, x, y, z, deg, scale, layer));
                return std::make_tuple(root, root);
              })
      .Method("CreateAndGetUnitGONormalize",
              [](BattleObjMgr& m, int uid, int camp) {
                // Same pattern as above, but the script gives only uid and camp; position, angle,
                // scale and layer are left to the manager.
                const TransformHandle root(m.CreateAndGetUnitGONormalize(uid, camp));
                return std::make_tuple(root, root);
              })
      .Method("SetUnitPosAndDeg", &BattleObjMgr::SetUnitPosAndDeg)
      .Method("SetUnitPos", &BattleObjMgr::SetUnitPos)
      .Method("SetUnitDeg", &BattleObjMgr::SetUnitDeg)
      .Method("SetPos", &BattleObjMgr::SetPos)
      .Method("SetPosRotation", &BattleObjMgr::SetPosRotation)
      .Method("SetGOPosAndScale", &BattleObjMgr::SetGOPosAndScale)
      .Method("SetGOScale", &BattleObjMgr::SetGOScale)
      .Method("DestroyUnit", &BattleObjMgr::DestroyUnit)
      .Method("CreateUnitRender", &BattleObjMgr::CreateUnitRender)
      .Method("CreateUnitRenderNormalize",
              [](BattleObjMgr& m, int uid, int camp, const std::string& resName, const std::string& resPath,
                 std::optional<float> scale) {
                // A left-out scale becomes 1, unlike the other left-out numbers and flags in these
                // bindings, which become 0 or false: a scale of 0 would shrink a model to nothing.
                m.CreateUnitRenderNormalize(uid, camp, resName, resPath, scale.value_or(1.0f));
              })
      .Method("DestroyUnitRender", &BattleObjMgr::DestroyUnitRender)
      .Method("GetUnitRenderTra", [](BattleObjMgr& m, int uid) { return TransformHandle(m.GetUnitRenderTra(uid)); })
      .Method("GetUnitRenderBind", [](BattleObjMgr& m, int uid, const std::string& bindStr) {
        // The manager can return null here, as its HUD code checks before using a bind point, so a
        // script must expect an empty result.
        return TransformHandle(m.GetUnitRenderBind(uid, bindStr));
      });
}

// Adds the animator calls to the same builder. All but the last are bound straight to member
// functions, so changing one of those signatures in BattleObjMgr also changes what the scripts
// have to pass. The last stays registered so that an old script call finds a function; calling a
// missing one would raise a Lua error.
void RegisterAnimationMethods(lua::ClassBuilder<BattleObjMgr>& cls) {
  // A missing trailing sub-root name arrives as none: the main animator.
  cls.Method("CreateUnitSubAnimator", &BattleObjMgr::CreateUnitSubAnimator)
      .Method("PlayAniUnitRender", &BattleObjMgr::PlayAniUnitRender)
      .Method("PlayAniAction", &BattleObjMgr::PlayAniAction)
      .Method("SetAniStatusUnitRender", &BattleObjMgr::SetAniStatusUnitRender)
      .Method("SetAniParameterStatusUR", &BattleObjMgr::SetAniParameterStatusUR)
      .Method("SetURAniPropertAll", &BattleObjMgr::SetURAniPropertAll)
      .Method("SetURSubAniPropertAll", &BattleObjMgr::SetURSubAniPropertAll)
      .Method("PauseAniAction", &BattleObjMgr::PauseAniAction)
      .Method("SetUnitUpdateModel", &BattleObjMgr::SetUnitUpdateModel)
      // Kept for the scripts that still call it; it does nothing.
      .RawMethod("PlayAniAndStatusUnitRender", &DoNothing);
}
// A transform given back to the scripts: nil for none.
TransformHandle TransformRef(engine::Transform* transform) { return transform; }

}  // namespace

// Builds the one script class for BattleObjMgr and hands its builder by reference to the four
// helpers at the end, each of which adds a group of calls. A lambda stands in for a member pointer
// where something must be adapted: handles become raw pointers on the way in, returned transforms
// become handles on the way out, and some left-out arguments get a value. InitQuadTree, ClearTree
// and ShowTree are given two forms, with and without the last argument, so the manager itself
// decides what a missing one means.
void RegisterBattleObjMgrLua(lua::State& state) {
  lua::ClassBuilder<BattleObjMgr> cls(state, "BattleObjMgr");
  // SetRoot below unwraps its handles with Get, which gives null once the object is gone, so the
  // manager can receive null for either root.
  cls.Inherits<engine::Component>()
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
                // Gives the same kind of result as TransformRef in the calls below, since
                // TransformHandle is an alias of this handle type.
                return engine::Handle<engine::Transform>(
                    m.CreateSummonToPos(sid, uid, camp, sx, sy, sz, tx, ty, tz, time));
              })
      .Method("DestroySummon", &BattleObjMgr::DestroySummon)
      .Method("CreateSummonOnPos", [](BattleObjMgr& m, int sid, int camp, float x, float y,
                                      float z) { return TransformRef(m.CreateSummonOnPos(sid, camp, x, y, z)); })
      .Method("CreateSummonOnTarget",
              [](BattleObjMgr& m, int sid, int camp, int uidTag, int campTag, const std::string& toBind) {
                // The four leading ints are sid, camp, uidTag, campTag; swapping two of them still
                // compiles, so check the order against BattleObjMgr when editing.
                return TransformRef(m.CreateSummonOnTarget(sid, camp, uidTag, campTag, toBind));
              })
      .Method("CreateSummonMoveBy",
              [](BattleObjMgr& m, int sid, int uidAtk, int campAtk, const std::string& startBind, float deg,
                 float speed, float time, float sx, float sy, float sz) {
                // There is no separate camp here: uidAtk follows sid directly. Arguments laid out
                // as for CreateSummonMoveTo, say 7, 1, 20, 1, would make 1 the attacker's uid and
                // 20 its camp.
                return TransformRef(
                    m.CreateSummonMoveBy(sid, uidAtk, campAtk, startBind, deg, speed, time, sx, sy, sz));
              })
      .Method("CreateSummonMoveTo",
              [](BattleObjMgr& m, int sid, int camp, int uidAtk, int campAtk, const std::string& startBind, float sx,
                 float sy, float sz, int uidTag, int campTag, const std::string& toBind, float ex, float ey, float ez,
                 float time) {
                // Two groups of the same shape: unit, camp, bind name and three floats for the
                // start, then the same for the target, with time last. The start group is preceded
                // by sid and camp.
                return TransformRef(m.CreateSummonMoveTo(sid, camp, uidAtk, campAtk, startBind, sx, sy, sz, uidTag,
                                                         campTag, toBind, ex, ey, ez, time));
              })
      .Method("CreateSummonU2P",
              [](BattleObjMgr& m, int sid, int camp, int uidAtk, const std::string& startBind, float tx, float ty,
                 float tz, float time) {
                // The target is three plain coordinates, so no target unit, camp or bind name is
                // taken, and there is no campAtk.
                return TransformRef(m.CreateSummonU2P(sid, camp, uidAtk, startBind, tx, ty, tz, time));
              })
      .Method("CreateSummonRadianTo",
              [](BattleObjMgr& m, int sid, int camp, int uidAtk, int campAtk, const std::string& startBind, int uidTag,
                 int campTag, const std::string& toBind, float ox, float oy, float oz, float radian, float time) {
                // Only one float triple is taken, after both bind names, unlike the two of
                // CreateSummonMoveTo; radian comes before time.
                return TransformRef(m.CreateSummonRadianTo(sid, camp, uidAtk, campAtk, startBind, uidTag, campTag,
                                                           toBind, ox, oy, oz, radian, time));
              })
      .Method("CreateSummonRadianToPos",
              [](BattleObjMgr& m, int sid, int camp, int uidAtk, const std::string& startBind, float tx, float ty,
                 float tz, float radian, float time, bool lookAt) {
                // lookAt is a plain bool, not an optional, so this lambda supplies no default for
                // it.
                return TransformRef(
                    m.CreateSummonRadianToPos(sid, camp, uidAtk, startBind, tx, ty, tz, radian, time, lookAt));
              })
      .Method("CreateSummonMissile",
              [](BattleObjMgr& m, int sid, int uidAtk, const std::string& startBind, int uidTag,
                 const std::string& toBind, float radian, float radianScale, float offsetAngle, float time,
                 bool lookAt) {
                // Takes no camp at all, only the two uids with their bind names. The four floats
                // in a row are radian, radianScale, offsetAngle and time; a mix-up among them
                // would compile without a warning.
                return TransformRef(m.CreateSummonMissile(sid, uidAtk, startBind, uidTag, toBind, radian, radianScale,
                                                          offsetAngle, time, lookAt));
              })
      .Method("CreateSummonRender", &BattleObjMgr::CreateSummonRender)
      .Method("DestroySummonRender", &BattleObjMgr::DestroySummonRender)
      .Method(
          "InitQuadTree", [](BattleObjMgr& m, float x, float y, float w, float h) { m.InitQuadTree(x, y, w, h); },
          [](BattleObjMgr& m, float x, float y, float w, float h, int cnt) { m.InitQuadTree(x, y, w, h, cnt); })
      .Method("InsertTree", &BattleObjMgr::InsertTree)
      .Method("RemoveTreeObj", &BattleObjMgr::RemoveTreeObj)
      .Method(
          "ClearTree", [](BattleObjMgr& m) { m.ClearTree(); }, [](BattleObjMgr& m, int camp) { m.ClearTree(camp); })
      .Method(
          "ShowTree", [](BattleObjMgr& m) { m.ShowTree(); }, [](BattleObjMgr& m, int camp) { m.ShowTree(camp); })
      .Method("SetMaxStrategyDetect", &BattleObjMgr::SetMaxStrategyDetect)
      .Method("SetIsBreak", &BattleObjMgr::SetIsBreak)
      .Method("GetMoveDegree", &BattleObjMgr::GetMoveDegree)
      .Method("OnDrawQuadTree", [](BattleObjMgr& m, const std::optional<nlohmann::json>& table, int flag) {
        // With no table the call is skipped, because reading an empty optional is undefined
        // behaviour; otherwise the manager gets the table as JSON.
        if (table) m.OnDrawQuadTree(*table, flag);
      });
  // All four helpers extend the same class, so a method name should be registered in just one of
  // them.
  RegisterUnitMethods(cls);
  RegisterAnimationMethods(cls);
  // The effect and HUD groups live in their own source files; a new call belongs in the group it
  // fits, and needs no change here.
  RegisterBattleEffectMethods(cls);
  RegisterBattleHudMethods(cls);
}
