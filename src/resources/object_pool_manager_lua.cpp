// ObjectPoolManager as the scripts use it (reached through the manager
// registry, e.g. `LuaHelper.GetObjectPoolManager()`). Pools reach the
// scripts as `GameObjectPool` through a weak reference, so a pool destroyed
// meanwhile reads as nil; objects as engine handles. A script's one-shot
// callback is released right after its call.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/asset_types.h"
#include "engine/object.h"
#include "lua/binding.h"
#include "resources/object_pool_manager.h"
#include "resources/resources_lua.h"
#include "scripthost/script_call.h"

namespace ResManager {
namespace {

using Tarnwell::GameObjectPool;
using Tarnwell::ObjectPoolManager;
using Tarnwell::PreloadPoolRecord;
using Handle = engine::Handle<engine::Object>;
using PoolRef = std::weak_ptr<GameObjectPool>;
constexpr float kCheck = ObjectPoolManager::kDefaultCheckTime;

// A field of the wrong type counts as missing, without a warning: the string "8" for initSize
// gives the fallback, and so does the number 1 for a flag. Numbers are read as double and then
// converted, so 3.7 for an int field becomes 3.
template <class V>
V Member(const nlohmann::json& record, const char* name, V fallback) {
  const auto found = record.find(name);
  if (found == record.end()) return fallback;
  if constexpr (std::is_same_v<V, std::string>) {
    return found->is_string() ? found->get<std::string>() : fallback;
  } else if constexpr (std::is_same_v<V, bool>) {
    return found->is_boolean() ? found->get<bool>() : fallback;
  } else {
    return found->is_number() ? static_cast<V>(found->get<double>()) : fallback;
  }
}

// The records of a preload table: its values, whatever its keys.
std::optional<std::vector<PreloadPoolRecord>> PreloadRecords(const std::optional<nlohmann::json>& table) {
  // No result and an empty list differ: the former makes PreloadPool answer false at once, the
  // latter can lead to true when the key has nothing else to wait for. A number or a string counts
  // as no table.
  if (!table || !(table->is_array() || table->is_object())) return std::nullopt;
  std::vector<PreloadPoolRecord> records;
  for (const nlohmann::json& value : *table) {
    // Entries that are not tables themselves are skipped and do not make the preload fail.
    if (!value.is_object()) continue;
    // A missing maxSize stays 0 here and is passed on that way; the CreatePool binding below uses
    // kDefaultMaxSize instead.
    records.push_back(PreloadPoolRecord{
        .poolName = Member<std::string>(value, "poolName", {}),
        .poolPath = Member<std::string>(value, "poolPath", {}),
        .checkTime = Member<float>(value, "checkTime", 0),
        .isRestoreLayer = Member<bool>(value, "isRestoreLayer", false),
        .initSize = Member<int>(value, "initSize", 0),
        .maxSize = Member<int>(value, "maxSize", 0),
    });
  }
  return records;
}

// Calls a script function once with `args`, then releases it.
template <class... A>
void CallOnce(lua::FunctionRef& function, A&&... args) {
  // The reference is spent after Dispose, so the wrappers built on this count on a single call.
  Tarnwell::CallWhileOpen(function, std::forward<A>(args)...);
  function.Dispose();
}

ObjectPoolManager::ObjectCallback ObjectCallbackFor(lua::FunctionRef function) {
  // The raw pointer is wrapped in a handle, so the script can keep the object without owning it.
  // The lambda is mutable because Dispose changes the captured reference.
  return [function = std::move(function)](engine::Object* object) mutable { CallOnce(function, Handle(object)); };
}

void BindGameObjectPool(lua::State& state) {
  lua::ClassBuilder<GameObjectPool>(state, "GameObjectPool")
      .Property("poolName", [](const GameObjectPool& p) { return p.PoolName(); })
      .Property("poolSize", [](const GameObjectPool& p) { return p.GetPoolInitSize(); })
      .Property("maxSize", [](const GameObjectPool& p) { return p.GetPoolMaxSize(); })
      .Property("PoolIsReady", [](const GameObjectPool& p) { return p.PoolIsReady(); })
      // The loaded template (a TemplateAsset), nil until it has loaded. The
      // pool keeps it; a script only looks at it or instantiates from it.
      .Property("PoolObjectPrefab", [](const GameObjectPool& p) {
        // The cast only serves the handle's type, which is not const; nothing here changes the
        // asset.
        return engine::Handle<engine::TemplateAsset>(const_cast<engine::TemplateAsset*>(p.PoolObjectPrefab()));
      });
}

}  // namespace

void RegisterObjectPoolManagerLua(lua::State& state) {
  // The pool class is registered first, as CreatePool and GetPool below return references to it.
  BindGameObjectPool(state);
  lua::ClassBuilder<ObjectPoolManager>(state, "ObjectPoolManager")
      .Inherits<engine::Component>()
      .Method("CreatePool",
              [](ObjectPoolManager& m, const std::string& poolName, const std::string& resPath,
                 std::optional<float> checkTime, std::optional<bool> isRestoreLayer, std::optional<int> initSize,
                 std::optional<int> maxSize, lua::FunctionRef finishAc) {
                ObjectPoolManager::PoolCallback finish;
                // Without a script function `finish` stays empty, and the manager's own test then
                // skips the call; a wrapper around nothing would pass that test.
                if (finishAc) {
                  finish = [f = std::move(finishAc)](GameObjectPool& pool) mutable {
                    // A weak reference, so a script that stores the pool does not keep it alive
                    // after DestroyObject.
                    CallOnce(f, PoolRef(pool.weak_from_this()));
                  };
                }
                // Omitted sizes are filled in even when the pool already exists, so CreatePool
                // with just a name and path sets its limits to 1 and 99.
                return PoolRef(m.CreatePool(poolName, resPath, checkTime.value_or(kCheck),
                                            isRestoreLayer.value_or(false), initSize.value_or(1),
                                            maxSize.value_or(ObjectPoolManager::kDefaultMaxSize), std::move(finish)));
              })
      .Method("GetPool", [](ObjectPoolManager& m, const std::string& poolName) { return PoolRef(m.GetPool(poolName)); })
      .Method("GetObject",
              [](ObjectPoolManager& m, const std::string& poolName, std::optional<std::string> resPath,
                 std::optional<int> initSize, std::optional<float> checkTime, std::optional<bool> isRestoreLayer) {
                // Without a path this is a plain lookup that never creates a pool, and the
                // remaining arguments are ignored.
                if (!resPath) return Handle(m.GetObject(poolName));
                return Handle(m.GetObject(poolName, *resPath, initSize.value_or(0), checkTime.value_or(kCheck),
                                          isRestoreLayer.value_or(false)));
              })
      .Method("GetObjectAsync",
              [](ObjectPoolManager& m, lua::FunctionRef callFunc, const std::string& poolName,
                 std::optional<std::string> resPath, std::optional<int> initSize, std::optional<float> checkTime,
                 std::optional<bool> isRestoreLayer) {
                // A missing path becomes an empty one, which tells the manager not to create the
                // pool; for an unknown name the callback then gets a null handle.
                m.GetObjectAsync(ObjectCallbackFor(std::move(callFunc)), poolName, resPath.value_or(""),
                                 initSize.value_or(0), checkTime.value_or(kCheck), isRestoreLayer.value_or(false));
              })
      .Method("CreatePoolAsync", [](ObjectPoolManager& m, lua::FunctionRef, const std::string& poolName,
                                    const std::string& resPath) { m.CreatePoolAsync(poolName, resPath); })
      .Method("Release",
              [](ObjectPoolManager& m, const std::string& poolName, Handle go, std::optional<bool> isNormalize) {
                return m.Release(poolName, go, isNormalize.value_or(false));
              })
      .Method("ReturnAllActiveGO", &ObjectPoolManager::ReturnAllActiveGO)
      .Method("DestroyObject", &ObjectPoolManager::DestroyObject)
      .Method("DestroyAllObject", &ObjectPoolManager::DestroyAllObject)
      .Method("FuzzyDestroyPools", &ObjectPoolManager::FuzzyDestroyPools)
      .Method("UpdateObjectPoolSize", &ObjectPoolManager::UpdateObjectPoolSize)
      .Method("SetPoolLimit",
              [](ObjectPoolManager& m, const std::string& poolName, int count, std::optional<int> maxCount) {
                // A pointer to a member function carries no default arguments, so maxCount needs
                // this lambda; leaving it out sets the maximum to 99, whatever it was before.
                m.SetPoolLimit(poolName, count, maxCount.value_or(ObjectPoolManager::kDefaultMaxSize));
              })
      .Method("GetPoolSize", &ObjectPoolManager::GetPoolSize)
      .Method("GetPoolCurSize", &ObjectPoolManager::GetPoolCurSize)
      .Method("GetPoolMaxSize", &ObjectPoolManager::GetPoolMaxSize)
      .Method("PreloadPool",
              [](ObjectPoolManager& m, const std::string& preloadKey, std::optional<nlohmann::json> preloadTable,
                 lua::FunctionRef finishFunc) {
                ObjectPoolManager::FinishCallback finish;
                if (finishFunc) {
                  finish = [f = std::move(finishFunc)](bool ready) mutable { CallOnce(f, ready); };
                }
                // The answer can come inside this call: false for a missing table, true when all
                // listed pools are ready and the key waits for nothing else.
                m.PreloadPool(preloadKey, PreloadRecords(preloadTable), std::move(finish));
              })
      .Method("OnInactiveEvent", &ObjectPoolManager::OnInactiveEvent)
      .Method("OnActiveEvent", &ObjectPoolManager::OnActiveEvent)
      .Method("OnDestroyPoolEvent", &ObjectPoolManager::OnDestroyPoolEvent);
}

}  // namespace ResManager
