/*
 * Brings 3D objects into UI wrappers along three routes: built-in templates, content templates and
 * named pools. Each route gets the new object first, then lets go of what the wrapper showed, and
 * only then sets the new target, so a failed load leaves the old picture. Completions that may
 * come later hold the wrapper weakly and the UI object by handle, so waiting for a load keeps
 * neither alive. A pooled object has to go back through ReturnGoWrapperPrefab before its wrapper
 * shows another, or ReplaceTarget destroys it.
 */
#include "resources/prefab_loader.h"

#include <chrono>
#include <optional>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/transform.h"
#include "framework/app_const.h"
#include "framework/facade.h"
#include "resources/game_object_pool.h"
#include "resources/object_pool_manager.h"
#include "resources/resource_mgr_ex.h"

namespace Tarnwell {
namespace {

constexpr engine::Vector3 kFacingTheScreen{0, 180, 0};

// The registered pool manager, else the one on the host object; null without.
ObjectPoolManager* FindPools() {
  // The cast also turns a missing manager, or one of another type, into null, which leads on to
  // the host object.
  if (auto* known = dynamic_cast<ObjectPoolManager*>(Facade::FindManager(ManagerName::ObjectPool))) return known;
  engine::Object* host = Facade::AppGameManager();
  return host != nullptr ? host->GetComponent<ObjectPoolManager>() : nullptr;
}

// The pool manager, added to the host object when there is none; null, with
// an error line, without a host object.
ObjectPoolManager* Pools() {
  if (ObjectPoolManager* found = FindPools()) return found;
  engine::Object* host = Facade::AppGameManager();
  if (host == nullptr) {
    engine::Log::Error("PrefabLoader: there is no host object for the " + std::string(ManagerName::ObjectPool));
    return nullptr;
  }
  return host->AddComponent<ObjectPoolManager>();
}

PrefabLoader::WrapperPtr OrNew(PrefabLoader::WrapperPtr wrapper) {
  return wrapper ? std::move(wrapper) : PrefabLoader::GetWrapper();
}

void Show(ui::Object* graph, const PrefabLoader::WrapperPtr& wrapper) {
  if (graph != nullptr) graph->SetNativeObject(wrapper);
}

// Whether `object` sits idle in a pool (inactive below the pools' root):
// given back, so no longer the wrapper's to destroy.
bool InAPool(const engine::Object& object) {
  // FindPools rather than Pools: asking must not add a manager to the host as a side effect.
  const ObjectPoolManager* pools = FindPools();
  const engine::Transform* root = pools ? pools->PoolRoot() : nullptr;
  return root != nullptr && !object.ActiveSelf() && object.GetTransform().IsChildOf(*root);
}

// Lets go of what the wrapper shows before it shows `next`: destroyed, unless
// it is `next` itself or an object already given back to its pool.
void ReplaceTarget(ui::GoWrapper& wrapper, const engine::Object* next) {
  engine::Object* old = wrapper.WrapTarget();
  if (old == nullptr || old == next) return;
  if (InAPool(*old)) {
    // Only lets go: the object is the pool's again and may be handed out to someone else.
    wrapper.SetWrapTarget(nullptr, false);
    return;
  }
  wrapper.DestroyTarget();
}

}  // namespace

// Cuts at the first dot after the last slash of either kind, so "ui\fx/ring.v2.prefab" gives
// "ring" and dots in folder names do not matter.
std::string PrefabLoader::FileStem(std::string_view strPath) {
  const std::size_t slash = strPath.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? strPath : strPath.substr(slash + 1);
  const std::size_t dot = name.find('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string PrefabLoader::PoolNameFor(const ObjectPoolManager& pools, const std::string& strPath) {
  std::string stem = FileStem(strPath);
  // No pool of that name yet also yields the stem, so the first path whose pool is made gets the
  // short name.
  const auto pool = pools.GetPool(stem);
  if (pool && pool->ResPath() != strPath) return strPath;
  return stem;
}

engine::Object* PrefabLoader::GetGameObject(const std::string& strPath) {
  engine::Engine* engine = engine::Engine::Current();
  if (engine == nullptr) return nullptr;
  std::optional<engine::Template> original = engine->LoadBuiltInTemplate(strPath);
  return original ? engine->Instantiate(*original) : nullptr;
}

engine::Object* PrefabLoader::AddGameObject(ui::Loader3D* loader, const std::string& strPath) {
  if (loader == nullptr) {
    engine::Log::Warning("PrefabLoader.AddGameObject: no loader for " + strPath);
    return nullptr;
  }
  engine::Object* object = GetGameObject(strPath);
  if (object == nullptr) return nullptr;
  ReplaceTarget(loader->Wrapper(), object);
  loader->SetWrapTarget(object, false, kLoaderContentSide, kLoaderContentSide);
  object->GetTransform().SetEulerAngles(kFacingTheScreen);
  return object;
}

PrefabLoader::WrapperPtr PrefabLoader::AddShaderObject(WrapperPtr wrapper, ui::Object* graph,
                                                       const std::string& strPath, float nPosZ) {
  wrapper = OrNew(std::move(wrapper));
  ResManager::ResourceMgrEx* resources = ResManager::ResourceMgrEx::Instance();
  engine::Object* object = resources ? resources->LoadPrefab(strPath) : nullptr;
  if (object == nullptr) return wrapper;  // the wrapper keeps what it showed
  ReplaceTarget(*wrapper, object);
  wrapper->SetWrapTarget(object, false);
  Show(graph, wrapper);
  // Here depth and the placeholder's scale go on the wrapper, and the object only gets the half
  // turn; BindGoWrapper puts position, scale and rotation on the object instead.
  wrapper->SetZ(nPosZ);
  if (graph != nullptr) wrapper->SetScale(graph->ScaleX(), graph->ScaleY());
  object->GetTransform().SetEulerAngles(kFacingTheScreen);
  wrapper->SetSupportStencil(true);
  return wrapper;
}

// The pending load has no claim on the wrapper, and a new one reaches `graph` only in
// BindGoWrapper, so the caller must hold the returned pointer until then. Otherwise the instance
// is destroyed on arrival and callFunc is not called.
PrefabLoader::WrapperPtr PrefabLoader::AddShaderObject(WrapperPtr wrapper, ui::Object* graph,
                                                       const std::string& strPath, engine::Vector3 scale,
                                                       engine::Vector3 rotation, engine::Vector3 diffPos,
                                                       ObjectCallback callFunc, float nPosZ, bool isMask) {
  wrapper = OrNew(std::move(wrapper));
  ResManager::ResourceMgrEx* resources = ResManager::ResourceMgrEx::Instance();
  // No load starts in this case, so callFunc is not called either.
  if (resources == nullptr) return wrapper;
  std::weak_ptr<ui::GoWrapper> weak = wrapper;
  engine::Handle<ui::Object> holder(graph);
  const std::string path = std::string(ResManager::ResourcePaths::kRoot) + strPath + ".prefab";
  resources->InstantiateAsyncFor(path, [=, callFunc = std::move(callFunc)](engine::Object* instance) {
    const WrapperPtr shown = weak.lock();
    if (!shown) {
      // Nobody shows it any more.
      if (instance != nullptr) instance->Destroy();
      return;
    }
    BindGoWrapper(shown, holder.Get(), instance, scale, rotation, diffPos, nPosZ, isMask);
    // A null instance is ignored by BindGoWrapper but still passed on here, so callFunc must
    // accept null.
    if (callFunc) callFunc(instance);
  });
  return wrapper;
}

PrefabLoader::WrapperPtr PrefabLoader::AddPrefabOnPool(WrapperPtr wrapper, ui::Object* graph,
                                                       const std::string& strPath, engine::Vector3 scale,
                                                       engine::Vector3 rotation, engine::Vector3 diffPos, float nPosZ,
                                                       bool isMask, int initSize, float poolCheckTime,
                                                       bool isRestoreLayer) {
  wrapper = OrNew(std::move(wrapper));
  ObjectPoolManager* pools = Pools();
  if (pools == nullptr || strPath.empty()) return wrapper;
  // Worked out once and captured, so an object that arrives after its wrapper has gone is released
  // under the name it was requested with.
  const std::string poolName = PoolNameFor(*pools, strPath);
  std::weak_ptr<ui::GoWrapper> weak = wrapper;
  engine::Handle<ui::Object> holder(graph);
  engine::Handle<ObjectPoolManager> manager(pools);
  // At once when the pool is ready, else once its template has loaded.
  pools->GetObjectAsync(
      [=](engine::Object* object) {
        if (object == nullptr) return;
        if (const WrapperPtr shown = weak.lock()) {
          BindGoWrapper(shown, holder.Get(), object, scale, rotation, diffPos, nPosZ, isMask);
        } else if (ObjectPoolManager* owner = manager.Get()) {
          owner->Release(poolName, engine::Handle<engine::Object>(object), false);
        }
      },
      poolName, strPath, initSize, poolCheckTime, isRestoreLayer);
  return wrapper;
}

void PrefabLoader::BindGoWrapper(const WrapperPtr& wrapper, ui::Object* graph, engine::Object* go,
                                 engine::Vector3 scale, engine::Vector3 rotation, engine::Vector3 diffPos, float nPosZ,
                                 bool isMask) {
  if (go == nullptr || wrapper == nullptr) return;
  // Binding the object already shown is allowed: ReplaceTarget keeps it and the lines below place
  // it afresh.
  ReplaceTarget(*wrapper, go);
  engine::Transform& t = go->GetTransform();
  // With nPosZ 1000 and diffPos (5, -20, 30) the object is placed at (5, -20, 1030).
  t.SetPosition(engine::Vector3{0, 0, nPosZ} + diffPos);
  t.SetLocalScale(scale);
  t.SetEulerAngles(rotation);
  wrapper->SetWrapTarget(go, isMask);
  Show(graph, wrapper);
}

// The wrapper is not told, so it goes on naming the object as its target; the next ReplaceTarget
// recognises an idle pooled object through InAPool and only detaches it. strPath must be spelt as
// it was when the object was taken, because PoolNameFor compares the text.
void PrefabLoader::ReturnGoWrapperPrefab(engine::Object* go, const std::string& strPath) {
  if (go == nullptr || strPath.empty()) return;
  ObjectPoolManager* pools = Pools();
  if (pools == nullptr) return;
  engine::Transform& t = go->GetTransform();
  // Undoes the placement BindGoWrapper gave it, so the next user of the pooled object does not
  // inherit it.
  t.SetLocalPosition({0, 0, 0});
  t.SetLocalScale({1, 1, 1});
  t.SetLocalRotation(engine::Quaternion::Identity());
  pools->Release(PoolNameFor(*pools, strPath), engine::Handle<engine::Object>(go), false);
}

int PrefabLoader::GetMillisecond() {
  // Time zones differ from UTC by whole minutes, so the local millisecond is
  // the universal one.
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  // For example, 1234567 milliseconds since the epoch give 567.
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
}

void PrefabLoader::SetPoolLimit(const std::string& poolName, int count, int maxCount) {
  if (ObjectPoolManager* pools = Pools()) pools->SetPoolLimit(poolName, count, maxCount);
}

}  // namespace Tarnwell
