// BattleObjMgr: the battle's lifecycle and time, and summon motion.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "battle/battle_pools.h"
#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/particle_system.h"
#include "engine/time.h"
#include "resources/object_pool_manager.h"
#include "tween/tween.h"

using engine::Vector3;

// Stores the key that later calls pass to BattlePauseCtrl, so it has to run first; giving a new id
// before ClearAll would leave the old battle registered there.
void BattleObjMgr::InitBattle(int battleId) {
  m_battleId = battleId;
  BattlePauseCtrl::Instance().AddBattle(battleId);
}

// Despite the parameter's name, 0 pauses the battle and a non-zero value resumes it; m_timeScale
// is not touched.
void BattleObjMgr::SetBattleTimeScale(int pause) { BattlePauseCtrl::Instance().SetPause(m_battleId, pause == 0); }

void BattleObjMgr::SetRoot(engine::Transform* unitRoot, engine::Transform* effectRoot) {
  m_unitRoot = unitRoot;
  m_effectRoot = effectRoot;
}

void BattleObjMgr::AddUnitPauseCtrl(int uid) { BattlePauseCtrl::Instance().AddBattleUnit(m_battleId, uid); }

void BattleObjMgr::ClearAll() {
  ClearAllSummon();
  ClearAllEffect();
  ClearAllUI();
  BattlePauseCtrl::Instance().RemoveBattle(m_battleId);
}

// Drops the flights and their spare nodes; m_summonTraDic, the carriers and the render tables stay
// as they are. The lists in m_summonCtrlByUID point into m_summonCtrlBySID, so the two must be
// cleared together.
void BattleObjMgr::ClearAllSummon() {
  m_summonCtrlPool.clear();
  m_summonCtrlByUID.clear();
  m_summonCtrlBySID.clear();
}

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
  RetireDueHudTexts();
  if (!m_enable) return;
  // Unscaled frame time: the engine's global time scale does not reach
  // summons; a long frame advances them by at most 0.1 s.
  const float frame = std::min(GetEngine().GetTime().UnscaledDeltaTime(), 0.1f);
  // The cap comes before the scaling: with m_timeScale at 2, a 0.25 s frame is cut to 0.1 s and
  // steps the flights by 0.2 s.
  UpdateAllSummon(m_timeScale * frame);
}

namespace {

using Tarnwell::battle_pools::GiveBack;

// Inserts key -> value, reusing a node kept from an earlier erase.
template <class Table>
typename Table::iterator InsertRecycled(Table& table, std::vector<typename Table::node_type>& spare, int key,
                                        typename Table::mapped_type value) {
  // Neither branch overwrites an existing entry, so the caller must know that the key is absent;
  // TakeCarrier looks it up first.
  if (spare.empty()) return table.emplace(key, std::move(value)).first;
  typename Table::node_type node = std::move(spare.back());
  spare.pop_back();
  node.key() = key;
  node.mapped() = std::move(value);
  return table.insert(std::move(node)).position;
}

}  // namespace

// Looks for the bind point on the unit's live render first and falls back to the unit's root when
// there is no render or no such point. Null means that the unit has neither, and the callers then
// create nothing.
engine::Transform* BattleObjMgr::UnitPoint(int uid, const std::string& bind) {
  if (engine::Transform* render = GetUnitRenderTra(uid)) {
    if (engine::Transform* point = GetUnitBind(uid, bind, render)) return point;
  }
  auto root = m_unitTraDic.find(uid);
  return root == m_unitTraDic.end() ? nullptr : root->second.Get();
}

// Gives the sid its one carrier: the live one it already has, else the last usable one from
// m_simpleGOPool, else a new object. A live carrier comes back as it stands, without being
// parented again; position, rotation and active state are left to the caller.
engine::Transform* BattleObjMgr::TakeCarrier(int sid) {
  auto known = m_summonTraDic.find(sid);
  if (known != m_summonTraDic.end() && known->second) return known->second.Get();
  engine::Object* carrier = nullptr;
  while (carrier == nullptr && !m_simpleGOPool.empty()) {
    carrier = m_simpleGOPool.back().Get();  // a carrier destroyed meanwhile is skipped
    m_simpleGOPool.pop_back();
  }
  if (carrier == nullptr) carrier = GetEngine().CreateObject("Summon");
  if (known != m_summonTraDic.end()) {
    known->second = &carrier->GetTransform();
  } else {
    InsertRecycled(m_summonTraDic, m_summonCarrierNodes, sid, &carrier->GetTransform());
  }
  if (engine::Transform* root = m_effectRoot.Get()) carrier->GetTransform().SetParent(root, true);
  return &carrier->GetTransform();
}

engine::Transform* BattleObjMgr::PlaceLooking(int sid, Vector3 start, Vector3 lookAt) {
  engine::Transform* carrier = TakeCarrier(sid);
  carrier->SetPosition(start);
  carrier->LookAt(lookAt);  // no turn when the two points coincide
  // DestroySummon parks carriers inactive, so one from the pool has to be switched on. That waits
  // until it has been moved and turned, so that it does not show at its old place.
  if (!carrier->GetObject().ActiveSelf()) carrier->GetObject().SetActive(true);
  return carrier;
}

// Removes a flight at once, finished or not. The list entry goes before the node is recycled,
// because it points into that node: left behind, it would step whichever summon gets the node
// next.
void BattleObjMgr::CancelMotion(int sid) {
  auto registered = m_summonCtrlBySID.find(sid);
  if (registered == m_summonCtrlBySID.end()) return;
  std::vector<OwnedFlight>& list = m_summonCtrlByUID[registered->second.owner];
  std::erase_if(list, [sid](const OwnedFlight& owned) { return owned.sid == sid; });
  RecycleFlight(registered);
}

// The node leaves m_summonCtrlBySID whole and waits in m_summonCtrlPool for StartMotion. The
// caller must also drop the owner's list entry, as CancelMotion and UpdateAllSummon do.
void BattleObjMgr::RecycleFlight(SummonFlightTable::iterator flight) {
  flight->second.ctrl.Clear();
  m_summonCtrlPool.push_back(m_summonCtrlBySID.extract(flight));
}

void BattleObjMgr::StartMotion(int sid, int owner, engine::Transform& carrier, const TargetVector& segment, float time,
                               bool lookAt) {
  // The table holds one controller per sid: a reused sid stops its old flight
  // so that it is never stepped twice or by two owners.
  CancelMotion(sid);
  SummonFlightTable::iterator flight;
  if (m_summonCtrlPool.empty()) {
    flight = m_summonCtrlBySID.try_emplace(sid).first;
  } else {
    SummonFlightTable::node_type node = std::move(m_summonCtrlPool.back());
    m_summonCtrlPool.pop_back();
    node.key() = sid;
    flight = m_summonCtrlBySID.insert(std::move(node)).position;
  }
  BattleSummonCtrl& ctrl = flight->second.ctrl;
  flight->second.owner = owner;
  ctrl.Target = &carrier;
  ctrl.OverTime = time;
  ctrl.LookAt = lookAt;
  // TVector is appended to, not replaced, and Over is not reset here: a recycled controller
  // depends on the Clear in RecycleFlight for both.
  ctrl.TVector.push_back(segment);
  // The raw pointer stays valid while other summons come and go, since the table is node-based:
  // inserting or extracting one entry does not move the others.
  m_summonCtrlByUID[owner].push_back({sid, &flight->second});
}

engine::Transform* BattleObjMgr::CreateSummonOnPos(int sid, int /*camp*/, float posx, float posy, float posz) {
  engine::Transform* carrier = TakeCarrier(sid);
  carrier->SetPosition({posx, posy, posz});
  carrier->SetLocalRotation(engine::Quaternion::Identity());
  if (!carrier->GetObject().ActiveSelf()) carrier->GetObject().SetActive(true);
  return carrier;
}

engine::Transform* BattleObjMgr::CreateSummonOnTarget(int sid, int camp, int uidTag, int /*campTag*/,
                                                      const std::string& toBind) {
  engine::Transform* target = UnitPoint(uidTag, toBind);
  // Checked before a carrier is taken, so a missing target leaves no trace. The position is read
  // once, and the summon does not follow the target afterwards.
  if (target == nullptr) return nullptr;
  const Vector3 at = target->Position();
  return CreateSummonOnPos(sid, camp, at.x, at.y, at.z);
}

engine::Transform* BattleObjMgr::CreateSummonMoveBy(int sid, int uidAtk, int /*campAtk*/, const std::string& startBind,
                                                    float deg, float speed, float time, float sOffsetX, float sOffsetY,
                                                    float sOffsetZ) {
  engine::Transform* attacker = UnitPoint(uidAtk, startBind);
  if (attacker == nullptr) return nullptr;
  // The offset is added in world axes; neither deg nor the attacker's rotation turns it. The same
  // deg goes into the carrier's yaw and into the flight segment, so the two must stay in step.
  const Vector3 start = attacker->Position() + Vector3{sOffsetX, sOffsetY, sOffsetZ};
  engine::Transform* carrier = TakeCarrier(sid);
  carrier->SetEulerAngles({0, deg, 0});
  carrier->SetPosition(start);
  if (!carrier->GetObject().ActiveSelf()) carrier->GetObject().SetActive(true);
  StartMotion(sid, uidAtk, *carrier, BattleSummonCtrl::MoveBy(start, deg, speed, time), time, false);
  return carrier;
}

engine::Transform* BattleObjMgr::CreateSummonMoveTo(int sid, int /*camp*/, int uidAtk, int /*campAtk*/,
                                                    const std::string& startBind, float sOffsetX, float sOffsetY,
                                                    float sOffsetZ, int uidTag, int /*campTag*/,
                                                    const std::string& toBind, float eOffsetX, float eOffsetY,
                                                    float eOffsetZ, float time) {
  engine::Transform* attacker = UnitPoint(uidAtk, startBind);
  // The target is looked up only if the attacker was found, so the one null test below covers both
  // units.
  engine::Transform* target = attacker ? UnitPoint(uidTag, toBind) : nullptr;
  if (target == nullptr) return nullptr;
  const Vector3 start = attacker->Position() + Vector3{sOffsetX, sOffsetY, sOffsetZ};
  // The end point is fixed at launch: a target that moves later is not followed.
  const Vector3 end = target->Position() + Vector3{eOffsetX, eOffsetY, eOffsetZ};
  engine::Transform* carrier = PlaceLooking(sid, start, end);
  StartMotion(sid, uidAtk, *carrier, BattleSummonCtrl::Straight(start, end), time, false);
  return carrier;
}

engine::Transform* BattleObjMgr::CreateSummonU2P(int sid, int /*camp*/, int uidAtk, const std::string& startBind,
                                                 float toPosx, float toPosy, float toPosz, float time) {
  engine::Transform* attacker = UnitPoint(uidAtk, startBind);
  if (attacker == nullptr) return nullptr;
  const Vector3 start = attacker->Position();
  const Vector3 end{toPosx, toPosy, toPosz};
  engine::Transform* carrier = PlaceLooking(sid, start, end);
  StartMotion(sid, uidAtk, *carrier, BattleSummonCtrl::Straight(start, end), time, false);
  return carrier;
}

engine::Transform* BattleObjMgr::CreateSummonToPos(int sid, int uid, int /*camp*/, float startPosx, float startPosy,
                                                   float startPosz, float toPosx, float toPosy, float toPosz,
                                                   float time) {
  // Both ends come from the caller, so no unit has to exist; uid serves only as the flight's
  // owner, for the pause check and its place in m_summonCtrlByUID.
  const Vector3 start{startPosx, startPosy, startPosz};
  const Vector3 end{toPosx, toPosy, toPosz};
  engine::Transform* carrier = PlaceLooking(sid, start, end);
  StartMotion(sid, uid, *carrier, BattleSummonCtrl::Straight(start, end), time, false);
  return carrier;
}

engine::Transform* BattleObjMgr::CreateSummonRadianTo(int sid, int /*camp*/, int uidAtk, int /*campAtk*/,
                                                      const std::string& startBind, int uidTag, int /*campTag*/,
                                                      const std::string& toBind, float offsetX, float offsetY,
                                                      float offsetZ, float radian, float time) {
  engine::Transform* attacker = UnitPoint(uidAtk, startBind);
  engine::Transform* target = attacker ? UnitPoint(uidTag, toBind) : nullptr;
  if (target == nullptr) return nullptr;
  const Vector3 start = attacker->Position();
  // Only the end point takes the offset; the arc leaves from the attacker's point itself.
  // PlaceLooking turns the carrier along the straight line to the end, not along the arc.
  const Vector3 end = target->Position() + Vector3{offsetX, offsetY, offsetZ};
  engine::Transform* carrier = PlaceLooking(sid, start, end);
  StartMotion(sid, uidAtk, *carrier, BattleSummonCtrl::Arc(start, end, radian), time, false);
  return carrier;
}

engine::Transform* BattleObjMgr::CreateSummonRadianToPos(int sid, int /*camp*/, int uidAtk,
                                                         const std::string& startBind, float toPosx, float toPosy,
                                                         float toPosz, float radian, float time, bool lookAt) {
  engine::Transform* attacker = UnitPoint(uidAtk, startBind);
  if (attacker == nullptr) return nullptr;
  const Vector3 start = attacker->Position();
  const Vector3 end{toPosx, toPosy, toPosz};
  engine::Transform* carrier = PlaceLooking(sid, start, end);
  StartMotion(sid, uidAtk, *carrier, BattleSummonCtrl::Arc(start, end, radian), time, lookAt);
  return carrier;
}

engine::Transform* BattleObjMgr::CreateSummonMissile(int sid, int uidAtk, const std::string& startBind, int uidTag,
                                                     const std::string& toBind, float radian, float radianScale,
                                                     float offsetAngle, float time, bool lookAt) {
  engine::Transform* attacker = UnitPoint(uidAtk, startBind);
  engine::Transform* target = attacker ? UnitPoint(uidTag, toBind) : nullptr;
  if (target == nullptr) return nullptr;
  const Vector3 start = attacker->Position();
  // Both ends are plain points taken at launch, so even a missile keeps its course if its target
  // moves or is destroyed.
  const Vector3 end = target->Position();
  engine::Transform* carrier = PlaceLooking(sid, start, end);
  StartMotion(sid, uidAtk, *carrier, BattleSummonCtrl::Missile(start, end, radian, radianScale, offsetAngle), time,
              lookAt);
  return carrier;
}

void BattleObjMgr::CreateSummonRender(int sid, int uids, const std::string& resName, const std::string& resPath,
                                      float scale) {
  // A sid keeps its first render until DestroySummonRender. While one is still loading, a second
  // call is let through and supersedes the first by its newer token.
  if (m_summonRenderTraDic.contains(sid)) return;
  Tarnwell::ObjectPoolManager* pools = Tarnwell::battle_pools::Manager();
  if (pools == nullptr) return;
  const std::uint64_t token = ++m_summonRenderToken;
  // Stored before the pool is asked, since the pool may deliver inside the call and
  // OnSummonRenderArrived would otherwise find no request and give the object back.
  m_summonRenderNameDic[sid] = {resName, token};
  engine::Handle<BattleObjMgr> self(this);
  pools->GetObjectAsync(
      [self, sid, token, uids, scale, resName](engine::Object* go) {
        if (go == nullptr) return;
        if (BattleObjMgr* mgr = self.Get()) {
          mgr->OnSummonRenderArrived(sid, token, uids, scale, resName, *go);
        } else {
          GiveBack(resName, *go);  // the battle is gone: nothing to attach it to
        }
      },
      resName, resPath, Tarnwell::battle_pools::kInitSize, Tarnwell::battle_pools::kCheckSeconds, false);
}

void BattleObjMgr::OnSummonRenderArrived(int sid, std::uint64_t token, int uids, float scale,
                                         const std::string& poolName, engine::Object& go) {
  // Example: sid 7 is requested with token 4 and again with token 5. When the object for 4
  // arrives, the stored token is 5 and the object goes back; the object for 5 matches and is
  // attached.
  auto request = m_summonRenderNameDic.find(sid);
  if (request == m_summonRenderNameDic.end() || request->second.token != token) {
    // Destroyed while loading, or superseded by a later request: it goes back
    // to the pool it came from, never to the current request's pool.
    GiveBack(poolName, go);
    return;
  }
  go.SetActive(false);
  m_summonRenderTraDic[sid] = &go.GetTransform();
  engine::Transform* parent = nullptr;
  auto carrier = m_summonTraDic.find(sid);
  if (carrier != m_summonTraDic.end()) parent = carrier->second.Get();
  if (parent == nullptr) parent = m_effectRoot.Get();
  if (parent != nullptr) go.GetTransform().SetParent(parent, false);
  go.GetTransform().SetLocalPosition(Vector3::Zero());
  go.GetTransform().SetLocalRotation(engine::Quaternion::Identity());
  go.GetTransform().SetLocalScale({scale, scale, scale});
  go.SetActive(true);  // off and on again restarts whatever plays on it
  if (BattlePauseCtrl::Instance().CheckUnscale(m_battleId, uids)) SetSummonRenderUnscale(go);
}

void BattleObjMgr::SetSummonRenderUnscale(engine::Object& go) const {
  // An exempt unit's render keeps playing while the battle is paused, at the
  // battle's time scale.
  for (engine::ParticleSystem* particles : go.GetComponentsInChildren<engine::ParticleSystem>(true)) {
    particles->useUnscaledTime = true;
    particles->simulationSpeed = m_timeScale;
  }
  for (engine::Animator* animator : go.GetComponentsInChildren<engine::Animator>(true)) {
    animator->SetUpdateMode(engine::AnimatorUpdateMode::UnscaledTime);
    animator->SetSpeed(m_timeScale);
  }
}

void BattleObjMgr::DestroySummonRender(int sid) {
  // Both entries are needed: the render table has the object, the request has the name of its
  // pool. The request is therefore erased last.
  auto request = m_summonRenderNameDic.find(sid);
  auto render = m_summonRenderTraDic.find(sid);
  if (render != m_summonRenderTraDic.end()) {
    engine::Transform* go = render->second.Get();
    if (go != nullptr && request != m_summonRenderNameDic.end()) GiveBack(request->second.poolName, go->GetObject());
    m_summonRenderTraDic.erase(render);
  }
  // Without a render yet, forgetting the request sends the object back on arrival.
  if (request != m_summonRenderNameDic.end()) m_summonRenderNameDic.erase(request);
}

engine::Transform* BattleObjMgr::SummonRenderOf(int sid) const {
  auto render = m_summonRenderTraDic.find(sid);
  return render == m_summonRenderTraDic.end() ? nullptr : render->second.Get();
}

// Parks the carrier for TakeCarrier to reuse and forgets the sid's link to it. A render that has
// already arrived keeps its table entries, because DestroySummonRender needs them to give it back.
void BattleObjMgr::DestroySummon(int sid) {
  auto known = m_summonTraDic.find(sid);
  if (known != m_summonTraDic.end()) {
    if (engine::Transform* carrier = known->second.Get()) {
      tween::Manager::Default().Kill(tween::TargetOf(carrier), false);
      ReleaseEffectsBelow(*carrier);  // a reused carrier must not bring them back
      carrier->GetObject().SetActive(false);
      m_simpleGOPool.emplace_back(&carrier->GetObject());
    }
    m_summonCarrierNodes.push_back(m_summonTraDic.extract(known));
  }
  // A render still loading would otherwise arrive on a recycled carrier, or
  // on a new summon that reuses the sid.
  if (!m_summonRenderTraDic.contains(sid)) m_summonRenderNameDic.erase(sid);
  auto registered = m_summonCtrlBySID.find(sid);
  // The flight is only marked here, so it no longer moves the parked carrier; UpdateAllSummon
  // recycles it on a later pass, or CancelMotion does when the sid is reused first.
  if (registered != m_summonCtrlBySID.end()) registered->second.ctrl.Over = true;
}

void BattleObjMgr::UpdateAllSummon(float deltaTime) {
  const BattlePauseCtrl& pause = BattlePauseCtrl::Instance();
  const CarrierSpace space = CarrierSpace::Of(m_effectRoot.Get());
  for (auto& [owner, flights] : m_summonCtrlByUID) {
    // A paused owner's list is skipped whole: its flights keep their progress, and its finished
    // ones wait there until the pause ends.
    if (flights.empty() || pause.CheckPause(m_battleId, owner)) continue;
    // Runs from the back so that an erase shifts only entries already handled. With three flights
    // and the middle one over, index 2 is stepped, index 1 erased, and index 0 still comes next.
    for (std::size_t i = flights.size(); i-- > 0;) {
      const OwnedFlight owned = flights[i];
      BattleSummonCtrl& ctrl = owned.flight->ctrl;
      if (!ctrl.Over) {
        ctrl.OnUpdate(deltaTime, space);
        continue;
      }
      // The sid must still be in the table; that holds because lists and table are changed
      // together. A flight that ends in OnUpdate is collected one pass later.
      RecycleFlight(m_summonCtrlBySID.find(owned.sid));
      flights.erase(flights.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

std::size_t BattleObjMgr::SummonsInFlight() const {
  std::size_t n = 0;
  for (const auto& [sid, flight] : m_summonCtrlBySID) n += flight.ctrl.Over ? 0 : 1;
  return n;
}
