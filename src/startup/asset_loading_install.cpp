/*
 * Connects the asset package to the runtime through a component class, a script source factory and
 * a scene loader. The scene loader starts a LoadSceneOperation and wraps it in LoadThroughAssets,
 * which answers IsDone and Succeeded from it. RemoveAssetLoading clears the two hooks but leaves
 * the component class registered.
 */
#include "startup/asset_loading_install.h"

#include <memory>
#include <string>

#include "assets/asset_script_source.h"
#include "assets/load_scene_operation.h"
#include "assets/startup.h"
#include "assets/versions.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "scripthost/lua_manager.h"
#include "startup/main.h"

namespace Strata {

namespace {

// The start-up waits for this.
class LoadThroughAssets final : public Tarnwell::SceneLoad {
 public:
  explicit LoadThroughAssets(std::shared_ptr<LoadSceneOperation> operation) : operation_(std::move(operation)) {}
  bool IsDone() const override { return operation_->isDone(); }
  // Any status other than Success reads as false, so the answer is meaningful only once IsDone()
  // is true.
  bool Succeeded() const override { return operation_->status == OperationStatus::Success; }

 private:
  // Shared ownership keeps the operation alive for as long as the wrapper is held.
  std::shared_ptr<LoadSceneOperation> operation_;
};

}  // namespace

void InstallAssetLoading() {
  Versions::Reset();
  engine::ComponentClasses::Register<Startup>("Startup");
  Tarnwell::LuaManager::SetScriptSourceFactory(
      [](engine::Engine& engine) { return std::make_shared<AssetScriptSource>(engine); });
  Tarnwell::Main::SetSceneLoader(
      [](engine::Engine&, std::string_view path) -> std::shared_ptr<const Tarnwell::SceneLoad> {
        // The path arrives as a view, so the load is given a string of its own.
        return std::make_shared<LoadThroughAssets>(LoadSceneOperation::LoadAsync(std::string(path)));
      });
}

void RemoveAssetLoading() {
  Tarnwell::LuaManager::SetScriptSourceFactory({});
  Tarnwell::Main::SetSceneLoader({});
}

}  // namespace Strata
