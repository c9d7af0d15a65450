// BattleObjMgr: unit roots, unit renders from named object pools, bind
// points and the animators of renders.

#include <algorithm>
#include <string>

#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "framework/app_const.h"
#include "framework/facade.h"
#include "resources/object_pool_manager.h"

using engine::Animator;
using engine::AnimatorUpdateMode;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

// The pool settings a unit render asks for: no resident instances, the
// default check interval, layers left as the render sets them.
constexpr int kRenderPoolInitSize = 0;
constexpr float kRenderPoolCheckTime = 10;

// A facing replaces the whole world rotation by a yaw.
Quaternion Yaw(float deg) { return Quaternion::Euler({0, deg, 0}); }

// A negative value would also count as unscaled, so callers that use one to leave the mode alone
// test for >= 0 first.
AnimatorUpdateMode ModeFor(int unscaled) {
  return unscaled != 0 ? AnimatorUpdateMode::UnscaledTime : AnimatorUpdateMode::Normal;
}

void Place(Transform& root, float x, float y, float z, float deg) {
  root.SetPosition({x, y, z});
  root.SetRotation(Yaw(deg));
}

}  // namespace

void BattleObjMgr::SetTransformPro(Transform* go, Vector3 pos, Vector3 scale) {
  if (go == nullptr) return;
  go->SetPosition(pos);
  go->SetLocalScale(scale);
}

// ---- unit roots ----

Transform* BattleObjMgr::LiveUnitRoot(int uid) const {
  // An entry whose object was destroyed elsewhere reads as null, the same as an unknown uid. The
  // setters below therefore ignore units without a live root.
  const auto found = m_unitTraDic.find(uid);
  return found == m_unitTraDic.end() ? nullptr : found->second.Get();
}

Transform* BattleObjMgr::GetUnitTra(int uid) const { return LiveUnitRoot(uid); }

Transform* BattleObjMgr::CreateAndGetUnitGO(int uid, int camp, float initPosx, float initPosY, float initPosZ,
                                            float initDeg, float initScale, int initLayer) {
  Transform* root = CreateAndGetUnitGONormalize(uid, camp);
  Place(*root, initPosx, initPosY, initPosZ, initDeg);
  root->SetLocalScale(Vector3::All(initScale));
  root->GetObject().SetLayer(initLayer);
  return root;
}

// Resets an existing root as well: a live uid is sent back to the origin with yaw 0 and scale 1.
Transform* BattleObjMgr::CreateAndGetUnitGONormalize(int uid, int /*camp*/) {
  Transform* root = LiveUnitRoot(uid);
  if (root == nullptr) {
    // A root destroyed from outside counts as missing: a fresh one replaces it.
    root = &GetEngine().CreateObject(std::to_string(uid))->GetTransform();
    m_unitTraDic[uid] = root;
  }
  if (Transform* parent = m_unitRoot.Get()) root->SetParent(parent, true);
  // World position and yaw are written after the parent is set, so they hold whatever m_unitRoot's
  // own transform is; the scale is local and does combine with the parent's.
  Place(*root, 0, 0, 0, 0);
  root->SetLocalScale(Vector3::One());
  return root;
}

void BattleObjMgr::SetUnitPosAndDeg(int uid, int /*camp*/, float posx, float posy, float posz, float deg) {
  if (Transform* root = LiveUnitRoot(uid)) Place(*root, posx, posy, posz, deg);
}

void BattleObjMgr::SetUnitPos(int uid, int /*camp*/, float posx, float posy, float posz) {
  if (Transform* root = LiveUnitRoot(uid)) root->SetPosition({posx, posy, posz});
}

void BattleObjMgr::SetUnitDeg(int uid, int /*camp*/, float deg) {
  if (Transform* root = LiveUnitRoot(uid)) root->SetRotation(Yaw(deg));
}

void BattleObjMgr::SetPos(int uid, int camp, int /*type*/, float posx, float posy, float posz) {
  SetUnitPos(uid, camp, posx, posy, posz);
}

void BattleObjMgr::SetPosRotation(int uid, int camp, int /*type*/, float posx, float posy, float posz, float deg,
                                  float /*rt*/) {
  SetUnitPosAndDeg(uid, camp, posx, posy, posz, deg);
}

void BattleObjMgr::SetGOPosAndScale(int id, float posx, float posy, float posz, float scale) {
  SetTransformPro(LiveUnitRoot(id), {posx, posy, posz}, Vector3::All(scale));
}

void BattleObjMgr::SetGOScale(int id, float scale) {
  if (Transform* root = LiveUnitRoot(id)) root->SetLocalScale(Vector3::All(scale));
}

void BattleObjMgr::DestroyUnit(int uid, int camp) {
  const auto found = m_unitTraDic.find(uid);
  if (found == m_unitTraDic.end()) return;
  // The render belongs to its pool: destroying it with the root would cost
  // the pool an instance and leave the render tables naming a dead object.
  DestroyUnitRender(uid, camp);
  if (Transform* root = found->second.Get()) root->GetObject().Destroy();
  m_unitTraDic.erase(found);
}

// ---- unit renders ----

Tarnwell::ObjectPoolManager* BattleObjMgr::PoolManager() {
  // The handle empties when the manager is destroyed, so it is looked up again then, and also
  // after a failed lookup. Callers must allow for null.
  if (!m_objectPoolManager) {
    m_objectPoolManager =
        dynamic_cast<Tarnwell::ObjectPoolManager*>(Facade::FindManager(Tarnwell::ManagerName::ObjectPool));
  }
  return m_objectPoolManager.Get();
}

// initDeg is not used: PlaceUnitRender gives the render an identity local rotation, so it faces
// the way its parent does. The position is a world position, unlike in the normalised form.
void BattleObjMgr::CreateUnitRender(int uid, int /*camp*/, const std::string& resName, const std::string& resPath,
                                    float initPosx, float initPosY, float initPosZ, float /*initDeg*/, float initScale,
                                    int initLayer) {
  RequestUnitRender(uid, resName, resPath, {{initPosx, initPosY, initPosZ}, initScale, initLayer, false});
}

void BattleObjMgr::CreateUnitRenderNormalize(int uid, int /*camp*/, const std::string& resName,
                                             const std::string& resPath, float scale) {
  // PlaceUnitRender reads neither the position nor the layer when normalized is set.
  RequestUnitRender(uid, resName, resPath, {{}, scale, 0, true});
}

// Several requests for one uid may be pending together, each with its own token; the first object
// to arrive becomes the render.
void BattleObjMgr::RequestUnitRender(int uid, const std::string& resName, const std::string& resPath,
                                     const RenderPlacement& placement) {
  // The iterator is dead after ForgetUnitRender, which erases the whole record with its pending
  // tokens; the record is made afresh further down.
  auto known = m_unitRenders.find(uid);
  if (known != m_unitRenders.end() && known->second.present) {
    if (known->second.object) return;  // a present render is never replaced
    // Its object was destroyed elsewhere (its pool went): that is no render.
    ForgetUnitRender(uid);
  }
  Tarnwell::ObjectPoolManager* pools = PoolManager();
  if (pools == nullptr) {
    engine::Log::Warning("===-BattleObjMgr: no ObjectPoolManager for the render of unit " + std::to_string(uid));
    return;
  }
  const std::uint64_t token = m_nextRenderToken++;
  // Recorded before asking: a ready pool delivers inside the call.
  m_unitRenders[uid].pending.push_back(token);
  engine::Handle<BattleObjMgr> self(this);
  // The pool manager is held by handle too: the callback can then return the object when this
  // manager is gone, and do nothing when both are.
  engine::Handle<Tarnwell::ObjectPoolManager> poolsHandle(pools);
  pools->GetObjectAsync(
      [self, poolsHandle, uid, token, resName, placement](engine::Object* go) {
        BattleObjMgr* mgr = self.Get();
        if (mgr != nullptr && !mgr->IsDestroying()) {
          mgr->OnUnitRenderArrived(uid, token, resName, go, placement);
        } else if (go != nullptr && poolsHandle) {
          poolsHandle->Release(resName, go);  // the battle is gone; the pool keeps its object
        }
      },
      resName, resPath, kRenderPoolInitSize, kRenderPoolCheckTime, false);
}

void BattleObjMgr::OnUnitRenderArrived(int uid, std::uint64_t token, const std::string& poolName, engine::Object* go,
                                       const RenderPlacement& placement) {
  // The token is taken off the list even when go is null. Example: tokens 8 and 9 are pending for
  // a uid and 9 arrives first. It becomes the render; 8 is still wanted on arrival but finds
  // present set, and its object goes back to its pool.
  auto record = m_unitRenders.find(uid);
  bool wanted = false;
  if (record != m_unitRenders.end()) {
    std::vector<std::uint64_t>& pending = record->second.pending;
    const auto mine = std::find(pending.begin(), pending.end(), token);
    wanted = mine != pending.end();
    if (wanted) pending.erase(mine);
  }
  if (go == nullptr) return;  // the pool could not make one; the request stays recorded
  // Withdrawn (the render or the unit was destroyed, perhaps recreated under
  // the same uid), or another request's object came first: back to the pool
  // this object came from.
  if (!wanted || record->second.present) {
    if (Tarnwell::ObjectPoolManager* pools = PoolManager()) pools->Release(poolName, go);
    return;
  }
  // This flag stays true even if the object is later destroyed; the empty handle beside it is what
  // tells RequestUnitRender that a new render may be made.
  record->second.present = true;
  record->second.poolName = poolName;
  record->second.object = go;
  PlaceUnitRender(uid, *go, placement);
}

// Hangs the render under the unit's root, or under m_unitRoot while the unit has none. A
// normalised render prefers the root's RenderRoot child, if there is one.
void BattleObjMgr::PlaceUnitRender(int uid, engine::Object& go, const RenderPlacement& placement) {
  if (!go.ActiveSelf()) go.SetActive(true);
  Transform& render = go.GetTransform();
  Transform* root = LiveUnitRoot(uid);
  Transform* parent = root != nullptr ? root : m_unitRoot.Get();
  if (placement.normalized && root != nullptr) {
    if (Transform* renderRoot = root->Find("RenderRoot")) parent = renderRoot;
  }
  // With no root at all the render leaves the pool's folder for the scene top.
  render.SetParent(parent, true);
  // Must follow SetParent: the local values written from here on are relative to the new parent,
  // so that the render turns and scales with the unit.
  if (placement.normalized) {
    render.SetLocalPosition({});
  } else {
    render.SetPosition(placement.position);
  }
  render.SetLocalRotation(Quaternion::Identity());
  render.SetLocalScale(Vector3::All(placement.scale));
  if (!placement.normalized) go.SetLayer(placement.layer);
  // Stored even when the render has no Animator; GetUnitAnimator then returns null and the
  // animation calls do nothing.
  m_unitRenderAniDic[uid] = go.GetComponent<Animator>();
}

// These caches hold parts of the render object. Left in place, they would hand out bind points and
// animators of an object that is back in its pool or in use by another unit.
void BattleObjMgr::ForgetUnitRender(int uid) {
  m_unitRenderAniDic.erase(uid);
  m_unitSubRenderAniDic.erase(uid);
  m_unitRenderBindTraDic.erase(uid);
  m_unitRenders.erase(uid);
}

void BattleObjMgr::DestroyUnitRender(int uid, int /*camp*/) {
  DetachHpBar(uid);
  const auto record = m_unitRenders.find(uid);
  if (record != m_unitRenders.end() && record->second.present && record->second.object) {
    // Effects attached to the render belong to their own pools.
    ReleaseEffectsBelow(record->second.object->GetTransform());
    if (Tarnwell::ObjectPoolManager* pools = PoolManager()) {
      pools->Release(record->second.poolName, record->second.object);
    }
  }
  // Pending tokens go with the record: their objects return when they arrive.
  ForgetUnitRender(uid);
}

Transform* BattleObjMgr::GetUnitRenderTra(int uid) const {
  const auto record = m_unitRenders.find(uid);
  if (record == m_unitRenders.end() || !record->second.present) return nullptr;
  engine::Object* object = record->second.object.Get();
  return object == nullptr ? nullptr : &object->GetTransform();
}

Transform* BattleObjMgr::GetUnitRenderBind(int uid, const std::string& bindStr) {
  return GetUnitBind(uid, bindStr, GetUnitRenderTra(uid));
}

// A failed search is cached like a hit, so a child added to the render later under that name stays
// unseen until ForgetUnitRender drops the cache. Once a name is cached, unitTra is no longer
// looked at.
Transform* BattleObjMgr::GetUnitBind(int uid, const std::string& bindStr, Transform* unitTra) {
  std::map<std::string, engine::Handle<Transform>>& cache = m_unitRenderBindTraDic[uid];
  const auto cached = cache.find(bindStr);
  if (cached != cache.end()) return cached->second.Get();
  if (unitTra == nullptr) return nullptr;  // nothing to search yet: cache nothing
  Transform* found = unitTra->Find(bindStr);
  cache.emplace(bindStr, found);
  return found;
}

// ---- animation ----

Animator* BattleObjMgr::GetUnitAnimator(int uid) const {
  const auto found = m_unitRenderAniDic.find(uid);
  return found == m_unitRenderAniDic.end() ? nullptr : found->second.Get();
}

Animator* BattleObjMgr::GetUnitSubAnimator(int uid, const std::string& subRootName) const {
  const auto table = m_unitSubRenderAniDic.find(uid);
  if (table == m_unitSubRenderAniDic.end()) return nullptr;
  const auto found = table->second.find(subRootName);
  return found == table->second.end() ? nullptr : found->second.Get();
}

// Registers a sub-animator under the name of its bind point. False means that the name is already
// registered or that no Animator was found there.
bool BattleObjMgr::CreateUnitSubAnimator(int uid, const std::string& subRootName) {
  // Makes the uid's table even if the rest fails, and that entry is what lets SelectAnimator try
  // again by name later.
  std::map<std::string, engine::Handle<Animator>>& table = m_unitSubRenderAniDic[uid];
  if (table.count(subRootName) != 0) return false;
  Transform* subRoot = GetUnitRenderBind(uid, subRootName);
  Animator* animator = subRoot == nullptr ? nullptr : subRoot->GetObject().GetComponent<Animator>();
  if (animator == nullptr) return false;
  table.emplace(subRootName, animator);
  return true;
}

// Without a name the render's own animator is meant. With one, the sub-animator is returned, and
// created on first use; a name that leads nowhere gives null and does not fall back to the main
// animator.
Animator* BattleObjMgr::SelectAnimator(int uid, const std::optional<std::string>& subRootName) {
  if (!subRootName) return GetUnitAnimator(uid);
  // Only a uid the scripts gave sub-animators to has any.
  if (m_unitSubRenderAniDic.count(uid) == 0) return nullptr;
  if (Animator* known = GetUnitSubAnimator(uid, *subRootName)) return known;
  CreateUnitSubAnimator(uid, *subRootName);
  return GetUnitSubAnimator(uid, *subRootName);
}

void BattleObjMgr::PlayAniUnitRender(int uid, int /*camp*/, const std::string& aniName, int iUnScale, int layer,
                                     const std::optional<std::string>& subRootName) {
  Animator* animator = SelectAnimator(uid, subRootName);
  if (animator == nullptr) return;
  if (iUnScale >= 0) animator->SetUpdateMode(ModeFor(iUnScale));
  animator->Play(aniName, layer, 0);
}

// Unlike PlayAniUnitRender it writes the update mode whenever an animator is found; an empty
// aniName changes the mode and starts nothing.
void BattleObjMgr::PlayAniAction(int uid, int /*camp*/, const std::string& aniName, int iUnScale, int layer,
                                 const std::optional<std::string>& subRootName) {
  Animator* animator = SelectAnimator(uid, subRootName);
  if (animator == nullptr) return;
  animator->SetUpdateMode(ModeFor(iUnScale));
  if (!aniName.empty()) animator->Play(aniName, layer, 0);
}

void BattleObjMgr::SetAniStatusUnitRender(int uid, int /*camp*/, int status, int iUnScale,
                                          const std::optional<std::string>& subRootName) {
  Animator* animator = SelectAnimator(uid, subRootName);
  if (animator == nullptr) return;
  if (iUnScale >= 0) animator->SetUpdateMode(ModeFor(iUnScale));
  animator->SetInteger("state", status);
}

void BattleObjMgr::SetAniParameterStatusUR(int uid, int /*camp*/, const std::string& statusName, float status,
                                           const std::optional<std::string>& subRootName) {
  if (Animator* animator = SelectAnimator(uid, subRootName)) animator->SetFloat(statusName, status);
}

// Negative numbers and an empty name mean no change, while 0 is a real value. Example: aniSpeed
// -1, iUnScale 0, status 3 and an empty name leave the speed, switch to Normal, set state to 3 and
// play nothing.
void BattleObjMgr::ApplyCombined(Animator& animator, const std::string& aniName, int iUnScale, int layer, int status,
                                 float aniSpeed) {
  if (aniSpeed >= 0) animator.SetSpeed(aniSpeed);
  if (iUnScale >= 0) animator.SetUpdateMode(ModeFor(iUnScale));
  if (status >= 0) animator.SetInteger("state", status);
  if (!aniName.empty()) animator.Play(aniName, layer, 0);
}

void BattleObjMgr::SetURAniPropertAll(int uid, int /*camp*/, const std::string& aniName, int iUnScale, int layer,
                                      int status, float aniSpeed) {
  if (Animator* animator = GetUnitAnimator(uid)) ApplyCombined(*animator, aniName, iUnScale, layer, status, aniSpeed);
}

// Reaches only sub-animators registered so far and creates none, unlike SelectAnimator; the
// render's main animator is left out.
void BattleObjMgr::SetURSubAniPropertAll(int uid, int /*camp*/, const std::string& aniName, int iUnScale, int layer,
                                         int status, float aniSpeed) {
  const auto table = m_unitSubRenderAniDic.find(uid);
  if (table == m_unitSubRenderAniDic.end()) return;
  for (const auto& [name, handle] : table->second) {
    if (Animator* animator = handle.Get()) ApplyCombined(*animator, aniName, iUnScale, layer, status, aniSpeed);
  }
}

// Switches off the main animator only; sub-animators are not touched.
void BattleObjMgr::PauseAniAction(int uid, int /*camp*/) {
  if (Animator* animator = GetUnitAnimator(uid)) animator->SetEnabled(false);
}

// Only mode 2 sets the unit's unscaled flag in BattlePauseCtrl, while 1 and 2 both put the
// animator in unscaled time. The flag is written even if the unit has no animator yet.
void BattleObjMgr::SetUnitUpdateModel(int uid, int updateMode) {
  BattlePauseCtrl::Instance().SetUnitUnscale(m_battleId, uid, updateMode == 2);
  Animator* animator = GetUnitAnimator(uid);
  if (animator == nullptr) return;
  // An animator in unscaled time no longer sees the engine's time scale, so
  // it takes the battle's at this moment as its speed.
  animator->SetUpdateMode(ModeFor(updateMode));
  // Example with m_timeScale at 1.5: modes 1 and 2 give speed 1.5, and mode 0 goes back to 1,
  // because the engine's scale applies again.
  animator->SetSpeed(updateMode != 0 ? m_timeScale : 1.0f);
}
