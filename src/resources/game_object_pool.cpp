/*
 * Moves instances of one template between a stack of idle objects and a list of handed-out ones.
 * Creation starts the template load, and its completion fills the stack, then runs the finish
 * action and the actions that waited for the fill. Taking and returning end by reporting the
 * pool's condition through callbacks, and the timed checks trim or purge one entry per call.
 * Destruction empties both lists, drops the callbacks and sets a flag that stops a late fill and
 * the making of further instances. Operations that take a pool name leave the objects alone when
 * it is not this pool's.
 */
#include "resources/game_object_pool.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "assets/asset.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "resources/resource_mgr_ex.h"

namespace Tarnwell {

namespace {

// Alive and not already on its way out at the end of this frame.
bool Exists(const engine::Handle<engine::Object>& object) { return object && !object->IsDestroying(); }

// Skips null handles and objects already being destroyed, so callers can pass stale entries and no
// object is told to go twice.
void DestroyIfExists(const engine::Handle<engine::Object>& object) {
  if (Exists(object)) object->Destroy();
}

// The object and every descendant, depth first, the object before its children.
void SetLayerRecursively(engine::Object& object, int layer) {
  object.SetLayer(layer);
  for (engine::Transform* child : object.GetTransform().Children()) SetLayerRecursively(child->GetObject(), layer);
}

float CheckTimeOrDefault(float checkTime) {
  // The comparison alone turns away zero, negatives and NaN; isfinite also turns away positive
  // infinity, an interval that would never elapse. So 0.5 stays 0.5, while 0 or infinity becomes
  // 10.
  return std::isfinite(checkTime) && checkTime > 0 ? checkTime : GameObjectPool::kDefaultCheckTime;
}

}  // namespace

std::shared_ptr<GameObjectPool> GameObjectPool::Create(engine::Engine& engine, std::string poolName,
                                                       const std::string& resPath, int initCount, int maxSize,
                                                       engine::Transform* poolRoot, bool isRestoreLayer,
                                                       PoolAction finishAction) {
  // The constructor is private, which std::make_shared could not reach, hence the plain new.
  std::shared_ptr<GameObjectPool> pool(new GameObjectPool(engine, std::move(poolName), resPath, initCount, maxSize,
                                                          poolRoot, isRestoreLayer, std::move(finishAction)));
  // Has to follow the construction: weak_from_this gives an empty pointer until a shared_ptr owns
  // the pool, and the load's completion would then never find it.
  pool->StartLoad();
  return pool;
}

// poolSize and initCount_ start equal but part later: SetPoolLimit and UpdatePoolSize change
// poolSize, while the fill goes by initCount_.
GameObjectPool::GameObjectPool(engine::Engine& engine, std::string name, std::string resPath, int initCount,
                               int maxCount, engine::Transform* root, bool isRestoreLayer, PoolAction finishAction)
    : maxSize(maxCount),
      poolSize(initCount),
      poolName(std::move(name)),
      poolRoot(root),
      _isRestoreLayer(isRestoreLayer),
      engine_(engine),
      resPath_(std::move(resPath)),
      initCount_(initCount),
      finishAction_(std::move(finishAction)) {}

// Destroying the instances and releasing the template happen in DestroyObject, not here, so the
// owner has to call that before dropping the pool.
GameObjectPool::~GameObjectPool() = default;

void GameObjectPool::StartLoad() {
  ResManager::ResourceMgrEx* resources = ResManager::ResourceMgrEx::Instance();
  // The asset pointer stays null, which PoolLoadFailed reports as a failure.
  if (resources == nullptr) return;
  // The completion may arrive after the pool was destroyed or dropped.
  std::weak_ptr<GameObjectPool> self = weak_from_this();
  _poolObjectAsset = resources->LoadAssetAsync(resPath_, engine::AssetType::Template, [self](Strata::Asset&) {
    if (auto pool = self.lock()) pool->Fill();
  });
}

// ---- state ----------------------------------------------------------------------------

bool GameObjectPool::PoolIsReady() const { return _poolObjectAsset && _poolObjectAsset->isDone() && poolObjectPrefab; }

bool GameObjectPool::PoolLoadFailed() const {
  // A null asset means that the load never started or that DestroyObject has released it.
  // fillFailed_ covers an asset that loaded but could not be used, which the status below would
  // not show.
  if (destroyed_ || fillFailed_ || !_poolObjectAsset) return true;
  return _poolObjectAsset->status == Strata::LoadableStatus::FailedToLoad;
}

bool GameObjectPool::AddAssetCompletedAction(Action action) {
  // Once the fill has been tried, only DestroyObject runs the list again, so an action kept now
  // could wait for the pool's whole life.
  if (!_poolObjectAsset || _poolObjectAsset->isDone()) return false;
  _poolReadyAction.push_back(std::move(action));
  return true;
}

void GameObjectPool::SetPoolCallback(ConditionAction inactive, ConditionAction active, DestroyAction destroy,
                                     float checkTime) {
  // Nothing is reported from here: new callbacks first hear the pool's condition at the next take
  // or return, or through CheckCallbackCondition. An empty callback switches its report off.
  _InactiveAction = std::move(inactive);
  _ActiveAction = std::move(active);
  _DestroyPoolAction = std::move(destroy);
  _checkTime = CheckTimeOrDefault(checkTime);
}

void GameObjectPool::SetPoolLimit(int initCount, int maxCount, bool isImmediatelyExecute) {
  // Objects in use count as well. With 4 idle and 2 in use the total is 6, so a ready pool given
  // initCount 8 makes 2 more.
  const int total = GetPoolCurAllSize();
  const int diff = initCount - total;
  const int over = maxCount - total;
  poolSize = initCount;
  // Only a recorded figure: taking an object does not look at it and makes new ones beyond it.
  maxSize = std::max(maxCount, initCount);
  // Even without acting at once the new poolSize matters, because the inactive check trims idle
  // objects down to it.
  if (!isImmediatelyExecute) return;
  if (diff > 0) {
    if (PoolIsReady()) {
      AddInstances(diff, /*offset=*/true);
    } else {
      std::weak_ptr<GameObjectPool> self = weak_from_this();
      _poolReadyAction.push_back([self, diff] {
        // Ready actions also run after a failed fill or a destruction, so being called does not
        // prove that the pool can make instances.
        if (auto pool = self.lock(); pool && pool->PoolIsReady()) pool->AddInstances(diff, /*offset=*/true);
      });
    }
  }
  if (over < 0) {
    const std::size_t idle = availableObjStack.size();
    // Only idle objects can go, and the cap keeps the unsigned subtraction below from wrapping.
    // With 1 idle, 5 in use and a maximum of 3 the excess is 3, but drop is 1 and nothing idle is
    // kept.
    const std::size_t drop = std::min(idle, static_cast<std::size_t>(-over));
    DestroyIdleAbove(idle - drop);
  }
}

// ---- filling --------------------------------------------------------------------------

void GameObjectPool::Fill() {
  // The fill is tried once at most, and a completion that arrives after DestroyObject ends here.
  if (destroyed_ || filled_ || fillFailed_ || !_poolObjectAsset) return;
  auto* loaded = _poolObjectAsset->Get<engine::TemplateAsset>();
  if (loaded == nullptr) {
    // Set before the actions run, so that one asking PoolLoadFailed already gets true.
    fillFailed_ = true;
    engine::Log::Error("GameObjectPool " + poolName + ": " + resPath_ + " did not load as an object template");
    RunReadyActions();
    return;
  }
  poolObjectPrefab = loaded;
  poolObjectPosition = kPoolObjectOffset;
  // Park compares returned objects with this layer, so it must be known before the first instance
  // is added.
  _defaultLayer = loaded->GetTemplate().root.layer;
  // At least one instance is made even when initCount_ is 0. poolSize is still 0 then, so that
  // instance counts as surplus and can be trimmed.
  if (!AddInstances(std::max(1, initCount_), /*offset=*/true)) {
    fillFailed_ = true;
    RunReadyActions();
    return;
  }
  filled_ = true;
  // Moved to a local first: the action may call DestroyObject, which clears finishAction_ and
  // would otherwise destroy the callable while it runs.
  if (PoolAction finish = std::move(finishAction_)) finish(*this);
  RunReadyActions();
}

void GameObjectPool::RunReadyActions() {
  // Each runs once; one may add others, which run after these. Moved out
  // first: an action may destroy the pool, which empties the list.
  std::vector<Action> actions = std::move(_poolReadyAction);
  _poolReadyAction.clear();
  for (Action& action : actions) {
    if (action) action();
  }
  // Only actions added during the loop are left here. One that adds another on every run would
  // keep this from ending.
  if (!_poolReadyAction.empty()) RunReadyActions();
}

bool GameObjectPool::AddInstances(int count, bool offset) {
  if (destroyed_) return false;
  for (int i = 0; i < count; ++i) {
    engine::Object* object = MakeInstance(offset);
    // The first failure ends the loop, but instances added before it stay in the pool.
    if (object == nullptr) {
      engine::Log::Error("!!!!!!!!!!!!!!!!poolNamePath NO poolObjectPrefab, poolName = " + poolName);
      return false;
    }
    AddObjectToPool(*object);
  }
  return true;
}

const engine::TemplateAsset* GameObjectPool::TemplateToInstantiate() const {
  // Before the fill has set the prefab, a take can still be served from the asset itself.
  if (poolObjectPrefab) return poolObjectPrefab.Get();
  return _poolObjectAsset ? _poolObjectAsset->Get<engine::TemplateAsset>() : nullptr;
}

engine::Object* GameObjectPool::MakeInstance(bool offset) {
  const engine::TemplateAsset* original = TemplateToInstantiate();
  if (original == nullptr || destroyed_) return nullptr;
  // Built straight under the root keeping the template's local values, which
  // is where instantiating at the scene root and parenting it (keeping local
  // values) would put it too, without passing through the root list.
  engine::Object* object = engine_.Instantiate(original->GetTemplate(), poolRoot.Get());
  if (object != nullptr && offset) {
    engine::Transform& transform = object->GetTransform();
    // The offset is added to the template's own local position: a template at (2, 5, 0) gives an
    // instance at (2, -95, 0). Objects made during a take skip this.
    transform.SetLocalPosition(transform.LocalPosition() + poolObjectPosition);
  }
  return object;
}

void GameObjectPool::AddObjectToPool(engine::Object& object) {
  // Parked before it is listed, so each entry on the stack starts out inactive and under the root.
  Park(object);
  availableObjStack.push_back(Entry{engine::Handle<engine::Object>(&object), object.InstanceId()});
}

void GameObjectPool::Park(engine::Object& object) {
  if (object.ActiveSelf()) object.SetActive(false);
  // Only the object's own layer is tested; when it differs, the whole subtree is set to the
  // template root's layer.
  if (_isRestoreLayer && object.Layer() != _defaultLayer) SetLayerRecursively(object, _defaultLayer);
  engine::Transform& transform = object.GetTransform();
  // Local values are kept, so the object holds the local position, rotation and scale its user
  // left; nothing resets them here.
  if (transform.Parent() != poolRoot.Get()) transform.SetParent(poolRoot.Get(), /*keepWorld=*/false);
}

// ---- taking and returning ---------------------------------------------------------------

engine::Object* GameObjectPool::NextAvailableObject() {
  engine::Object* taken = nullptr;
  // Entries of destroyed objects are popped and forgotten on the way. With a live A below a dead
  // B, both entries leave the stack and A is handed out.
  while (!availableObjStack.empty() && taken == nullptr) {
    Entry top = std::move(availableObjStack.back());
    availableObjStack.pop_back();
    if (Exists(top.object)) taken = top.object.Get();
  }
  if (taken == nullptr && !destroyed_) {
    taken = MakeInstance(/*offset=*/false);
    if (taken != nullptr) {
      // Gives a new object the state of a parked one, so the activation below treats both alike.
      Park(*taken);
    } else {
      engine::Log::Error("GameObjectPool " + poolName + ": cannot make an object, its template " + resPath_ +
                         " has not loaded");
    }
  }
  if (taken != nullptr) {
    if (!taken->ActiveSelf()) taken->SetActive(true);
    _activeObjs.push_back(Entry{engine::Handle<engine::Object>(taken), taken->InstanceId()});
  }
  // Reported even when nothing could be handed out, since skipping dead entries may have changed
  // the idle count.
  ReportInactive();
  ReportActive();
  return taken;
}

bool GameObjectPool::RemoveActive(const engine::Handle<engine::Object>& object) {
  const auto found =
      std::find_if(_activeObjs.begin(), _activeObjs.end(), [&](const Entry& entry) { return entry.object == object; });
  if (found == _activeObjs.end()) return false;
  // Erasing in place keeps the handing-out order of the rest, at a cost that grows with the number
  // in use.
  _activeObjs.erase(found);
  return true;
}

void GameObjectPool::ReturnObjectToPool(const std::string& pool, const engine::Handle<engine::Object>& po,
                                        bool isNormalize) {
  if (!NameMatches(pool, "Trying to add object to incorrect pool {0} ")) {
    ReportInactive();
    ReportActive();
    return;
  }
  // Comes before the existence test so that a destroyed object loses its entry too. The result
  // tells a genuine return from a repeated or foreign one.
  const bool wasActive = RemoveActive(po);
  if (!Exists(po)) {
    // Destroyed by its user: its entry goes, the object never comes back.
  } else if (!wasActive) {
    engine::Log::Warning("GameObjectPool " + poolName + ": " + po->Name() +
                         (IsIdle(*po) ? " is already back in the pool" : " was not handed out by this pool"));
  } else if (isNormalize && !availableObjStack.empty()) {
    // An idle object is already there to keep, so this one is not parked.
    po->Destroy();
  } else {
    AddObjectToPool(*po);
  }
  if (isNormalize && wasActive) {
    // With 3 idle objects the returned one was destroyed above, two more go here, and one stays.
    // The new size is set before the reports, which compare against it.
    DestroyIdleAbove(1);
    poolSize = 1;
  }
  ReportInactive();
  ReportActive();
}

void GameObjectPool::ReturnAllActiveGO(const std::string& pool) {
  if (pool != poolName) return;
  while (!_activeObjs.empty()) {
    // Copied, not referenced, because the return erases the entry it came from. Each pass removes
    // the front entry, so the loop ends.
    const engine::Handle<engine::Object> first = _activeObjs.front().object;
    if (Exists(first)) {
      ReturnObjectToPool(pool, first);
    } else {
      _activeObjs.erase(_activeObjs.begin());
    }
  }
}

void GameObjectPool::GetOPoolObject(std::vector<engine::Handle<engine::Object>>* list, const std::string& name) const {
  if (list == nullptr) return;
  if (!NameMatches(name, "Trying to return all object to incorrect pool {0} ")) return;
  // Entries are not tested, so a handle may refer to an object that has since been destroyed; the
  // caller has to check.
  for (auto entry = availableObjStack.rbegin(); entry != availableObjStack.rend(); ++entry) {
    list->push_back(entry->object);
  }
}

bool GameObjectPool::IsIdle(const engine::Object& object) const {
  return std::any_of(availableObjStack.begin(), availableObjStack.end(),
                     [&](const Entry& entry) { return entry.id == object.InstanceId(); });
}

bool GameObjectPool::IsActive(const engine::Object& object) const {
  return std::any_of(_activeObjs.begin(), _activeObjs.end(),
                     [&](const Entry& entry) { return entry.id == object.InstanceId(); });
}

bool GameObjectPool::NameMatches(const std::string& pool, const char* errorFormat) const {
  if (pool == poolName) return true;
  // Names both, so the line says which call went wrong.
  engine::Log::Error(fmt::format(fmt::runtime(errorFormat), poolName) + "(asked for " + pool + ")");
  return false;
}

// ---- sizes and destruction ----------------------------------------------------------------

void GameObjectPool::DestroyIdleAbove(std::size_t keep) {
  // Counts entries, dead ones included, and takes from the top: with 5 entries and keep 2, the
  // three most recently parked go.
  while (availableObjStack.size() > keep) {
    DestroyIfExists(availableObjStack.back().object);
    availableObjStack.pop_back();
  }
}

void GameObjectPool::DestroyObject(const std::string& pool) {
  if (pool != poolName) return;
  for (const Entry& entry : availableObjStack) DestroyIfExists(entry.object);
  for (const Entry& entry : _activeObjs) DestroyIfExists(entry.object);
  availableObjStack.clear();
  _activeObjs.clear();
  finishAction_ = nullptr;
  // Whoever still holds the pool can no longer start checks for its name,
  // which a later pool of the same name may own.
  _InactiveAction = nullptr;
  _ActiveAction = nullptr;
  _DestroyPoolAction = nullptr;
  // Set before the waiting actions run, so they find the pool destroyed and failed.
  destroyed_ = true;
  ReleaseTemplate();
  // Callers still waiting for the fill hear that it will not come.
  RunReadyActions();
}

void GameObjectPool::ReleaseTemplate() {
  poolObjectPrefab = nullptr;
  // The member is emptied before the release, so the pool no longer offers the asset while that
  // call runs.
  std::shared_ptr<Strata::Asset> asset = std::move(_poolObjectAsset);
  _poolObjectAsset.reset();
  ResManager::ReleaseUnlessFailed(asset);
}

void GameObjectPool::UpdatePoolSize(const std::string& pool) {
  if (pool != poolName) return;
  const int idle = GetPoolAvailableSize();
  // Uses the old poolSize, so it must come first. With 5 idle, poolSize 3 and maxSize 10, the
  // sizes become 5 and 12.
  maxSize += idle - poolSize;
  poolSize = idle;
}

// ---- timed checks and reports -------------------------------------------------------------

bool GameObjectPool::OnCheckInactiveGO(float& checkTime) {
  checkTime = _checkTime;
  if (!_activeObjs.empty()) return false;
  // One object per call spreads the destruction over several checks. With 5 idle and poolSize 3
  // the first call leaves 4 and returns true, the second leaves 3 and returns false.
  if (GetPoolAvailableSize() > poolSize) {
    DestroyIfExists(availableObjStack.back().object);
    availableObjStack.pop_back();
  }
  TestDestroyCondition();
  return GetPoolAvailableSize() > poolSize;
}

bool GameObjectPool::OnCheckActiveGO(float& checkTime) {
  checkTime = _checkTime;
  const auto dead =
      std::find_if(_activeObjs.begin(), _activeObjs.end(), [](const Entry& entry) { return !Exists(entry.object); });
  // One dead entry goes per call. If A and B are both dead, the first call drops A and returns
  // true; the second drops B, finds nothing in use and tests whether the pool can go.
  if (dead != _activeObjs.end()) {
    _activeObjs.erase(dead);
    if (_activeObjs.empty()) {
      TestDestroyCondition();
      // Nothing is in use any more: a surplus of idle objects can now be trimmed.
      if (!destroyed_) ReportInactive();
    }
  }
  return !_activeObjs.empty();
}

void GameObjectPool::TestDestroyCondition() {
  if (!_activeObjs.empty() || !availableObjStack.empty() || destroyed_) return;
  if (_DestroyPoolAction) {
    // The manager drops its pointer to this pool; stay alive to the end of the call.
    const std::shared_ptr<GameObjectPool> keep = shared_from_this();
    // Copied because destroying the pool clears _DestroyPoolAction, which would end the callable
    // during its own call.
    DestroyAction destroy = _DestroyPoolAction;
    destroy(poolName);
  }
}

void GameObjectPool::CheckCallbackCondition() {
  ReportInactive();
  ReportActive();
}

// The reports only start or stop timed checks, which never reach back into
// the pool, so the callbacks stay in place while they run.
void GameObjectPool::ReportInactive() {
  // False is reported too, which lets the receiver stop a check. With poolSize 3, 4 idle and none
  // in use give true; one object in use gives false.
  if (_InactiveAction) _InactiveAction(_activeObjs.empty() && GetPoolAvailableSize() > poolSize, poolName, _checkTime);
}

void GameObjectPool::ReportActive() {
  if (_ActiveAction) _ActiveAction(!_activeObjs.empty(), poolName, _checkTime);
}

}  // namespace Tarnwell
