#pragma once

// Every object pool by name. Battle code and scripts take ready instances
// from a named pool instead of instantiating a template each time, and give
// them back when done. The manager creates pools (their templates load over
// frames), runs the two timed checks each pool asks for (trimming idle
// surplus one object per interval while nothing is in use; purging
// handed-out objects their users destroyed, one per interval), destroys a
// pool that ends up empty, and lets the scripts preload a table of pools
// under one key with one callback for when all of them are ready.
//
// A manager component of the host object, registered as
// "ObjectPoolManager". Idle objects live under its child "ObjectPool".
// Timed checks wait in scaled game time. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/object.h"
#include "engine/task.h"
#include "engine/tracked.h"
#include "resources/game_object_pool.h"
#include "framework/base.h"

namespace engine {
class Transform;
}

namespace Tarnwell {

// One pool of a preload table; missing fields read as 0, false or empty.
struct PreloadPoolRecord {
  std::string poolName;
  std::string poolPath;
  float checkTime = 0;  // 0: the default interval
  bool isRestoreLayer = false;
  int initSize = 0;
  int maxSize = 0;
};

class ObjectPoolManager : public Manager {
 public:
  using PoolPtr = std::shared_ptr<GameObjectPool>;
  using PoolCallback = std::function<void(GameObjectPool&)>;
  using ObjectCallback = std::function<void(engine::Object*)>;
  using FinishCallback = std::function<void(bool)>;

  static constexpr const char* kPoolRootName = "ObjectPool";
  static constexpr float kDefaultCheckTime = GameObjectPool::kDefaultCheckTime;
  static constexpr int kDefaultMaxSize = 99;

  // Component::GetObject (the host object) stays reachable beside the pools' GetObject.
  using engine::Component::GetObject;

  // ---- creating and finding ----
  // An existing pool only gets the two sizes (finishAc is not called);
  // otherwise a new pool is registered at once and returned while its
  // template loads. finishAc gets the pool once it has filled.
  PoolPtr CreatePool(const std::string& poolName, const std::string& resPath, float checkTime = kDefaultCheckTime,
                     bool isRestoreLayer = false, int initSize = 1, int maxSize = kDefaultMaxSize,
                     PoolCallback finishAc = {});
  PoolPtr GetPool(const std::string& poolName) const;
  // Accepted and ignored: creates nothing and never calls anything.
  void CreatePoolAsync(const std::string& poolName, const std::string& resPath);

  // ---- taking and giving back ----
  // From an existing pool; null with a warning.
  engine::Object* GetObject(const std::string& poolName);
  // Creates the pool first when it does not exist and resPath is not empty.
  engine::Object* GetObject(const std::string& poolName, const std::string& resPath, int initSize = 0,
                            float checkTime = kDefaultCheckTime, bool isRestoreLayer = false);
  // Gives `action` an object once the pool is ready (now when it already
  // is), or null when there is no pool or it cannot make one.
  void GetObjectAsync(ObjectCallback action, const std::string& poolName, const std::string& resPath = {},
                      int initSize = 0, float checkTime = kDefaultCheckTime, bool isRestoreLayer = false);
  // Gives `go` back to its pool; false (with a warning) for an unknown pool.
  bool Release(const std::string& poolName, const engine::Handle<engine::Object>& go, bool isNormalize = false);
  void ReturnAllActiveGO(const std::string& poolName);

  // ---- destroying ----
  // Destroys the pool's objects (also those handed out), releases its
  // template and forgets it, with its pending checks. False for no such pool.
  bool DestroyObject(const std::string& poolName);
  // Every pool, every check; preload keys still waiting then report false.
  void DestroyAllObject();
  // Every pool whose name contains `key` (case-sensitive).
  void FuzzyDestroyPools(const std::string& key);

  // ---- sizes ----
  // Rebases every pool on its idle count and destroys the pools left empty.
  void UpdateObjectPoolSize();
  void SetPoolLimit(const std::string& poolName, int count, int maxCount = kDefaultMaxSize);
  int GetPoolSize(const std::string& poolName) const;
  int GetPoolCurSize(const std::string& poolName) const;
  int GetPoolMaxSize(const std::string& poolName) const;

  // ---- preloading ----
  // Creates the listed pools that do not exist yet and calls finishFunc once
  // every pool of the key (also of earlier calls with the key, and pools
  // that already existed but were still loading) is ready: with true, or
  // with false when one of them can never be ready. A missing table or an
  // empty key answers false at once.
  void PreloadPool(const std::string& preloadKey, const std::optional<std::vector<PreloadPoolRecord>>& preloadTable,
                   FinishCallback finishFunc = {});

  // ---- the pools' reports ----
  void OnInactiveEvent(bool isCheck, const std::string& poolName, float checkTime);
  void OnActiveEvent(bool isCheck, const std::string& poolName, float checkTime);
  void OnDestroyPoolEvent(const std::string& poolName);

  // ---- for tests and tools ----
  std::size_t PoolCount() const { return m_GameObjectPools.size(); }
  bool HasInactiveCheck(const std::string& poolName) const;
  bool HasActiveCheck(const std::string& poolName) const;
  bool PreloadPending(const std::string& preloadKey) const;
  engine::Transform* PoolRoot() const;

 protected:
  void OnDestroy() override;

 private:
  enum class CheckKind { Inactive, Active };
  struct CheckRecord {
    engine::TaskHandle task;
    std::uint64_t id = 0;
  };
  using CheckMap = std::unordered_map<std::string, CheckRecord>;
  // What a preload key still waits for.
  struct PendingKey {
    std::vector<std::string> names;
    bool failed = false;
  };

  engine::Transform& EnsurePoolRoot();
  CheckMap& ChecksOf(CheckKind kind) { return kind == CheckKind::Inactive ? m_PoolInactiveCheck : m_PoolActiveCheck; }
  void OnConditionEvent(CheckKind kind, bool isCheck, const std::string& poolName, float checkTime);
  engine::Task RunCheck(CheckKind kind, std::string poolName, float delay, std::uint64_t id);
  void ForgetChecks(const std::string& poolName);
  void InstallCallbacks(GameObjectPool& pool, float checkTime);

  void AddPreloadPool(const std::string& preloadKey, PendingKey& pending, const PreloadPoolRecord& record);
  void FinishKey(const std::string& preloadKey, bool ready);
  engine::Task RunPreloadMonitor();
  // One step: completes at most one key; true while keys are pending.
  bool PreloadStep();
  // Drops the names whose pool is ready, gone or never to be ready.
  void Settle(PendingKey& pending) const;

  engine::Handle<engine::Transform> m_PoolRootObject;
  std::unordered_map<std::string, PoolPtr> m_GameObjectPools;
  CheckMap m_PoolActiveCheck;
  CheckMap m_PoolInactiveCheck;
  engine::TaskHandle m_PreloadCheckCO;
  std::map<std::string, PendingKey> m_CreatingPoolNames;
  std::map<std::string, std::vector<FinishCallback>> m_PreloadFinishFuncs;
  std::uint64_t nextCheckId_ = 1;  // tells a check's record from a later one of the same pool
};

}  // namespace Tarnwell
