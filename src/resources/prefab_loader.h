#pragma once

// Puts 3D objects into UI screens for the scripts: instances of built-in
// templates (packed into the application) into 3D loaders, and instances of
// content templates or objects of a named pool into placeholders, through a
// wrapper (ui/go_wrapper.h) set as the placeholder's display object.
//
// Pools: an object of "fx/ring.prefab" comes from the pool named after the
// file, "ring", made for the template's full path when it does not exist.
// When that name already belongs to a pool of another template
// ("ui/ring.prefab"), the full path names the pool instead, so the wrong
// model is never shown; ReturnGoWrapperPrefab finds the same pool.
//
// Stateless; main thread only. Asynchronous completions come from the asset
// package's per-frame driver.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math.h"
#include "engine/object.h"
#include "ui/go_wrapper.h"
#include "ui/object.h"

namespace Tarnwell {

class ObjectPoolManager;

class PrefabLoader {
 public:
  static constexpr float kDefaultPosZ = ui::GoWrapper::kDefaultZ;
  static constexpr float kDefaultPoolCheckTime = 10;
  static constexpr int kDefaultMaxCount = 99;
  // The size AddGameObject gives a loader's content.
  static constexpr float kLoaderContentSide = 100;

  using WrapperPtr = std::shared_ptr<ui::GoWrapper>;
  using ObjectCallback = std::function<void(engine::Object*)>;

  // A new instance of the built-in template at strPath; null with an error line.
  static engine::Object* GetGameObject(const std::string& strPath);
  // The same, shown by the loader in place of the object it showed (which is
  // destroyed); null, changing nothing, when it cannot be made.
  static engine::Object* AddGameObject(ui::Loader3D* loader, const std::string& strPath);

  // Loads the content template strPath (below "Assets/ResSource/", without
  // ".prefab") now and shows it in `graph` through `wrapper` (or a new one),
  // turned to face the screen; the wrapper's object before is destroyed.
  static WrapperPtr AddShaderObject(WrapperPtr wrapper, ui::Object* graph, const std::string& strPath,
                                    float nPosZ = kDefaultPosZ);
  // Over frames: returns the wrapper (or a new one) at once and binds the
  // instance when it is made, then calls callFunc (if any) with it once.
  static WrapperPtr AddShaderObject(WrapperPtr wrapper, ui::Object* graph, const std::string& strPath,
                                    engine::Vector3 scale, engine::Vector3 rotation, engine::Vector3 diffPos,
                                    ObjectCallback callFunc, float nPosZ = kDefaultPosZ, bool isMask = false);
  // An object of the template's pool (see above), bound into `graph`. A pool
  // still loading binds its object once it is ready.
  static WrapperPtr AddPrefabOnPool(WrapperPtr wrapper, ui::Object* graph, const std::string& strPath,
                                    engine::Vector3 scale, engine::Vector3 rotation, engine::Vector3 diffPos,
                                    float nPosZ = kDefaultPosZ, bool isMask = false, int initSize = 0,
                                    float poolCheckTime = kDefaultPoolCheckTime, bool isRestoreLayer = true);
  // Shows `go` through `wrapper` in `graph`, placed at (0, 0, nPosZ) +
  // diffPos with the scale and Euler rotation given; isMask clones its
  // materials so the UI can clip it. The object shown before is destroyed.
  // A null go (or wrapper) changes nothing.
  static void BindGoWrapper(const WrapperPtr& wrapper, ui::Object* graph, engine::Object* go, engine::Vector3 scale,
                            engine::Vector3 rotation, engine::Vector3 diffPos, float nPosZ = kDefaultPosZ,
                            bool isMask = false);
  // Gives a pooled object back to the pool AddPrefabOnPool took it from,
  // placed at the origin, unrotated and unscaled. Nothing for a null go or
  // an empty path.
  static void ReturnGoWrapperPrefab(engine::Object* go, const std::string& strPath);
  static WrapperPtr GetWrapper() { return std::make_shared<ui::GoWrapper>(); }
  // The millisecond part (0 to 999) of the current local time.
  static int GetMillisecond();
  static void SetPoolLimit(const std::string& poolName, int count, int maxCount = kDefaultMaxCount);

  // strPath's file name without its extension ("fx/ring.prefab" -> "ring").
  static std::string FileStem(std::string_view strPath);
  // The pool that holds (or will hold) objects of strPath, as above.
  static std::string PoolNameFor(const ObjectPoolManager& pools, const std::string& strPath);
};

}  // namespace Tarnwell
