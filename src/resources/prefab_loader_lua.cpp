// PrefabLoader as the scripts use it: static operations taking UI objects
// (placeholders, 3D loaders), wrappers made by `PrefabLoader.GetWrapper()`
// and engine objects. Optional arguments take their usual defaults; the
// asynchronous AddShaderObject calls its function once and lets go of it.

#include <optional>
#include <string>

#include "engine/math.h"
#include "engine/object.h"
#include "lua/binding.h"
#include "resources/prefab_loader.h"
#include "resources/resources_lua.h"
#include "scripthost/script_call.h"
#include "ui/go_wrapper.h"
#include "ui/object.h"

namespace ResManager {
namespace {

using Tarnwell::PrefabLoader;
using Wrapper = PrefabLoader::WrapperPtr;
using Graph = engine::Handle<ui::Object>;
using Go = engine::Handle<engine::Object>;
using engine::Vector3;

// Taken from the C++ class so that a script leaving the depth out gets the same value as C++ code
// doing so.
constexpr float kPosZ = PrefabLoader::kDefaultPosZ;

}  // namespace

// The lambdas turn handles into plain pointers just before the call, so a UI or engine object that
// has gone arrives as null, and objects handed back are wrapped in Go. Default arguments of C++
// functions do not carry over to a binding, so optional ones are taken as std::optional and filled
// in here. value_or replaces only a missing argument: a poolCheckTime of 0 stays 0.
void RegisterPrefabLoaderLua(lua::State& state) {
  lua::ClassBuilder<PrefabLoader>(state, "PrefabLoader")
      .Static("GetGameObject", [](const std::string& path) { return Go(PrefabLoader::GetGameObject(path)); })
      .Static("AddGameObject",
              [](engine::Handle<ui::Loader3D> loader, const std::string& path) {
                // A loader that has gone becomes null here, which AddGameObject answers with a
                // warning and null.
                return Go(PrefabLoader::AddGameObject(loader.Get(), path));
              })
      .Static(
          "AddShaderObject",
          [](Wrapper wrapper, Graph graph, const std::string& path, Vector3 scale, Vector3 rotation, Vector3 diffPos,
             lua::FunctionRef callFunc, std::optional<float> posZ, std::optional<bool> isMask) {
            // Left empty when the script gives no function, because AddShaderObject tests the
            // callback before calling it; a lambda around an unset function would pass that test.
            PrefabLoader::ObjectCallback done;
            if (callFunc) {
              // Moving the function into the closure ties its lifetime to the pending load. `made`
              // can be null, and the script then gets an empty handle.
              done = [f = std::move(callFunc)](engine::Object* made) { Tarnwell::CallWhileOpen(f, Go(made)); };
            }
            return PrefabLoader::AddShaderObject(std::move(wrapper), graph.Get(), path, scale, rotation, diffPos,
                                                 std::move(done), posZ.value_or(kPosZ), isMask.value_or(false));
          },
          [](Wrapper wrapper, Graph graph, const std::string& path, std::optional<float> posZ) {
            // This shorter form differs from the fourth argument on: an optional depth where the
            // longer one takes a scale vector.
            return PrefabLoader::AddShaderObject(std::move(wrapper), graph.Get(), path, posZ.value_or(kPosZ));
          })
      .Static("AddPrefabOnPool",
              [](Wrapper wrapper, Graph graph, const std::string& path, Vector3 scale, Vector3 rotation,
                 Vector3 diffPos, std::optional<float> posZ, std::optional<bool> isMask, std::optional<int> initSize,
                 std::optional<float> poolCheckTime, std::optional<bool> isRestoreLayer) {
                return PrefabLoader::AddPrefabOnPool(std::move(wrapper), graph.Get(), path, scale, rotation, diffPos,
                                                     posZ.value_or(kPosZ), isMask.value_or(false), initSize.value_or(0),
                                                     poolCheckTime.value_or(PrefabLoader::kDefaultPoolCheckTime),
                                                     isRestoreLayer.value_or(true));
              })
      .Static("BindGoWrapper",
              [](Wrapper wrapper, Graph graph, Go go, Vector3 scale, Vector3 rotation, Vector3 diffPos,
                 std::optional<float> posZ, std::optional<bool> isMask) {
                PrefabLoader::BindGoWrapper(wrapper, graph.Get(), go.Get(), scale, rotation, diffPos,
                                            posZ.value_or(kPosZ), isMask.value_or(false));
              })
      .Static("ReturnGoWrapperPrefab",
              [](Go go, const std::string& path) { PrefabLoader::ReturnGoWrapperPrefab(go.Get(), path); })
      .Static("GetWrapper", &PrefabLoader::GetWrapper)
      .Static("GetMillisecond", &PrefabLoader::GetMillisecond)
      .Static("SetPoolLimit", [](const std::string& poolName, int count, std::optional<int> maxCount) {
        // SetPoolLimit("ring", 5) from a script passes 99 as the maximum.
        PrefabLoader::SetPoolLimit(poolName, count, maxCount.value_or(PrefabLoader::kDefaultMaxCount));
      });
}

}  // namespace ResManager
