#pragma once

// One named pool of instances of one object template. The template asset is
// loaded over frames through the resource manager and held (one reference)
// for the pool's life; once it has loaded the pool fills itself with its
// resident number of idle instances. Taking an object pops the most
// recently returned idle one (or makes one when none is left); returning
// deactivates it and parks it under the pool root again.
//
// The pool only reports; its manager decides. After every take and return
// it reports two conditions: "inactive" (nothing in use and more idle
// objects than the resident size: time to trim) and "active" (something in
// use: time to look for handed-out objects their users destroyed). The
// manager runs the timed checks those conditions ask for and destroys the
// pool when a check finds it empty.
//
// Objects that someone else destroyed are never handed out and never parked
// again: taking skips them, returning one drops its entry, and the active
// check purges the rest. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/asset_types.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/tracked.h"

namespace engine {
class Engine;
class Transform;
}  // namespace engine

namespace Strata {
class Asset;
}

namespace Tarnwell {

class GameObjectPool : public std::enable_shared_from_this<GameObjectPool> {
 public:
  using Action = std::function<void()>;
  using PoolAction = std::function<void(GameObjectPool&)>;
  // (isCheck, poolName, checkTime)
  using ConditionAction = std::function<void(bool, const std::string&, float)>;
  using DestroyAction = std::function<void(const std::string&)>;

  static constexpr float kDefaultCheckTime = 10;
  // Where the fill and growth put new instances, relative to where the
  // template places them: out of sight below the scene.
  static inline const engine::Vector3 kPoolObjectOffset{0, -100, 0};

  // Registers nothing anywhere: starts the template load at once, with the
  // fill as its completion, and answers the pool while it loads. The root
  // must outlive the pool's objects (it is their parent while idle).
  static std::shared_ptr<GameObjectPool> Create(engine::Engine& engine, std::string poolName,
                                                const std::string& resPath, int initCount, int maxSize,
                                                engine::Transform* poolRoot, bool isRestoreLayer,
                                                PoolAction finishAction = {});
  ~GameObjectPool();
  GameObjectPool(const GameObjectPool&) = delete;
  GameObjectPool& operator=(const GameObjectPool&) = delete;

  // ---- state ----
  // Loaded and filled.
  bool PoolIsReady() const;
  // Will never become ready: the path was unknown, the load failed, the
  // asset is not a template or the fill could not instantiate it.
  bool PoolLoadFailed() const;
  bool IsDestroyed() const { return destroyed_; }
  const std::string& PoolName() const { return poolName; }
  const std::string& ResPath() const { return resPath_; }
  // The template once the fill has run; null before.
  const engine::TemplateAsset* PoolObjectPrefab() const { return poolObjectPrefab.Get(); }
  float CheckTime() const { return _checkTime; }
  int DefaultLayer() const { return _defaultLayer; }

  // Runs `action` after the fill, or once it is clear that the pool will
  // never fill (the fill failed, or the pool was destroyed first), so a
  // waiting caller always hears back. Refused (false, nothing kept) when
  // there is no asset or it has already finished loading.
  bool AddAssetCompletedAction(Action action);
  // Forgets the actions still waiting for the fill, without running them.
  void DropReadyActions() { _poolReadyAction.clear(); }
  // The manager's reports, and the check interval (<= 0 or not a number
  // counts as the default; a zero interval would re-check every frame).
  void SetPoolCallback(ConditionAction inactive, ConditionAction active, DestroyAction destroy, float checkTime);

  // Changes the resident and recorded upper sizes (upper = max(maxCount,
  // initCount)). Only when asked to act at once does it also add instances
  // up to initCount (now when ready, else after the fill) and destroy idle
  // ones above maxCount.
  void SetPoolLimit(int initCount, int maxCount, bool isImmediatelyExecute = false);

  // ---- counts ----
  int GetPoolAvailableSize() const { return static_cast<int>(availableObjStack.size()); }
  int GetPoolAciveSize() const { return static_cast<int>(_activeObjs.size()); }
  int GetPoolCurAllSize() const { return GetPoolAvailableSize() + GetPoolAciveSize(); }
  int GetPoolInitSize() const { return poolSize; }
  int GetPoolMaxSize() const { return maxSize; }

  // ---- objects ----
  // An idle object that still exists, activated and counted as in use (it
  // stays under the pool root; the caller places it). With none idle it
  // makes one; null, with an error line, when it cannot (the template has
  // not loaded). Never a destroyed object.
  engine::Object* NextAvailableObject();
  // Takes back an object this pool handed out; `pool` must be this pool's
  // name. Normalising keeps at most one idle object afterwards (and makes
  // that the resident size). A destroyed object only loses its entry; an
  // object already idle here or never handed out by this pool is refused
  // with a warning, so no instance is ever handed to two users.
  void ReturnObjectToPool(const std::string& pool, const engine::Handle<engine::Object>& po, bool isNormalize = false);
  void ReturnAllActiveGO(const std::string& pool);
  // Appends the idle objects, top of the stack first.
  void GetOPoolObject(std::vector<engine::Handle<engine::Object>>* list, const std::string& name) const;
  // Destroys every object (idle and handed out) and releases the template.
  // A fill still to come does nothing.
  void DestroyObject(const std::string& pool);
  // Makes the idle count the resident size; the upper size moves by as much.
  void UpdatePoolSize(const std::string& pool);

  // ---- timed checks (one step each); `checkTime` gets the interval ----
  // Destroys one idle object above the resident size while nothing is in
  // use; true while more remain above it.
  bool OnCheckInactiveGO(float& checkTime);
  // Drops the first handed-out entry whose object was destroyed; true while
  // anything is in use.
  bool OnCheckActiveGO(float& checkTime);
  // Reports both conditions.
  void CheckCallbackCondition();

  // Whether `object` is idle in this pool / handed out by it.
  bool IsIdle(const engine::Object& object) const;
  bool IsActive(const engine::Object& object) const;

 private:
  struct Entry {
    engine::Handle<engine::Object> object;
    std::uint64_t id = 0;  // kept so a destroyed object's entry is still known
  };

  GameObjectPool(engine::Engine& engine, std::string poolName, std::string resPath, int initCount, int maxSize,
                 engine::Transform* poolRoot, bool isRestoreLayer, PoolAction finishAction);
  void StartLoad();
  void Fill();
  void RunReadyActions();
  bool AddInstances(int count, bool offset);
  // The template to instantiate: the filled one, else the loaded asset's.
  const engine::TemplateAsset* TemplateToInstantiate() const;
  engine::Object* MakeInstance(bool offset);
  void AddObjectToPool(engine::Object& object);
  void Park(engine::Object& object);
  bool RemoveActive(const engine::Handle<engine::Object>& object);
  void DestroyIdleAbove(std::size_t keep);
  void TestDestroyCondition();
  void ReportInactive();
  void ReportActive();
  bool NameMatches(const std::string& pool, const char* errorFormat) const;
  void ReleaseTemplate();

  // Field names as the scripts' documentation knows them.
  int maxSize;
  int poolSize;
  std::string poolName;
  engine::Handle<engine::Transform> poolRoot;
  engine::Handle<engine::TemplateAsset> poolObjectPrefab;
  std::shared_ptr<Strata::Asset> _poolObjectAsset;
  std::vector<Action> _poolReadyAction;
  engine::Vector3 poolObjectPosition = kPoolObjectOffset;
  std::vector<Entry> availableObjStack;  // top = back
  std::vector<Entry> _activeObjs;        // in the order handed out
  ConditionAction _InactiveAction;
  ConditionAction _ActiveAction;
  DestroyAction _DestroyPoolAction;
  float _checkTime = kDefaultCheckTime;
  bool _isRestoreLayer;
  int _defaultLayer = 0;

  engine::Engine& engine_;
  std::string resPath_;
  int initCount_;  // how many the fill makes (at least one)
  PoolAction finishAction_;
  bool filled_ = false;
  bool fillFailed_ = false;
  bool destroyed_ = false;
};

}  // namespace Tarnwell
