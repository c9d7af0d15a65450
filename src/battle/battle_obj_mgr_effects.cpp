// BattleObjMgr: effects taken from named pools and placed on units, at
// points and on summons; beams and buffs; timed and explicit stops; game or
// real time per unit.

#include <string>
#include <utility>
#include <vector>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "battle/battle_pools.h"
#include "battle/effect_components.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/time.h"
#include "resources/object_pool_manager.h"

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

// The offset direction that asks for a random yaw.
constexpr int kRandomYaw = 5;
// Compared for exact equality and only in PlayEffectOnUnit: -1 there means no timer at all, while
// -2 or 0 starts one that ends the effect on the next frame.
constexpr float kNeverStops = -1;

using Tarnwell::battle_pools::GiveBack;

// The bind point, or the render itself when it has none of that name.
Transform* BindOrRender(BattleObjMgr& mgr, int uid, const std::string& bindStr, Transform& render) {
  Transform* point = mgr.GetUnitBind(uid, bindStr, &render);
  return point != nullptr ? point : &render;
}

// The parent is set first because the local position and rotation are relative to it. The scale is
// left alone, so callers set it afterwards.
void AttachAt(Transform& go, Transform& holder) {
  go.SetParent(&holder, true);
  go.SetLocalPosition(Vector3::Zero());
  go.SetLocalRotation(Quaternion::Identity());
}

}  // namespace

// ---- requests and records ----

Transform* BattleObjMgr::LiveUnitRender(int uid) const {
  // A render that is already being destroyed counts as missing, so the placement callbacks need
  // one null check to refuse both cases.
  Transform* render = GetUnitRenderTra(uid);
  return render != nullptr && !render->GetObject().IsDestroying() ? render : nullptr;
}

Quaternion BattleObjMgr::RandomYaw() {
  return Quaternion::Euler({0, static_cast<float>(GetEngine().GetRandom().Range(0, 360)), 0});
}

// The record is created before the load starts, so the caller can register an owner and start a
// timer on it straight after this call. The place callback returns true once it has stored the
// object, or false to have it handed back to its pool.
void BattleObjMgr::RequestEffect(int effectID, const std::string& effectName, const std::string& effectPath,
                                 EffectPlacement place) {
  // A live id is replaced as a whole: its object goes back to its own pool,
  // its timer and its registration end with it.
  ForgetEffect(effectID);
  // Tells apart requests that share an id. If id 7 is requested with token 1 and again with token
  // 2 before the first load ends, the first object arrives with token 1, finds token 2 in the
  // record and goes back to its pool.
  const std::uint64_t token = ++m_effectToken;
  EffectRecord& record = m_effects[effectID];
  record.poolName = effectName;
  record.token = token;
  Tarnwell::ObjectPoolManager* pools = Tarnwell::battle_pools::Manager();
  if (pools == nullptr) return;
  // The load may finish after the manager is gone, so the callback holds a handle. The place
  // callback captures the raw manager pointer and may therefore run only once Get() has returned a
  // live manager; otherwise the object goes straight back to its pool.
  engine::Handle<BattleObjMgr> self(this);
  pools->GetObjectAsync(
      [self, effectID, token, effectName, place = std::move(place)](engine::Object* go) {
        // A failed load leaves the record without an object; it stays until the id is stopped,
        // requested again or cleared with the rest.
        if (go == nullptr) return;
        if (BattleObjMgr* mgr = self.Get()) {
          mgr->OnEffectArrived(effectID, token, effectName, *go, place);
        } else {
          GiveBack(effectName, *go);
        }
      },
      effectName, effectPath, Tarnwell::battle_pools::kInitSize, Tarnwell::battle_pools::kCheckSeconds, false);
}

void BattleObjMgr::OnEffectArrived(int effectID, std::uint64_t token, const std::string& poolName, engine::Object& go,
                                   const EffectPlacement& place) {
  auto record = m_effects.find(effectID);
  if (record == m_effects.end() || record->second.token != token) {
    // Stopped or replaced while loading: back to the pool it came from.
    GiveBack(poolName, go);
    return;
  }
  // Nowhere to go (the unit has no render): back to the pool, while the
  // request stays recorded until it is stopped.
  if (!place(go)) GiveBack(poolName, go);
}

// Ends the timer, returns the object and erases the record, in that order, so neither the iterator
// nor the record may be used afterwards. While the effect is loading there is no object to return;
// erasing the record is what makes the late arrival go back. The unit table and the buff set are
// not touched here: callers keep those in step.
void BattleObjMgr::ReleaseEffect(std::map<int, EffectRecord>::iterator effect, bool isLine) {
  EffectRecord& record = effect->second;
  if (record.timer) StopTask(record.timer);
  if (engine::Object* go = record.object.Get()) {
    if (isLine) {
      if (auto* line = go->GetComponent<ParticleLine>()) line->EndLine();
    }
    GiveBack(record.poolName, *go);
  }
  m_effects.erase(effect);
}

// Removes every trace of an id: record, object, timer, the owner's entry and the buff mark. It
// passes true for isLine without knowing the kind of effect, since an object with no ParticleLine
// is simply skipped there.
void BattleObjMgr::ForgetEffect(int effectID) {
  auto effect = m_effects.find(effectID);
  if (effect == m_effects.end()) return;
  // Copied out because ReleaseEffect erases the record that holds it.
  const std::optional<int> owner = effect->second.owner;
  ReleaseEffect(effect, true);
  if (owner) {
    auto table = m_unitEffectID.find(*owner);
    if (table != m_unitEffectID.end()) table->second.erase(effectID);
  }
  m_unitBuffEffectID.erase(effectID);
}

// Keeps an effect listed under a single owner. If id 7 is registered for unit 1 and then for unit
// 2, unit 1's entry is erased and the owner becomes 2. The owner lives in the record, so the
// request has to be made before this call; without a record only the table entry is written.
void BattleObjMgr::AddUnitEffectID(int uid, int effectId, bool isBind) {
  // One entry per id: registering it again replaces the flag.
  m_unitEffectID[uid][effectId] = isBind;
  auto effect = m_effects.find(effectId);
  if (effect == m_effects.end()) return;
  std::optional<int>& owner = effect->second.owner;
  if (owner && *owner != uid) {
    auto earlier = m_unitEffectID.find(*owner);
    if (earlier != m_unitEffectID.end()) earlier->second.erase(effectId);
  }
  owner = uid;
}

bool BattleObjMgr::CheckUnitEffectIDContainsKey(int uid, int effectId) const {
  auto table = m_unitEffectID.find(uid);
  return table != m_unitEffectID.end() && table->second.contains(effectId);
}

// An entry in a unit's table is not proof of ownership, because it can outlast the effect and the
// id may be in use elsewhere. The record's owner decides, and a record with no owner matches no
// unit.
bool BattleObjMgr::EffectOwnedBy(int effectID, int uid) const {
  auto effect = m_effects.find(effectID);
  return effect != m_effects.end() && effect->second.owner == uid;
}

// Null covers three cases: an unknown id, an effect still loading and an object that has since
// been destroyed.
engine::Object* BattleObjMgr::EffectObjectOf(int effectID) const {
  auto effect = m_effects.find(effectID);
  return effect == m_effects.end() ? nullptr : effect->second.object.Get();
}

std::size_t BattleObjMgr::LiveEffects() const {
  std::size_t n = 0;
  for (const auto& [id, record] : m_effects) n += record.object ? 1 : 0;
  return n;
}

// The placed flag stays set even if the object is destroyed later, which lets SetUnitEffectUnscale
// tell a lost object from one that is still loading. A new request starts with a fresh record, so
// the flag does not carry over.
void BattleObjMgr::StoreEffectObject(int effectID, engine::Object& go) {
  EffectRecord& record = m_effects[effectID];
  record.object = &go;
  record.placed = true;
}

// ---- timed stops ----

void BattleObjMgr::StartEffectTimer(float t, int effectID, int uids) {
  // The time runs from this call and not from the object's arrival: with t = 2 and a load of half
  // a second, the effect is visible for about a second and a half.
  auto effect = m_effects.find(effectID);
  if (effect == m_effects.end()) return;
  const std::uint64_t token = effect->second.token;
  engine::TaskHandle timer = StartTask(DestroyEffectIE(t, effectID, uids, token));
  // The task may already have ended (or replaced the effect) inside the call.
  effect = m_effects.find(effectID);
  if (effect != m_effects.end() && effect->second.token == token) effect->second.timer = timer;
}

engine::Task BattleObjMgr::DestroyEffectIE(float t, int effectID, int uids, std::uint64_t token) {
  if (t <= 0) {
    // Zero and negative times still wait one frame, so the effect is not stopped inside the call
    // that started the timer.
    co_await engine::NextFrame();
  } else if (BattlePauseCtrl::Instance().CheckUnscale(m_battleId, uids)) {
    // The clock is chosen once, when the timer starts. A unit that becomes exempt, or stops being
    // so, during the wait does not change it.
    co_await engine::WaitRealSeconds(t);
  } else {
    co_await engine::WaitSeconds(t);
  }
  // Only the request that started this timer: a reused id has its own.
  auto effect = m_effects.find(effectID);
  if (effect == m_effects.end() || effect->second.token != token) co_return;
  // Cleared first because StopSkillEffect leads to ReleaseEffect, which stops any timer the record
  // still holds; here that would be the very task that is running.
  effect->second.timer = {};
  StopSkillEffect(uids, effectID, false);
}

// ---- time modes ----

void BattleObjMgr::SetEffectUnscale(engine::Object& go) const {
  // An effect without this component keeps its own timing. The manager's m_timeScale is passed as
  // the speed here, whereas SetEffectNormal goes back to 1.
  if (auto* controller = go.GetComponent<ParticleTimeController>()) {
    controller->SetParticleSpeedAndScaled(true, m_timeScale);
  }
}

void BattleObjMgr::SetEffectNormal(engine::Object& go) {
  if (auto* controller = go.GetComponent<ParticleTimeController>()) controller->SetParticleSpeedAndScaled(false, 1);
}

// With isBind true only effects registered as bound are switched; with false the bound and the
// unbound ones both are.
void BattleObjMgr::SetUnitEffectUnscale(int uid, bool isBind) {
  auto table = m_unitEffectID.find(uid);
  if (table == m_unitEffectID.end()) return;
  for (const auto& [effectID, bound] : table->second) {
    if ((isBind && !bound) || !EffectOwnedBy(effectID, uid)) continue;
    // The lookup needs no end check, since EffectOwnedBy has just found this record.
    const EffectRecord& record = m_effects.find(effectID)->second;
    if (!record.placed) continue;  // still loading: switched when it arrives, if its unit is exempt then
    engine::Object* go = record.object.Get();
    if (go == nullptr || go->IsDestroying()) {
      // Destroyed with whatever held it: the others are still switched.
      engine::Log::Error("SetEffectUnscale error !!!!!!!!!!!!!!!");
      continue;
    }
    SetEffectUnscale(*go);
  }
}

// Has no bound filter, so it also resets effects that SetUnitEffectUnscale would have passed over.
// Effects still loading yield no object and are skipped.
void BattleObjMgr::SetUnitEffectNormal(int uid) {
  auto table = m_unitEffectID.find(uid);
  if (table == m_unitEffectID.end()) return;
  for (const auto& [effectID, bound] : table->second) {
    if (!EffectOwnedBy(effectID, uid)) continue;
    if (engine::Object* go = EffectObjectOf(effectID)) SetEffectNormal(*go);
  }
}

// ---- placing ----

void BattleObjMgr::PlayEffect(int effectID, int uids, const std::string& effectName, const std::string& effectPath,
                              int uidTag, const std::string& bindStr, bool isBind, bool isInheritRotation,
                              int offsetDir, float scale, bool isLookCamera, bool isHit) {
  // Read when the effect is requested and captured, while the game's time scale is read on
  // arrival. The exemption is that of uids, but the effect is placed on uidTag, which may be
  // another unit.
  const bool isUnscale = BattlePauseCtrl::Instance().CheckUnscale(m_battleId, uids);
  // The callback runs after this call may have returned, so the strings are captured by copy. The
  // render and bind point are looked up on arrival because the unit can lose them during the load.
  RequestEffect(effectID, effectName, effectPath, [=, this](engine::Object& go) {
    Transform* render = LiveUnitRender(uidTag);
    if (render == nullptr) return false;
    if (!go.ActiveSelf()) go.SetActive(true);
    Transform* point = BindOrRender(*this, uidTag, bindStr, *render);
    Transform& t = go.GetTransform();
    if (isBind) {
      AttachAt(t, *point);
    } else {
      t.SetPosition(point->Position());
      if (isInheritRotation) {
        t.SetRotation(point->Rotation());
      } else {
        t.SetLocalRotation(Quaternion::Identity());
      }
    }
    // Later steps override earlier ones: the random yaw replaces the identity or inherited
    // rotation, and the camera's rotation replaces both. For a bound effect the yaw is relative to
    // the bind point.
    if (offsetDir == kRandomYaw) t.SetLocalRotation(RandomYaw());
    // Taken once at placement. The effect does not follow later camera turns, and a bound one goes
    // on turning with its parent.
    if (isLookCamera && m_cameraRoot) t.SetRotation(m_cameraRoot->Rotation());
    t.SetLocalScale(Vector3::All(scale));
    StoreEffectObject(effectID, go);
    // Hit effects and those of exempt units play on while the game is frozen.
    if (GetEngine().GetTime().TimeScale() == 0 && (isUnscale || isHit)) SetEffectUnscale(go);
    return true;
  });
}

// Needs no unit render, so an object that arrives for a current request is always placed; uids
// only decides the exemption. Unlike PlayEffect, an exempt unit's effect is switched to real time
// even when the game is not frozen.
void BattleObjMgr::PlayEffectByPos(int effectID, int uids, const std::string& effectName, const std::string& effectPath,
                                   int offsetDir, float scale, bool isLookCamera, Vector3 pos) {
  const bool isUnscale = BattlePauseCtrl::Instance().CheckUnscale(m_battleId, uids);
  RequestEffect(effectID, effectName, effectPath, [=, this](engine::Object& go) {
    if (!go.ActiveSelf()) go.SetActive(true);
    Transform& t = go.GetTransform();
    t.SetPosition(pos);
    t.SetLocalRotation(offsetDir == kRandomYaw ? RandomYaw() : Quaternion::Identity());
    if (isLookCamera && m_cameraRoot) t.SetRotation(m_cameraRoot->Rotation());
    t.SetLocalScale(Vector3::All(scale));
    StoreEffectObject(effectID, go);
    if (isUnscale) SetEffectUnscale(go);
    return true;
  });
}

void BattleObjMgr::PlaySummonEffectOnPos(int effectID, int sid, int uids, const std::string& effectName,
                                         const std::string& effectPath, bool isBind, bool isInheritRotation,
                                         Vector3 pos, float scale) {
  RequestEffect(effectID, effectName, effectPath, [=, this](engine::Object& go) {
    if (!go.ActiveSelf()) go.SetActive(true);
    // The summon is looked up again on arrival, as it may have gone during the load. The effect
    // then falls back to pos with no rotation, even when isBind was asked for.
    auto known = m_summonTraDic.find(sid);
    Transform* carrier = known == m_summonTraDic.end() ? nullptr : known->second.Get();
    Transform& t = go.GetTransform();
    if (isBind && carrier != nullptr) {
      AttachAt(t, *carrier);
    } else {
      t.SetPosition(pos);
      if (isInheritRotation && carrier != nullptr) {
        t.SetRotation(carrier->Rotation());
      } else {
        t.SetLocalRotation(Quaternion::Identity());
      }
    }
    t.SetLocalScale(Vector3::All(scale));
    StoreEffectObject(effectID, go);
    if (BattlePauseCtrl::Instance().CheckUnscale(m_battleId, uids)) SetEffectUnscale(go);
    return true;
  });
}

// ---- the scripts' operations ----

void BattleObjMgr::UseSkillEffectBind(int effectID, int uids, const std::string& effectName,
                                      const std::string& effectPath, int uitTag, const std::string& bindStr,
                                      bool isBind, bool isInheritRotation, int offsetDir, float scale) {
  // An id this unit already lists is left playing, so repeating the call does not restart it.
  // PlayEffectOnUnit has no such check and replaces the effect.
  if (CheckUnitEffectIDContainsKey(uids, effectID)) return;
  PlayEffect(effectID, uids, effectName, effectPath, uitTag, bindStr, isBind, isInheritRotation, offsetDir, scale,
             false, false);
  // Has to follow PlayEffect: the request first forgets the old effect and its registration, then
  // creates the record in which the owner is stored.
  AddUnitEffectID(uids, effectID, isBind);
}

void BattleObjMgr::UseSkillEffectByPos(int effectID, int uids, const std::string& effectName,
                                       const std::string& effectPath, int /*uitTag*/, int offsetDir, float scale,
                                       float posX, float posY, float posZ) {
  if (CheckUnitEffectIDContainsKey(uids, effectID)) return;
  PlayEffectByPos(effectID, uids, effectName, effectPath, offsetDir, scale, false, {posX, posY, posZ});
  // Registered as unbound, so SetUnitEffectUnscale passes it over when asked for bound effects
  // only.
  AddUnitEffectID(uids, effectID, false);
}

void BattleObjMgr::PlayEffectOnUnit(int effectID, const std::string& effectName, const std::string& effectPath,
                                    float duration, int uitTag, const std::string& bindStr, bool isBind,
                                    bool isInheritRotation, float scale, int offsetDir, bool isHit, bool isLookCamera) {
  PlayEffect(effectID, uitTag, effectName, effectPath, uitTag, bindStr, isBind, isInheritRotation, offsetDir, scale,
             isLookCamera, isHit);
  AddUnitEffectID(uitTag, effectID, isBind);
  // Started last, because a timer may end the effect inside the call; registering after that would
  // leave an entry for an effect that is gone.
  if (duration != kNeverStops) StartEffectTimer(duration, effectID, uitTag);
}

void BattleObjMgr::UseLineEffect(int effectID, int uids, const std::string& effectName, const std::string& effectPath,
                                 const std::string& /*buffKey*/, const std::string& aBindStr, int tUids,
                                 const std::string& tBindStr) {
  // Registration happens in the callback, once both ends are known to exist. While the beam loads
  // it has no owner, so StopAllSkillEffect does not find it, but StopSkillEffect with its id does.
  RequestEffect(effectID, effectName, effectPath, [=, this](engine::Object& go) {
    Transform* sourceRender = LiveUnitRender(uids);
    Transform* targetRender = LiveUnitRender(tUids);
    if (sourceRender == nullptr || targetRender == nullptr) return false;
    Transform* source = BindOrRender(*this, uids, aBindStr, *sourceRender);
    Transform* target = BindOrRender(*this, tUids, tBindStr, *targetRender);
    Transform& t = go.GetTransform();
    AttachAt(t, *source);
    t.SetLocalScale(Vector3::One());
    StoreEffectObject(effectID, go);
    if (auto* line = go.GetComponent<ParticleLine>()) {
      line->StartLine(target);
      line->UpdateLine();  // drawn in place already in the frame it arrives
    }
    if (BattlePauseCtrl::Instance().CheckUnscale(m_battleId, uids)) SetEffectUnscale(go);
    AddUnitEffectID(uids, effectID, true);
    // Ids in this set are passed over by StopAllSkillEffect, so the beam outlasts the unit's
    // ordinary skill effects until it is stopped by id or cleared.
    m_unitBuffEffectID.insert(effectID);
    return true;
  });
}

void BattleObjMgr::UseBuffEffect(int effectID, int uids, const std::string& effectName, const std::string& effectPath,
                                 const std::string& /*buffKey*/, const std::string& bindStr, bool isBind, float scale,
                                 float layerAngle) {
  RequestEffect(effectID, effectName, effectPath, [=, this](engine::Object& go) {
    Transform* render = LiveUnitRender(uids);
    if (render == nullptr) return false;
    Transform* point = BindOrRender(*this, uids, bindStr, *render);
    Transform& t = go.GetTransform();
    if (isBind) {
      t.SetParent(point, true);
      t.SetLocalPosition(Vector3::Zero());
    } else {
      t.SetPosition(point->Position());
    }
    // Only a positive angle turns the effect: 90 gives a yaw of 90 degrees, while 0 or -30 gives
    // no rotation. When bound this is relative to the bind point; when unbound the point's
    // rotation is not taken over.
    t.SetLocalRotation(layerAngle > 0 ? Quaternion::Euler({0, layerAngle, 0}) : Quaternion::Identity());
    t.SetLocalScale(Vector3::All(scale));
    StoreEffectObject(effectID, go);
    if (BattlePauseCtrl::Instance().CheckUnscale(m_battleId, uids)) SetEffectUnscale(go);
    AddUnitEffectID(uids, effectID, isBind);
    m_unitBuffEffectID.insert(effectID);
    return true;
  });
}

void BattleObjMgr::PlayEffectOnSummon(int effectID, int sid, int uids, const std::string& effectName,
                                      const std::string& effectPath, float duration, bool isBind,
                                      bool isInheritRotation, float scale) {
  auto known = m_summonTraDic.find(sid);
  Transform* carrier = known == m_summonTraDic.end() ? nullptr : known->second.Get();
  // Leaves before any request is made, so an effect already playing under this id is untouched.
  if (carrier == nullptr) return;
  PlaySummonEffectOnPos(effectID, sid, uids, effectName, effectPath, isBind, isInheritRotation, carrier->Position(),
                        scale);
  AddUnitEffectID(uids, effectID, isBind);
  // Every summon effect is timed; -1 as any other t of 0 or less ends it on
  // the next frame.
  StartEffectTimer(duration, effectID, uids);
}

// Leaves the unit table and buff set alone. StopAllSkillEffect relies on that, since it calls this
// while walking the unit's table.
void BattleObjMgr::RemoveEffectGo(int effectID, bool isLine) {
  auto effect = m_effects.find(effectID);
  if (effect != m_effects.end()) ReleaseEffect(effect, isLine);
}

void BattleObjMgr::StopSkillEffect(int uids, int effectID, bool isLine) {
  auto effect = m_effects.find(effectID);
  // Read before the removal, which erases the record. The owner can differ from uids, in which
  // case both units' tables are cleaned.
  const std::optional<int> owner = effect == m_effects.end() ? std::nullopt : effect->second.owner;
  RemoveEffectGo(effectID, isLine);
  // The unit it was registered under forgets it too, so a later use of the
  // id elsewhere is never stopped through that unit.
  if (owner && *owner != uids) {
    auto registered = m_unitEffectID.find(*owner);
    if (registered != m_unitEffectID.end()) registered->second.erase(effectID);
  }
  auto table = m_unitEffectID.find(uids);
  if (table == m_unitEffectID.end()) return;
  table->second.erase(effectID);
  m_unitBuffEffectID.erase(effectID);
}

// Buff and beam ids stay listed and playing. With skill effect 3 and buff 7 on a unit, 3 is
// removed, 7 remains, and so does the unit's table.
void BattleObjMgr::StopAllSkillEffect(int uid) {
  auto table = m_unitEffectID.find(uid);
  if (table == m_unitEffectID.end()) return;
  std::map<int, bool>& effects = table->second;
  for (auto entry = effects.begin(); entry != effects.end();) {
    if (m_unitBuffEffectID.contains(entry->first)) {
      ++entry;
      continue;
    }
    // An id the unit still lists after its effect was removed may name
    // another unit's effect now: only the unit's own one is removed.
    if (EffectOwnedBy(entry->first, uid)) RemoveEffectGo(entry->first, false);
    // Erasing returns the next entry, which keeps the walk valid. ForgetEffect would not do above,
    // as it erases from this same table and would invalidate the iterator.
    entry = effects.erase(entry);
  }
  if (effects.empty()) m_unitEffectID.erase(table);
}

void BattleObjMgr::ClearAllEffect() {
  // Only the effects' own timers end here; other staged work of the
  // manager keeps running.
  while (!m_effects.empty()) ReleaseEffect(m_effects.begin(), false);
  m_unitEffectID.clear();
  m_unitBuffEffectID.clear();
}

// Releases effects attached under the holder as well as beams that end on it from elsewhere.
// Effects still loading have no object yet and are skipped.
void BattleObjMgr::ReleaseEffectsBelow(const Transform& holder) {
  std::vector<int> below;
  for (const auto& [effectID, record] : m_effects) {
    const engine::Object* go = record.object.Get();
    if (go == nullptr) continue;
    // A beam aimed at the holder would point into its pool next.
    const auto* line = go->GetComponent<ParticleLine>();
    const bool aimedAt = line != nullptr && line->Target && line->Target->IsChildOf(holder);
    if (aimedAt || go->GetTransform().IsChildOf(holder)) below.push_back(effectID);
  }
  // Done in a second pass because ForgetEffect erases from m_effects, which would invalidate the
  // iterator of the loop above.
  for (int effectID : below) ForgetEffect(effectID);
}
