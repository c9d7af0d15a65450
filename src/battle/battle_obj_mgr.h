#pragma once

// The engine component that builds and moves what the player sees of one
// battle. The scripts decide the battle; this component only indexes, places
// and moves the presentation by the ids the scripts hand it.
//
// So far: the battle's lifecycle and time scales, summons of every kind with
// their renders, the two quadtrees of the ground plane (one
// per side), the blocking query over them, the steering query and the debug
// outlines of the trees; unit roots, unit renders taken from named object
// pools, their bind points and their animators. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "battle/battle_summon_ctrl.h"
#include "battle/quad_tree.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/task.h"
#include "engine/tracked.h"
#include "engine/transform.h"

namespace engine {
class Animator;
}
class HpRender;
namespace Tarnwell {
class ObjectPoolManager;
}

class BattleObjMgr : public engine::Component {
 public:
  static constexpr float PER_DEGREE_RAD = 0.017453292f;
  // Height above the ground at which tree outlines are drawn, and how long
  // each outline stays.
  static constexpr float kOutlineHeight = 2.88f;
  static constexpr float kOutlineSeconds = 0.5f;

  // Lifecycle and time.
  void InitBattle(int battleId);
  void Enable() { m_enable = true; }
  void Disable() { m_enable = false; }
  // 0 pauses the battle in the pause registry, anything else resumes it.
  void SetBattleTimeScale(int pause);
  void SetTimeScale(float timeScale) { m_timeScale = timeScale; }
  float TimeScale() const { return m_timeScale; }
  int BattleId() const { return m_battleId; }
  void SetRoot(engine::Transform* unitRoot, engine::Transform* effectRoot);
  void AddUnitPauseCtrl(int uid);
  // Drops every summon motion, then forgets the battle in the pause registry.
  void ClearAll();
  void ClearAllSummon();
  void ClearSimpleGOEventPool();

  // Summons. Each creation gives the carrier back, or null when a unit point
  // it needs is missing (then nothing is taken). The moving kinds fly one
  // segment over `time` seconds of battle time, governed by the pause state
  // of their owner (uidAtk, or uid for CreateSummonToPos); a sid still moving
  // is cancelled first. Points are read once: summons do not follow units.
  // The camp arguments are accepted and not used. `radian` is a height in
  // world units.
  engine::Transform* CreateSummonOnPos(int sid, int camp, float posx, float posy, float posz);
  engine::Transform* CreateSummonOnTarget(int sid, int camp, int uidTag, int campTag, const std::string& toBind);
  engine::Transform* CreateSummonMoveBy(int sid, int uidAtk, int campAtk, const std::string& startBind, float deg,
                                        float speed, float time, float sOffsetX, float sOffsetY, float sOffsetZ);
  engine::Transform* CreateSummonMoveTo(int sid, int camp, int uidAtk, int campAtk, const std::string& startBind,
                                        float sOffsetX, float sOffsetY, float sOffsetZ, int uidTag, int campTag,
                                        const std::string& toBind, float eOffsetX, float eOffsetY, float eOffsetZ,
                                        float time);
  engine::Transform* CreateSummonU2P(int sid, int camp, int uidAtk, const std::string& startBind, float toPosx,
                                     float toPosy, float toPosz, float time);
  engine::Transform* CreateSummonToPos(int sid, int uid, int camp, float startPosx, float startPosy, float startPosz,
                                       float toPosx, float toPosy, float toPosz, float time);
  engine::Transform* CreateSummonRadianTo(int sid, int camp, int uidAtk, int campAtk, const std::string& startBind,
                                          int uidTag, int campTag, const std::string& toBind, float offsetX,
                                          float offsetY, float offsetZ, float radian, float time);
  engine::Transform* CreateSummonRadianToPos(int sid, int camp, int uidAtk, const std::string& startBind, float toPosx,
                                             float toPosy, float toPosz, float radian, float time, bool lookAt);
  engine::Transform* CreateSummonMissile(int sid, int uidAtk, const std::string& startBind, int uidTag,
                                         const std::string& toBind, float radian, float radianScale, float offsetAngle,
                                         float time, bool lookAt);
  // Requests the summon's render from the pool resName (made from resPath if
  // needed); it arrives now or on a later frame. uids is the unit whose
  // exemption from a pause puts the render in unscaled time.
  void CreateSummonRender(int sid, int uids, const std::string& resName, const std::string& resPath, float scale);
  // Hands the render back to its pool; one still loading goes back on arrival.
  void DestroySummonRender(int sid);
  // Recycles the carrier and cancels the motion (and a render still loading).
  void DestroySummon(int sid);
  // The per-frame step of all summons by deltaTime seconds of battle time.
  void UpdateAllSummon(float deltaTime);
  std::size_t SummonsInFlight() const;
  engine::Transform* SummonRenderOf(int sid) const;

  // Quadtrees. Camp 1 is the attacking side (ATK), 2 the defending side (DEF).
  void InitQuadTree(float x, float y, float w, float h, int cnt = 0);
  // A uid already in the tree is moved: its old copies go first.
  void InsertTree(int uid, int camp, bool isMaster, float x, float y, float w, float h);
  void RemoveTreeObj(int uid, int camp);
  // camp 0 clears both sides; a cleared side ignores inserts until InitQuadTree.
  void ClearTree(int camp = 0);
  // Outlines of every node, ATK in red, DEF in yellow, through the debug lines.
  void ShowTree(int camp = 0);
  // One outline per rectangle; colour by flag: 4 yellow, 3 red, 2 blue, else green.
  void DrawOutline(float x, float y, float w, float h, int flag);
  // DrawOutline for each element of a script table's array part, each a
  // table of numbers "x", "y", "w" and "h" (a missing one reads as 0).
  void OnDrawQuadTree(const nlohmann::json& quadTreeTable, int flag);
  void SetMaxStrategyDetect(float len) { m_maxStrategyDetect = len; }
  void SetIsBreak(bool isBreak) { m_isBreak = isBreak; }
  const QuadTree* TreeOf(int camp) const;

  // ---- settings ----
  void SetCameraRoot(engine::Transform* cameraRoot) { m_cameraRoot = cameraRoot; }
  engine::Transform* CameraRoot() const { return m_cameraRoot.Get(); }
  // World position and local scale of any object; null does nothing.
  static void SetTransformPro(engine::Transform* go, engine::Vector3 pos, engine::Vector3 scale);

  // ---- unit roots ----
  // The uid's root (made on first use, named with the uid in decimal), moved
  // under the unit root, placed, turned (deg: yaw from +Z towards +X) and
  // scaled; the layer is set on the root object only.
  engine::Transform* CreateAndGetUnitGO(int uid, int camp, float initPosx, float initPosY, float initPosZ,
                                        float initDeg, float initScale, int initLayer);
  // The same at the origin, facing 0, scale 1, layer unchanged.
  engine::Transform* CreateAndGetUnitGONormalize(int uid, int camp);
  // These do nothing for a uid without a root; camp and type are not used.
  void SetUnitPosAndDeg(int uid, int camp, float posx, float posy, float posz, float deg);
  void SetUnitPos(int uid, int camp, float posx, float posy, float posz);
  void SetUnitDeg(int uid, int camp, float deg);
  void SetPos(int uid, int camp, int type, float posx, float posy, float posz);
  void SetPosRotation(int uid, int camp, int type, float posx, float posy, float posz, float deg, float rt);
  void SetGOPosAndScale(int id, float posx, float posy, float posz, float scale);
  void SetGOScale(int id, float scale);
  // Hands the unit's render back to its pool (and withdraws a request still
  // loading), then destroys the root with whatever else is under it.
  void DestroyUnit(int uid, int camp);
  engine::Transform* GetUnitTra(int uid) const;

  // ---- unit renders ----
  // Asks the pool resName (made from resPath when missing) for the unit's
  // model; it is placed at the world position under the unit's root when it
  // arrives, now for a ready pool, else on a later frame. Nothing happens
  // while the uid already has a render. initDeg is not used.
  void CreateUnitRender(int uid, int camp, const std::string& resName, const std::string& resPath, float initPosx,
                        float initPosY, float initPosZ, float initDeg, float initScale, int initLayer);
  // The same, placed at the origin of the root's child "RenderRoot" (or of
  // the root), layer unchanged.
  void CreateUnitRenderNormalize(int uid, int camp, const std::string& resName, const std::string& resPath,
                                 float scale = 1.0f);
  // Forgets the animators and bind points, hands the render back to the pool
  // it came from and withdraws requests still loading: their objects go
  // back to their pools when they arrive.
  void DestroyUnitRender(int uid, int camp);
  engine::Transform* GetUnitRenderTra(int uid) const;
  // Whether a render is requested or present for the uid.
  bool HasUnitRenderRequest(int uid) const { return m_unitRenders.count(uid) != 0; }
  // A named child or slash path below the unit's render, looked up once and
  // cached (also when missing) until DestroyUnitRender. Not cached while the
  // render has not arrived.
  engine::Transform* GetUnitRenderBind(int uid, const std::string& bindStr);
  // The same below unitTra, through the same cache; for the parts that bind
  // summons, effects and HUD items to a unit. Not reachable from scripts.
  engine::Transform* GetUnitBind(int uid, const std::string& bindStr, engine::Transform* unitTra);

  // ---- animation ----
  // Registers the animator on the render's bind point subRootName; true only
  // if one was newly registered.
  bool CreateUnitSubAnimator(int uid, const std::string& subRootName);
  // With a sub-root name (empty counts) the registered sub-animator, else the
  // render's own animator. iUnScale: < 0 keeps the update mode, 0 normal,
  // else unscaled time. Plays aniName on layer from its start.
  void PlayAniUnitRender(int uid, int camp, const std::string& aniName, int iUnScale, int layer,
                         const std::optional<std::string>& subRootName = std::nullopt);
  // As above, but any iUnScale other than 0 means unscaled time, and an
  // empty aniName plays nothing.
  void PlayAniAction(int uid, int camp, const std::string& aniName, int iUnScale, int layer,
                     const std::optional<std::string>& subRootName = std::nullopt);
  // Update mode as PlayAniUnitRender; the integer parameter "state" = status.
  void SetAniStatusUnitRender(int uid, int camp, int status, int iUnScale,
                              const std::optional<std::string>& subRootName = std::nullopt);
  void SetAniParameterStatusUR(int uid, int camp, const std::string& statusName, float status,
                               const std::optional<std::string>& subRootName = std::nullopt);
  // Speed, update mode, "state" and the played state at once on the main
  // animator; a negative number or an empty name leaves that one alone.
  void SetURAniPropertAll(int uid, int camp, const std::string& aniName, int iUnScale, int layer, int status,
                          float aniSpeed);
  // The same on every registered sub-animator of the uid.
  void SetURSubAniPropertAll(int uid, int camp, const std::string& aniName, int iUnScale, int layer, int status,
                             float aniSpeed);
  // Disables the main animator; nothing here enables it again.
  void PauseAniAction(int uid, int camp);
  // updateMode in the animator's numbering (0 normal, 2 unscaled time): 2
  // exempts the unit from a battle pause; any non-zero mode plays the main
  // animator in unscaled time at the current battle time scale.
  void SetUnitUpdateModel(int uid, int updateMode);
  engine::Animator* GetUnitAnimator(int uid) const;
  engine::Animator* GetUnitSubAnimator(int uid, const std::string& subRootName) const;

  // ---- effects ----
  // Effects are objects of named pools (made from effectPath when missing),
  // known by an effect id the scripts choose and registered under a unit.
  // One id is one effect: requesting a live id again hands the old effect
  // back to its pool first, and an object arriving for a stopped or replaced
  // request goes straight back to the pool it came from. Timed stops belong
  // to their own request. bindStr names a bind point of the unit's render
  // (none: the render); isBind attaches the effect there, else it is only
  // placed there; offsetDir 5 turns it to a random yaw; isLookCamera gives it
  // the camera root's rotation.
  void UseSkillEffectBind(int effectID, int uids, const std::string& effectName, const std::string& effectPath,
                          int uitTag, const std::string& bindStr, bool isBind, bool isInheritRotation, int offsetDir,
                          float scale);
  void UseSkillEffectByPos(int effectID, int uids, const std::string& effectName, const std::string& effectPath,
                           int uitTag, int offsetDir, float scale, float posX, float posY, float posZ);
  // Stops by itself after duration seconds (of real time when its unit is
  // exempt from a pause at the start, else of game time); -1 never.
  void PlayEffectOnUnit(int effectID, const std::string& effectName, const std::string& effectPath, float duration,
                        int uitTag, const std::string& bindStr, bool isBind, bool isInheritRotation, float scale,
                        int offsetDir, bool isHit = false, bool isLookCamera = false);
  // A beam from unit uids to unit tUids; it survives StopAllSkillEffect.
  void UseLineEffect(int effectID, int uids, const std::string& effectName, const std::string& effectPath,
                     const std::string& buffKey, const std::string& aBindStr, int tUids, const std::string& tBindStr);
  // A buff on unit uids, turned layerAngle degrees; it survives StopAllSkillEffect.
  void UseBuffEffect(int effectID, int uids, const std::string& effectName, const std::string& effectPath,
                     const std::string& buffKey, const std::string& bindStr, bool isBind, float scale,
                     float layerAngle);
  // At the summon's carrier; stops after duration seconds, -1 and 0 on the
  // next frame. Nothing for a summon without a carrier.
  void PlayEffectOnSummon(int effectID, int sid, int uids, const std::string& effectName,
                          const std::string& effectPath, float duration, bool isBind, bool isInheritRotation,
                          float scale);
  void StopSkillEffect(int uids, int effectID, bool isLine = false);
  // Every effect of uid but its buff and line effects.
  void StopAllSkillEffect(int uid);
  // Hands the effect back without touching its registration under a unit.
  void RemoveEffectGo(int effectID, bool isLine = false);
  // All registered effects of uid (only the bound ones with isBind) to real
  // time at the battle's time scale; SetUnitEffectNormal back to game time.
  void SetUnitEffectUnscale(int uid, bool isBind);
  void SetUnitEffectNormal(int uid);
  void ClearAllEffect();
  // The effect's object once placed, else null.
  engine::Object* EffectObjectOf(int effectID) const;
  // Whether a request or object is recorded for the id.
  bool HasEffect(int effectID) const { return m_effects.contains(effectID); }
  std::size_t LiveEffects() const;
  bool CheckUnitEffectIDContainsKey(int uid, int effectId) const;
  bool IsBuffEffect(int effectID) const { return m_unitBuffEffectID.contains(effectID); }

  // The heading (degrees from +Z towards +X) to walk in this step: straight
  // at the goal when the way is free, else the free one of seven headings
  // fanned 30 degrees apart around curDeg whose probe ends nearest the goal,
  // else curDeg. Units of tCamp's tree are the obstacles; uid is never its own.
  float GetMoveDegree(float curDeg, float uPosX, float uPosY, float tPosX, float tPosY, float radius, int uid,
                      int tCamp);

  // Whether a straight step from spos of length len along the unit vector dir
  // is blocked by an obstacle of tCamp's tree, for a mover of that radius.
  bool IsBlock(engine::Vector2 spos, engine::Vector2 epos, float len, engine::Vector2 dir, float radius, int uid,
               int tCamp);

  static float toDegree(engine::Vector2 v);
  static float degNormalize(float deg);
  engine::Vector2 fromDegreeToV(float deg);

  // ---- HUD: floating texts and bars over units ----
  // A text from the pool resName (made from resPath if needed), at the bind
  // point of the unit's render plus (posX, posY, posZ), facing the camera
  // root, retired after duration seconds of game time and kept for the
  // next request of the same resName. Its animation runs in real time.
  void CreateBattleHurtText(int uid, const std::string& resName, const std::string& resPath, const std::string& bind,
                            float scale, float duration, int type, int isCrit, const std::string& sValue, float posX,
                            float posY, float posZ);
  void CreateBattleStateText(int uid, const std::string& resName, const std::string& resPath, const std::string& bind,
                             float scale, float duration, const std::string& sValue, float posX, float posY,
                             float posZ);
  void CreateBattleSkillName(int uid, const std::string& resName, const std::string& resPath, const std::string& bind,
                             float scale, float duration, const std::string& sValue, int iType,
                             const std::string& sIconPath, float posX, float posY, float posZ);
  // Hands every text, shown or idle, back to its pool; bars stay.
  void ClearAllUI();
  enum class HudTextKind { Hurt = 0, State = 1, SkillName = 2 };
  std::size_t HudTextsOnScreen() const;
  // The text shown under a display id, or null.
  engine::Object* ShownHudText(HudTextKind kind, std::int64_t id) const;
  std::size_t IdleHudTexts(HudTextKind kind, const std::string& poolName) const;
  // One HP bar per unit, from the pool resName, hung at the bind point of
  // the unit's render; nothing while the unit has one or one is loading.
  void CreateBattleHpUI(int uid, const std::string& resName, const std::string& resPath, const std::string& bind,
                        float scale, int campType, float curHp, float maxHp, float curMp, float maxMp, float shield,
                        int uType, int uAngerRcovery);
  void ShowBattleHp(int uid, float duration, float curHp, float maxHp, float curMp, float maxMp, float shield,
                    bool bHpEase);
  void HideBattleHp(int uid);
  engine::Transform* GetBattleHpUI(int uid) const;
  HpRender* GetBattleHpRender(int uid) const;
  // Hands the bar (and its skill bars) back to the pool it came from; one
  // still loading goes back when it arrives.
  void DestroyBattleUI(int uid);
  void ShowBattleSkillBar(int uid, const std::string& resName, const std::string& resPath, int cur, int max,
                          int showType, int gridNum = 0);
  void ShowBattleSkillBar2(int uid, const std::string& resName, const std::string& resPath, int num);
  void HideBattleSkillBar(int uid, int hideType, float hideTime = 0);
  void HideBattleSkillBar2(int uid);

 protected:
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  // One registered motion and the owner whose pause state governs it.
  struct SummonFlight {
    BattleSummonCtrl ctrl;
    int owner = 0;
  };
  using SummonFlightTable = std::map<int, SummonFlight>;
  // An owner's moving summon; the flight lives in m_summonCtrlBySID exactly
  // as long as this entry is in its owner's list.
  struct OwnedFlight {
    int sid;
    SummonFlight* flight;
  };
  // A render request: the pool it asked and its own token, so an object of
  // an earlier or destroyed request is never taken for the current one.
  struct SummonRenderRequest {
    std::string poolName;
    std::uint64_t token = 0;
  };
  using CarrierTable = std::map<int, engine::Handle<engine::Transform>>;

  // The start or target point of a unit: the bind point on its render, else its root.
  engine::Transform* UnitPoint(int uid, const std::string& bind);
  engine::Transform* TakeCarrier(int sid);
  // Position, orientation and activation of a carrier that flies start -> lookAt.
  engine::Transform* PlaceLooking(int sid, engine::Vector3 start, engine::Vector3 lookAt);
  // Registers a fresh controller for sid under owner, cancelling an earlier one.
  void StartMotion(int sid, int owner, engine::Transform& carrier, const TargetVector& segment, float time,
                   bool lookAt);
  void CancelMotion(int sid);
  void RecycleFlight(SummonFlightTable::iterator flight);
  void OnSummonRenderArrived(int sid, std::uint64_t token, int uids, float scale, const std::string& poolName,
                             engine::Object& go);
  void SetSummonRenderUnscale(engine::Object& go) const;
  float SmartTick(float curDeg, float radius, int uid, int tCamp);
  std::unique_ptr<QuadTree>* RootOf(int camp);
  void DrawTree(const QuadTree& tree, engine::Color color);

  // Where and how an arriving render is placed.
  struct RenderPlacement {
    engine::Vector3 position;
    float scale = 1;
    int layer = 0;
    bool normalized = false;
  };
  // A unit's render: requested (tokens pending), present, or both while a
  // second request is still loading. Each request has its own token, so an
  // object arriving for a withdrawn request is recognised and goes back to
  // the pool it came from, never to another unit or another pool.
  struct UnitRender {
    std::vector<std::uint64_t> pending;
    bool present = false;
    std::string poolName;  // the pool the present object came from
    engine::Handle<engine::Object> object;
  };
  Tarnwell::ObjectPoolManager* PoolManager();
  void RequestUnitRender(int uid, const std::string& resName, const std::string& resPath,
                         const RenderPlacement& placement);
  void OnUnitRenderArrived(int uid, std::uint64_t token, const std::string& poolName, engine::Object* go,
                           const RenderPlacement& placement);
  void PlaceUnitRender(int uid, engine::Object& go, const RenderPlacement& placement);
  void ForgetUnitRender(int uid);
  engine::Transform* LiveUnitRoot(int uid) const;
  engine::Animator* SelectAnimator(int uid, const std::optional<std::string>& subRootName);
  void ApplyCombined(engine::Animator& animator, const std::string& aniName, int iUnScale, int layer, int status,
                     float aniSpeed);

  // ---- HUD (battle_obj_mgr_hud.cpp) ----
  struct HudState;
  HudState& Hud();
  // What ShowRender of the text's own component does; false when the object
  // has no such component.
  using HudTextFill = std::function<bool(engine::Object&)>;
  struct HudTextPlace {
    int uid;
    std::string bind;
    float scale;
    float duration;
    engine::Vector3 offset;
  };
  void ShowHudText(int kind, const std::string& resName, const std::string& resPath, const HudTextPlace& place,
                   HudTextFill fill);
  void PlaceHudText(int kind, const std::string& resName, engine::Object& go, const HudTextPlace& place,
                    const HudTextFill& fill);
  // Retires the texts whose time on screen (scaled game time) is up; run
  // every frame: one queue for all texts is cheaper than a task each.
  void RetireDueHudTexts();
  void ReleaseUI(const std::string& poolName, engine::Object* go);
  // The pool an HP bar was asked from and what it is set up with when it arrives.
  struct HpBarInit {
    std::string poolName;
    float scale;
    int campType;
    float curHp, maxHp, curMp, maxMp, shield;
    int uType, uAngerRcovery;
  };
  void OnHpBarArrived(int uid, std::uint64_t token, engine::Object* go, const HpBarInit& init);
  void AttachHpBar(int uid, HpRender& bar, const std::string& bind);
  // A bar hung on a render that goes back to its pool must not travel with it.
  void DetachHpBar(int uid);
  template <class Bar>
  void RequestSkillBar(HpRender& hp, int& tag, const std::string& resName, const std::string& resPath,
                       std::function<void(HpRender&, Bar&)> init);
  std::shared_ptr<HudState> m_hud;

  int m_battleId = -1;
  float m_timeScale = 1;
  bool m_enable = false;
  engine::Handle<engine::Transform> m_unitRoot;
  engine::Handle<engine::Transform> m_effectRoot;
  std::vector<engine::Handle<engine::Object>> m_simpleGOPool;
  CarrierTable m_summonTraDic;
  std::map<int, engine::Handle<engine::Transform>> m_summonRenderTraDic;
  std::map<int, SummonRenderRequest> m_summonRenderNameDic;
  std::uint64_t m_summonRenderToken = 0;
  std::map<int, std::vector<OwnedFlight>> m_summonCtrlByUID;
  SummonFlightTable m_summonCtrlBySID;
  // Idle controllers and carrier entries stay in their table nodes, so that
  // firing a summon once the battle has warmed up allocates nothing.
  std::vector<SummonFlightTable::node_type> m_summonCtrlPool;
  std::vector<CarrierTable::node_type> m_summonCarrierNodes;

  float m_maxStrategyDetect = 2;
  bool m_isBreak = false;
  // Working vectors of the steering query, overwritten by every call.
  engine::Vector2 uPos, tPos, logicDir, logicPos, d2vAxis;
  std::unique_ptr<QuadTree> quadTreeRootATK;
  std::unique_ptr<QuadTree> quadTreeRootDEF;
  // Reused by every blocking query so that steering allocates nothing.
  std::vector<const QuadTree::ObjectTable*> m_candidates;
  std::vector<int> m_examined;

  engine::Handle<Tarnwell::ObjectPoolManager> m_objectPoolManager;
  engine::Handle<engine::Transform> m_cameraRoot;
  std::map<int, engine::Handle<engine::Transform>> m_unitTraDic;
  // uid -> the render's request and object (the pool name and render tables
  // of one unit kept together).
  std::map<int, UnitRender> m_unitRenders;
  std::uint64_t m_nextRenderToken = 1;
  // uid -> bind point by name; a cached entry may be empty.
  std::map<int, std::map<std::string, engine::Handle<engine::Transform>>> m_unitRenderBindTraDic;
  std::map<int, engine::Handle<engine::Animator>> m_unitRenderAniDic;
  std::map<int, std::map<std::string, engine::Handle<engine::Animator>>> m_unitSubRenderAniDic;

  // ---- effects ----
  // One effect: the pool it came from, the request's own token (so a late
  // object of an earlier request is never taken for this one), its object
  // once placed, the unit it is registered under and its timed stop.
  struct EffectRecord {
    std::string poolName;
    std::uint64_t token = 0;
    engine::Handle<engine::Object> object;
    bool placed = false;  // the object arrived and was placed (it may have been destroyed since)
    std::optional<int> owner;
    engine::TaskHandle timer;
  };
  using EffectPlacement = std::function<bool(engine::Object&)>;
  // Records the request (replacing a live effect of the id) and asks the
  // pool; `place` puts the arrived object, false when it has nowhere to go.
  void RequestEffect(int effectID, const std::string& effectName, const std::string& effectPath,
                     EffectPlacement place);
  void OnEffectArrived(int effectID, std::uint64_t token, const std::string& poolName, engine::Object& go,
                       const EffectPlacement& place);
  // Hands the object back and cancels the timer, forgetting the record.
  void ReleaseEffect(std::map<int, EffectRecord>::iterator effect, bool isLine);
  // Removes the effect and its registration wherever it is registered.
  void ForgetEffect(int effectID);
  void PlayEffect(int effectID, int uids, const std::string& effectName, const std::string& effectPath, int uidTag,
                  const std::string& bindStr, bool isBind, bool isInheritRotation, int offsetDir, float scale,
                  bool isLookCamera, bool isHit);
  void PlayEffectByPos(int effectID, int uids, const std::string& effectName, const std::string& effectPath,
                       int offsetDir, float scale, bool isLookCamera, engine::Vector3 pos);
  void PlaySummonEffectOnPos(int effectID, int sid, int uids, const std::string& effectName,
                             const std::string& effectPath, bool isBind, bool isInheritRotation, engine::Vector3 pos,
                             float scale);
  void AddUnitEffectID(int uid, int effectId, bool isBind);
  void StartEffectTimer(float t, int effectID, int uids);
  engine::Task DestroyEffectIE(float t, int effectID, int uids, std::uint64_t token);
  void SetEffectUnscale(engine::Object& go) const;
  static void SetEffectNormal(engine::Object& go);
  void StoreEffectObject(int effectID, engine::Object& go);
  // Whether the live record of the id is registered under uid.
  bool EffectOwnedBy(int effectID, int uid) const;
  // The render of a unit whose object is alive, else null.
  engine::Transform* LiveUnitRender(int uid) const;
  engine::Quaternion RandomYaw();
  // Effects attached at or below `holder`, and beams aimed there, go back to
  // their pools before the holder is pooled or destroyed.
  void ReleaseEffectsBelow(const engine::Transform& holder);

  std::map<int, EffectRecord> m_effects;
  std::uint64_t m_effectToken = 0;
  // uid -> (effectID -> bound to the unit)
  std::map<int, std::map<int, bool>> m_unitEffectID;
  std::set<int> m_unitBuffEffectID;
};

// Makes BattleObjMgr and Avoidance addable to objects by their class names.
void RegisterBattleComponents();
