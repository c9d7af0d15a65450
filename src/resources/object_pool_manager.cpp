/*
 * Keeps object pools in a map by name and hands out, takes back and destroys their objects through
 * that map. CreatePool registers a pool at once; once it has filled, a completion installs
 * callbacks through which the pool reports back, and those reports start or stop one timed
 * coroutine per pool and kind of check. Preloading collects pool names under a key, and a
 * per-frame monitor answers the key's callbacks once no name is left. Pools and user callbacks may
 * call back into the manager, so the destroying and finishing paths take entries out of the maps
 * before such calls.
 */
#include "resources/object_pool_manager.h"

#include "framework/app_const.h"
#include "framework/base.h"

#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/transform.h"

namespace Tarnwell {

// ---- creating and finding ---------------------------------------------------------------

engine::Transform& ObjectPoolManager::EnsurePoolRoot() {
  if (engine::Transform* root = m_PoolRootObject.Get(); root && !root->GetObject().IsDestroying()) return *root;
  engine::Object* rootObject = GetEngine().CreateObject(kPoolRootName, &GetTransform());
  engine::Transform& root = rootObject->GetTransform();
  root.SetLocalPosition(engine::Vector3::Zero());
  root.SetLocalScale(engine::Vector3::One());
  m_PoolRootObject = &root;
  return root;
}

// Does not create the root: the result is null until CreatePool has needed one.
engine::Transform* ObjectPoolManager::PoolRoot() const { return m_PoolRootObject.Get(); }

ObjectPoolManager::PoolPtr ObjectPoolManager::CreatePool(const std::string& poolName, const std::string& resPath,
                                                         float checkTime, bool isRestoreLayer, int initSize,
                                                         int maxSize, PoolCallback finishAc) {
  if (PoolPtr known = GetPool(poolName)) {
    known->SetPoolLimit(initSize, maxSize);
    return known;
  }
  engine::Transform& root = EnsurePoolRoot();
  // The template may finish loading after this manager is gone, so the completion holds a handle,
  // not a bare pointer, and then drops finishAc as well.
  const engine::Handle<ObjectPoolManager> self(this);
  auto completion = [self, checkTime, finishAc = std::move(finishAc)](GameObjectPool& pool) {
    if (!self) return;
    // The callbacks go in before the condition check, so that what the check reports already
    // reaches this manager; finishAc comes last and sees a pool fully wired up.
    self->InstallCallbacks(pool, checkTime);
    pool.CheckCallbackCondition();
    if (finishAc) finishAc(pool);
  };
  PoolPtr pool = GameObjectPool::Create(GetEngine(), poolName, resPath, initSize, maxSize, &root, isRestoreLayer,
                                        std::move(completion));
  m_GameObjectPools[poolName] = pool;
  return pool;
}

void ObjectPoolManager::InstallCallbacks(GameObjectPool& pool, float checkTime) {
  const engine::Handle<ObjectPoolManager> self(this);
  pool.SetPoolCallback(
      [self](bool isCheck, const std::string& name, float time) {
        if (self) self->OnInactiveEvent(isCheck, name, time);
      },
      [self](bool isCheck, const std::string& name, float time) {
        if (self) self->OnActiveEvent(isCheck, name, time);
      },
      [self](const std::string& name) {
        if (self) self->OnDestroyPoolEvent(name);
      },
      checkTime);
}

ObjectPoolManager::PoolPtr ObjectPoolManager::GetPool(const std::string& poolName) const {
  const auto found = m_GameObjectPools.find(poolName);
  return found == m_GameObjectPools.end() ? nullptr : found->second;
}

void ObjectPoolManager::CreatePoolAsync(const std::string& poolName, const std::string& resPath) {
  engine::Log::Warning("ObjectPoolManager.CreatePoolAsync creates nothing (pool " + poolName + ", " + resPath +
                       "); use CreatePool");
}

// ---- taking and giving back ---------------------------------------------------------------

engine::Object* ObjectPoolManager::GetObject(const std::string& poolName) {
  PoolPtr pool = GetPool(poolName);
  if (!pool) {
    engine::Log::Warning("Invalid pool name specified: " + poolName);
    return nullptr;
  }
  engine::Object* object = pool->NextAvailableObject();
  if (object == nullptr)
    engine::Log::Warning("No object available in pool. Consider setting fixedSize to false.: " + poolName);
  return object;
}

engine::Object* ObjectPoolManager::GetObject(const std::string& poolName, const std::string& resPath, int initSize,
                                             float checkTime, bool isRestoreLayer) {
  // For a known pool the size, interval and layer arguments are ignored, unlike in CreatePool,
  // which would set its limits. A pool created here still loads over frames, so this first call
  // can end in null and a warning.
  if (!GetPool(poolName) && !resPath.empty()) {
    CreatePool(poolName, resPath, checkTime, isRestoreLayer, initSize, kDefaultMaxSize);
  }
  return GetObject(poolName);
}

void ObjectPoolManager::GetObjectAsync(ObjectCallback action, const std::string& poolName, const std::string& resPath,
                                       int initSize, float checkTime, bool isRestoreLayer) {
  if (!action) action = [](engine::Object*) {};
  PoolPtr pool = GetPool(poolName);
  if (!pool && !resPath.empty())
    pool = CreatePool(poolName, resPath, checkTime, isRestoreLayer, initSize, kDefaultMaxSize);
  if (!pool) {
    engine::Log::Error("pool == null, poolName = " + poolName);
    action(nullptr);
    return;
  }
  if (pool->PoolIsReady()) {
    action(pool->NextAvailableObject());
    return;
  }
  // The pool will store this closure; a shared pointer in it would make the pool own itself and
  // keep it alive.
  std::weak_ptr<GameObjectPool> weak = pool;
  auto take = [weak, action] {
    PoolPtr ready = weak.lock();
    action(ready && !ready->IsDestroyed() ? ready->NextAvailableObject() : nullptr);
  };
  // When the pool does not accept the action, it runs here and now, so the caller gets an answer
  // either way.
  if (!pool->AddAssetCompletedAction(take)) take();
}

bool ObjectPoolManager::Release(const std::string& poolName, const engine::Handle<engine::Object>& go,
                                bool isNormalize) {
  PoolPtr pool = GetPool(poolName);
  if (!pool) {
    engine::Log::Warning("No pool available with name: " + poolName);
    return false;
  }
  pool->ReturnObjectToPool(poolName, go, isNormalize);
  return true;
}

void ObjectPoolManager::ReturnAllActiveGO(const std::string& poolName) {
  if (PoolPtr pool = GetPool(poolName)) pool->ReturnAllActiveGO(poolName);
}

// ---- destroying -----------------------------------------------------------------------------

bool ObjectPoolManager::DestroyObject(const std::string& poolName) {
  const auto found = m_GameObjectPools.find(poolName);
  if (found == m_GameObjectPools.end()) return false;
  // Out of the map first: what the pool's waiting callers do next may
  // already create a new pool under the name.
  PoolPtr pool = std::move(found->second);
  m_GameObjectPools.erase(found);
  // The old pool's checks go before its destruction; afterwards the same name could already belong
  // to a new pool whose checks would be lost.
  ForgetChecks(poolName);
  pool->DestroyObject(poolName);
  return true;
}

void ObjectPoolManager::DestroyAllObject() {
  StopAllTasks();
  m_PoolInactiveCheck.clear();
  m_PoolActiveCheck.clear();
  // A moved-from map has no guaranteed content, hence the clear. Pools that callbacks create
  // during the loop land in the empty member map, so they neither disturb the loop nor get
  // destroyed by it.
  auto pools = std::move(m_GameObjectPools);
  m_GameObjectPools.clear();
  for (auto& [name, pool] : pools) pool->DestroyObject(name);
  // The keys still waiting lost their pools: the monitor tells them so.
  if (!m_CreatingPoolNames.empty() && !m_PreloadCheckCO.Running()) m_PreloadCheckCO = StartTask(RunPreloadMonitor());
}

void ObjectPoolManager::FuzzyDestroyPools(const std::string& key) {
  // Names are copied first because DestroyObject erases from the map being walked, key included.
  // An empty key matches every pool.
  std::vector<std::string> names;
  for (const auto& [name, pool] : m_GameObjectPools) {
    if (name.find(key) != std::string::npos) names.push_back(name);
  }
  for (const std::string& name : names) DestroyObject(name);
}

void ObjectPoolManager::OnDestroy() {
  // The host goes away: nobody is left to hear about pools or preloads.
  m_PreloadFinishFuncs.clear();
  m_CreatingPoolNames.clear();
  m_PoolInactiveCheck.clear();
  m_PoolActiveCheck.clear();
  auto pools = std::move(m_GameObjectPools);
  m_GameObjectPools.clear();
  for (auto& [name, pool] : pools) {
    pool->DropReadyActions();
    pool->DestroyObject(name);
  }
}

// ---- sizes ------------------------------------------------------------------------------------

void ObjectPoolManager::UpdateObjectPoolSize() {
  std::vector<std::string> empty;
  for (const auto& [name, pool] : m_GameObjectPools) {
    pool->UpdatePoolSize(name);
    if (pool->GetPoolCurAllSize() == 0) empty.push_back(name);
  }
  for (const std::string& name : empty) DestroyObject(name);
}

void ObjectPoolManager::SetPoolLimit(const std::string& poolName, int count, int maxCount) {
  if (PoolPtr pool = GetPool(poolName)) pool->SetPoolLimit(count, maxCount);
}

int ObjectPoolManager::GetPoolSize(const std::string& poolName) const {
  const PoolPtr pool = GetPool(poolName);
  return pool ? pool->GetPoolInitSize() : 0;
}

int ObjectPoolManager::GetPoolCurSize(const std::string& poolName) const {
  const PoolPtr pool = GetPool(poolName);
  return pool ? pool->GetPoolAvailableSize() : 0;
}

int ObjectPoolManager::GetPoolMaxSize(const std::string& poolName) const {
  const PoolPtr pool = GetPool(poolName);
  return pool ? pool->GetPoolMaxSize() : 0;
}

// ---- timed checks -------------------------------------------------------------------------------

void ObjectPoolManager::OnInactiveEvent(bool isCheck, const std::string& poolName, float checkTime) {
  OnConditionEvent(CheckKind::Inactive, isCheck, poolName, checkTime);
}

void ObjectPoolManager::OnActiveEvent(bool isCheck, const std::string& poolName, float checkTime) {
  OnConditionEvent(CheckKind::Active, isCheck, poolName, checkTime);
}

void ObjectPoolManager::OnDestroyPoolEvent(const std::string& poolName) { DestroyObject(poolName); }

// A start request while a check is running changes nothing, not even the interval: with one
// running at 5 seconds, a request for 10 is ignored until that check ends or is stopped. A stop
// request without a record does nothing.
void ObjectPoolManager::OnConditionEvent(CheckKind kind, bool isCheck, const std::string& poolName, float checkTime) {
  CheckMap& checks = ChecksOf(kind);
  const auto found = checks.find(poolName);
  // A record whose task has ended counts as none.
  const bool pending = found != checks.end() && found->second.task.Running();
  if (isCheck && !pending) {
    const std::uint64_t id = nextCheckId_++;
    engine::TaskHandle task = StartTask(RunCheck(kind, poolName, checkTime, id));
    // A task that has already ended gets no record, since its own clean-up, which looks for one,
    // has already run.
    if (task.Running()) checks[poolName] = CheckRecord{task, id};
  } else if (!isCheck && found != checks.end()) {
    found->second.task.Stop();
    checks.erase(found);
  }
}

// The name is passed by value because the coroutine outlives the caller's string. The wait comes
// first, so with a delay of 5 the steps fall about 5, 10 and 15 seconds after the start, until one
// returns false or the pool is gone.
engine::Task ObjectPoolManager::RunCheck(CheckKind kind, std::string poolName, float delay, std::uint64_t id) {
  for (bool again = true; again;) {
    co_await engine::WaitSeconds(delay);
    const PoolPtr pool = GetPool(poolName);  // held: the step may destroy the pool
    again = pool && (kind == CheckKind::Inactive ? pool->OnCheckInactiveGO(delay) : pool->OnCheckActiveGO(delay));
  }
  CheckMap& checks = ChecksOf(kind);
  // Only the own record is removed: if check 7 ends after a stop and a new start have stored check
  // 8 under this name, the ids differ and record 8 stays.
  if (const auto record = checks.find(poolName); record != checks.end() && record->second.id == id) {
    checks.erase(record);
  }
}

void ObjectPoolManager::ForgetChecks(const std::string& poolName) {
  for (CheckMap* checks : {&m_PoolInactiveCheck, &m_PoolActiveCheck}) {
    if (const auto found = checks->find(poolName); found != checks->end()) {
      found->second.task.Stop();
      checks->erase(found);
    }
  }
}

bool ObjectPoolManager::HasInactiveCheck(const std::string& poolName) const {
  const auto found = m_PoolInactiveCheck.find(poolName);
  return found != m_PoolInactiveCheck.end() && found->second.task.Running();
}

bool ObjectPoolManager::HasActiveCheck(const std::string& poolName) const {
  const auto found = m_PoolActiveCheck.find(poolName);
  return found != m_PoolActiveCheck.end() && found->second.task.Running();
}

// ---- preloading -----------------------------------------------------------------------------------

void ObjectPoolManager::PreloadPool(const std::string& preloadKey,
                                    const std::optional<std::vector<PreloadPoolRecord>>& preloadTable,
                                    FinishCallback finishFunc) {
  if (!preloadTable || preloadKey.empty()) {
    if (finishFunc) finishFunc(false);
    return;
  }
  m_PreloadCheckCO.Stop();
  if (finishFunc) m_PreloadFinishFuncs[preloadKey].push_back(std::move(finishFunc));
  // A repeated key continues the existing entry, so names and a failure from earlier calls still
  // count. References into a std::map survive the insertion of other keys.
  PendingKey& pending = m_CreatingPoolNames[preloadKey];
  for (const PreloadPoolRecord& record : *preloadTable) AddPreloadPool(preloadKey, pending, record);
  if (pending.names.empty()) {
    // The flag is read first because the erase ends the life of `pending`; the entry goes before
    // the callbacks so that they may preload the same key again. A new key with an empty table
    // gets true right away.
    const bool ready = !pending.failed;
    m_CreatingPoolNames.erase(preloadKey);
    FinishKey(preloadKey, ready);
  }
  if (!m_CreatingPoolNames.empty() && !m_PreloadCheckCO.Running()) m_PreloadCheckCO = StartTask(RunPreloadMonitor());
}

void ObjectPoolManager::AddPreloadPool(const std::string& preloadKey, PendingKey& pending,
                                       const PreloadPoolRecord& record) {
  if (record.poolName.empty()) {
    engine::Log::Warning("ObjectPoolManager.PreloadPool " + preloadKey + ": a record without poolName is skipped");
    return;
  }
  const auto listed = [&] {
    return std::find(pending.names.begin(), pending.names.end(), record.poolName) != pending.names.end();
  };
  if (PoolPtr existing = GetPool(record.poolName)) {
    // A pool that is still loading is waited for like a new one.
    if (existing->PoolLoadFailed()) {
      pending.failed = true;
    } else if (!existing->PoolIsReady() && !listed()) {
      pending.names.push_back(record.poolName);
    }
    return;
  }
  // Listed before CreatePool, so that the completion finds the name to remove whenever it runs.
  if (!listed()) pending.names.push_back(record.poolName);
  const engine::Handle<ObjectPoolManager> self(this);
  auto filled = [self, preloadKey, name = record.poolName](GameObjectPool&) {
    if (!self) return;
    // The key may have been answered and erased by now, so it is looked up again; the closure
    // removes only the name and leaves the callbacks to the monitor.
    const auto key = self->m_CreatingPoolNames.find(preloadKey);
    if (key != self->m_CreatingPoolNames.end()) std::erase(key->second.names, name);
  };
  // Only exactly 0 means the default: 0 becomes kDefaultCheckTime, 2.5 stays 2.5. The two sizes
  // are passed on as they are, 0 included.
  const float checkTime = record.checkTime == 0 ? kDefaultCheckTime : record.checkTime;
  CreatePool(record.poolName, record.poolPath, checkTime, record.isRestoreLayer, record.initSize, record.maxSize,
             std::move(filled));
}

void ObjectPoolManager::FinishKey(const std::string& preloadKey, bool ready) {
  const auto found = m_PreloadFinishFuncs.find(preloadKey);
  if (found == m_PreloadFinishFuncs.end()) return;
  // Taken out before the calls, so a callback that preloads the same key adds to a fresh list and
  // is not called in this round.
  std::vector<FinishCallback> funcs = std::move(found->second);
  m_PreloadFinishFuncs.erase(found);
  for (FinishCallback& func : funcs) {
    if (func) func(ready);
  }
}

void ObjectPoolManager::Settle(PendingKey& pending) const {
  // True removes the name. Of three names, one ready, one loading and one without a pool, only the
  // loading one stays and the key is marked failed; the mark is not taken back, but the answer
  // waits for the rest.
  std::erase_if(pending.names, [&](const std::string& name) {
    const PoolPtr pool = GetPool(name);
    if (!pool || pool->PoolLoadFailed()) {
      pending.failed = true;
      return true;
    }
    return pool->PoolIsReady();
  });
}

bool ObjectPoolManager::PreloadStep() {
  for (auto& [key, pending] : m_CreatingPoolNames) Settle(pending);
  for (auto key = m_CreatingPoolNames.begin(); key != m_CreatingPoolNames.end(); ++key) {
    if (!key->second.names.empty()) continue;
    // Copied because the erase destroys the key string.
    const std::string name = key->first;
    const bool ready = !key->second.failed;
    m_CreatingPoolNames.erase(key);
    FinishKey(name, ready);  // may start a preload of its own: touch nothing after it
    break;
  }
  return !m_CreatingPoolNames.empty();
}

// The first step runs before any wait. As a step answers one key, two keys that become ready
// together are answered a frame apart.
engine::Task ObjectPoolManager::RunPreloadMonitor() {
  while (PreloadStep()) co_await engine::NextFrame();
}

bool ObjectPoolManager::PreloadPending(const std::string& preloadKey) const {
  return m_CreatingPoolNames.contains(preloadKey);
}

}  // namespace Tarnwell

namespace Tarnwell {

// The framework's Base cannot see this class, so its getter lives here.
ObjectPoolManager* Base::GetObjPoolManager() { return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool); }

}  // namespace Tarnwell
