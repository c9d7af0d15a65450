#pragma once

// The engine component that builds and moves what the player sees of one
// battle. The scripts decide the battle; this component only indexes, places
// and moves the presentation by the ids the scripts hand it.
//
// So far: the battle's lifecycle and time scales, summons placed between two
// points and moved each frame, the two quadtrees of the ground plane (one
// per side), the blocking query over them, the steering query and the debug
// outlines of the trees. Main thread only.

#include <map>
#include <memory>
#include <vector>

#include "battle/battle_summon_ctrl.h"
#include "battle/quad_tree.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/tracked.h"
#include "engine/transform.h"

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

  // Summons. A straight flight between two points over `time` seconds of
  // battle time, owned by uid (whose pause state governs it). Gives the
  // carrier back. A sid still moving is cancelled first.
  engine::Transform* CreateSummonToPos(int sid, int uid, int camp, float startPosx, float startPosy,
                                       float startPosz, float toPosx, float toPosy, float toPosz, float time);
  // Recycles the carrier and cancels the motion.
  void DestroySummon(int sid);
  // The per-frame step of all summons by deltaTime seconds of battle time.
  void UpdateAllSummon(float deltaTime);
  std::size_t SummonsInFlight() const;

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
  void SetMaxStrategyDetect(float len) { m_maxStrategyDetect = len; }
  void SetIsBreak(bool isBreak) { m_isBreak = isBreak; }
  const QuadTree* TreeOf(int camp) const;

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

 protected:
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  engine::Transform* TakeCarrier(int sid);
  // Registers a fresh controller for sid under owner, cancelling an earlier one.
  void StartMotion(int sid, int owner, engine::Transform& carrier, const TargetVector& segment, float time,
                   bool lookAt);
  void CancelMotion(int sid);
  float SmartTick(float curDeg, float radius, int uid, int tCamp);
  std::unique_ptr<QuadTree>* RootOf(int camp);
  void DrawTree(const QuadTree& tree, engine::Color color);

  int m_battleId = -1;
  float m_timeScale = 1;
  bool m_enable = false;
  engine::Handle<engine::Transform> m_unitRoot;
  engine::Handle<engine::Transform> m_effectRoot;
  std::vector<engine::Handle<engine::Object>> m_simpleGOPool;
  std::map<int, engine::Handle<engine::Transform>> m_summonTraDic;
  std::map<int, std::vector<int>> m_summonCtrlByUID;
  std::map<int, std::unique_ptr<BattleSummonCtrl>> m_summonCtrlBySID;
  // Which owner's list holds each registered sid, so a reused sid leaves it.
  std::map<int, int> m_summonOwnerBySID;
  std::vector<std::unique_ptr<BattleSummonCtrl>> m_summonCtrlPool;

  float m_maxStrategyDetect = 2;
  bool m_isBreak = false;
  // Working vectors of the steering query, overwritten by every call.
  engine::Vector2 uPos, tPos, logicDir, logicPos, d2vAxis;
  std::unique_ptr<QuadTree> quadTreeRootATK;
  std::unique_ptr<QuadTree> quadTreeRootDEF;
  // Reused by every blocking query so that steering allocates nothing.
  std::vector<const QuadTree::ObjectTable*> m_candidates;
  std::vector<int> m_examined;
};

// Makes BattleObjMgr and Avoidance addable to objects by their class names.
void RegisterBattleComponents();
