// BattleObjMgr: the battle's lifecycle and time, and summon motion.

#include <algorithm>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "engine/engine.h"
#include "engine/time.h"

using engine::Vector3;

// Registering an id that already has a record keeps that record, including its pause flag and
// exemptions. The stored id is the one that every later pause call and summon step of this manager
// uses.
void BattleObjMgr::InitBattle(int battleId) {
  m_battleId = battleId;
  BattlePauseCtrl::Instance().AddBattle(battleId);
}

// The argument works as a scale, not as a flag: 0 pauses the battle and every other value resumes
// it. Summon speed is not touched here, as that comes from m_timeScale.
void BattleObjMgr::SetBattleTimeScale(int pause) { BattlePauseCtrl::Instance().SetPause(m_battleId, pause == 0); }

void BattleObjMgr::SetRoot(engine::Transform* unitRoot, engine::Transform* effectRoot) {
  m_unitRoot = unitRoot;
  m_effectRoot = effectRoot;
}

void BattleObjMgr::AddUnitPauseCtrl(int uid) { BattlePauseCtrl::Instance().AddBattleUnit(m_battleId, uid); }

// Once the record is gone, CheckPause answers false for this id and SetBattleTimeScale has no
// effect until InitBattle runs again. A second call, such as the one from OnDestroy after a
// script's own, finds nothing to remove and does no harm.
void BattleObjMgr::ClearAll() {
  ClearAllSummon();
  BattlePauseCtrl::Instance().RemoveBattle(m_battleId);
}

// The pool and the three motion tables go together, since a sid left in only one of them would
// break the link between owner, sid and controller. Carriers are not destroyed here.
void BattleObjMgr::ClearAllSummon() {
  m_summonCtrlPool.clear();
  m_summonCtrlByUID.clear();
  m_summonCtrlBySID.clear();
  m_summonOwnerBySID.clear();
}

// Only carriers handed back by DestroySummon are in this pool. One that still belongs to a sid is
// left alone.
void BattleObjMgr::ClearSimpleGOEventPool() {
  for (const engine::Handle<engine::Object>& carrier : m_simpleGOPool) {
    if (carrier) carrier->Destroy();
  }
  m_simpleGOPool.clear();
}

void BattleObjMgr::OnDestroy() {
  ClearAll();
  ClearSimpleGOEventPool();
}

void BattleObjMgr::OnUpdate() {
  if (!m_enable) return;
  // Unscaled frame time: the engine's global time scale does not reach
  // summons; a long frame advances them by at most 0.1 s.
  const float frame = std::min(GetEngine().GetTime().UnscaledDeltaTime(), 0.1f);
  // The scale is applied after the cap, so with m_timeScale 2 a frame of 0.25 s counts as 0.1 s
  // and moves summons by 0.2 s.
  UpdateAllSummon(m_timeScale * frame);
}

// Finds a carrier in three steps: the one this sid already has if it is still alive, then the
// newest living one from the pool, then a new object. A reused sid therefore keeps its object, and
// the caller has to set position, rotation and active state again.
engine::Transform* BattleObjMgr::TakeCarrier(int sid) {
  auto known = m_summonTraDic.find(sid);
  if (known != m_summonTraDic.end() && known->second) return known->second.Get();
  engine::Object* carrier = nullptr;
  while (carrier == nullptr && !m_simpleGOPool.empty()) {
    carrier = m_simpleGOPool.back().Get();  // a carrier destroyed meanwhile is skipped
    m_simpleGOPool.pop_back();
  }
  if (carrier == nullptr) carrier = GetEngine().CreateObject("Summon");
  m_summonTraDic[sid] = &carrier->GetTransform();
  if (engine::Transform* root = m_effectRoot.Get()) carrier->GetTransform().SetParent(root, true);
  return &carrier->GetTransform();
}

// Takes a sid out of all three tables at once and is harmless for an unknown sid. It edits an
// owner's list, so it must not be called from inside the loop of UpdateAllSummon.
void BattleObjMgr::CancelMotion(int sid) {
  auto registered = m_summonCtrlBySID.find(sid);
  if (registered == m_summonCtrlBySID.end()) return;
  auto owner = m_summonOwnerBySID.find(sid);
  if (owner != m_summonOwnerBySID.end()) {
    std::vector<int>& list = m_summonCtrlByUID[owner->second];
    list.erase(std::remove(list.begin(), list.end(), sid), list.end());
    m_summonOwnerBySID.erase(owner);
  }
  // Clearing comes before pooling because StartMotion appends its segment without emptying TVector
  // first. Old segments would otherwise be flown again.
  registered->second->Clear();
  m_summonCtrlPool.push_back(std::move(registered->second));
  m_summonCtrlBySID.erase(registered);
}

void BattleObjMgr::StartMotion(int sid, int owner, engine::Transform& carrier, const TargetVector& segment,
                               float time, bool lookAt) {
  // The table holds one controller per sid: a reused sid stops its old flight
  // so that it is never stepped twice or by two owners.
  CancelMotion(sid);
  std::unique_ptr<BattleSummonCtrl> ctrl;
  if (m_summonCtrlPool.empty()) {
    ctrl = std::make_unique<BattleSummonCtrl>();
  } else {
    ctrl = std::move(m_summonCtrlPool.front());
    m_summonCtrlPool.erase(m_summonCtrlPool.begin());
  }
  // Whether new or pooled, the controller still has Init set, so its first update moves nothing
  // and the flight begins on the second.
  ctrl->Target = &carrier;
  ctrl->OverTime = time;
  ctrl->LookAt = lookAt;
  ctrl->TVector.push_back(segment);
  m_summonCtrlByUID[owner].push_back(sid);
  m_summonOwnerBySID[sid] = owner;
  m_summonCtrlBySID[sid] = std::move(ctrl);
}

engine::Transform* BattleObjMgr::CreateSummonToPos(int sid, int uid, int /*camp*/, float startPosx, float startPosy,
                                                   float startPosz, float toPosx, float toPosy, float toPosz,
                                                   float time) {
  const Vector3 start{startPosx, startPosy, startPosz};
  const Vector3 end{toPosx, toPosy, toPosz};
  engine::Transform* carrier = TakeCarrier(sid);
  carrier->SetPosition(start);
  // With start and end in the same place there is no direction to look along, so the carrier keeps
  // the rotation it had. In other cases this heading lasts for the whole flight, because the
  // motion is started with lookAt false.
  if ((end - start).Length() > 1e-5f) carrier->SetRotation(engine::Quaternion::LookRotation(end - start));
  // A pooled carrier was switched off by DestroySummon. It is switched on only after it has been
  // placed, so it does not show up at its old spot.
  if (!carrier->GetObject().ActiveSelf()) carrier->GetObject().SetActive(true);
  StartMotion(sid, uid, *carrier, BattleSummonCtrl::Straight(start, end), time, false);
  return carrier;
}

// The carrier goes back to the pool at once, but the controller is only marked Over and stays in
// the tables until UpdateAllSummon collects it. An Over controller is not stepped, so it cannot
// move the carrier after another sid has taken it.
void BattleObjMgr::DestroySummon(int sid) {
  auto known = m_summonTraDic.find(sid);
  if (known != m_summonTraDic.end()) {
    if (engine::Transform* carrier = known->second.Get()) {
      carrier->GetObject().SetActive(false);
      m_simpleGOPool.emplace_back(&carrier->GetObject());
    }
    m_summonTraDic.erase(known);
  }
  auto registered = m_summonCtrlBySID.find(sid);
  if (registered != m_summonCtrlBySID.end()) registered->second->Over = true;
}

void BattleObjMgr::UpdateAllSummon(float deltaTime) {
  const BattlePauseCtrl& pause = BattlePauseCtrl::Instance();
  for (auto& [owner, sids] : m_summonCtrlByUID) {
    // The pause is asked per owner, so a summon stands still or flies on with the unit that
    // created it. Finished controllers of a paused owner also wait here until the pause ends.
    if (sids.empty() || pause.CheckPause(m_battleId, owner)) continue;
    // Walking from the back lets the current entry be erased without shifting those still to be
    // visited.
    for (std::size_t i = sids.size(); i-- > 0;) {
      const int sid = sids[i];
      auto registered = m_summonCtrlBySID.find(sid);
      if (registered == m_summonCtrlBySID.end()) {
        sids.erase(sids.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      BattleSummonCtrl& ctrl = *registered->second;
      if (!ctrl.Over) {
        ctrl.OnUpdate(deltaTime);
        continue;
      }
      ctrl.Clear();
      m_summonCtrlPool.push_back(std::move(registered->second));
      m_summonCtrlBySID.erase(registered);
      m_summonOwnerBySID.erase(sid);
      sids.erase(sids.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// Controllers marked Over but not yet collected are left out, so the result can be smaller than
// the table.
std::size_t BattleObjMgr::SummonsInFlight() const {
  std::size_t n = 0;
  for (const auto& [sid, ctrl] : m_summonCtrlBySID) n += ctrl->Over ? 0 : 1;
  return n;
}
