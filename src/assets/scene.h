#pragma once

// Scenes by asset path. Loading one replaces the shown scene (single mode):
// a scene that a registered manifest lists is loaded from its bundle after
// that bundle and its dependencies (BundledScene); any other one is one the
// engine already has (Scene). The scene being replaced, and through it its
// bundles, is unloaded only once the new one has loaded, so bundles both use
// stay loaded throughout. Scenes are not cached: every request makes one.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/loadable.h"

namespace engine {
class SceneLoadOperation;
}

namespace Strata {

class Dependencies;

// Additive loading is not offered: the engine shows one scene at a time.
enum class LoadSceneMode { Single = 0, Additive = 1 };

class Scene : public Loadable {
 public:
  using Callback = std::function<void(Scene&)>;

  static std::vector<std::shared_ptr<Scene>>& Unused();
  static inline std::shared_ptr<Scene> main;     // the scene that is shown (or being loaded to be)
  static inline std::shared_ptr<Scene> current;  // the scene most recently requested

  // An empty path throws std::invalid_argument naming "assetPath".
  static std::shared_ptr<Scene> LoadAsync(const std::string& assetPath, Callback completed = {}, bool additive = false);
  // A scene the engine loads from the scenes it has (not from a bundle).
  static std::shared_ptr<Scene> Create(const std::string& assetPath, bool additive);
  // Per-frame sweep: once the current scene is done, the unused ones are unloaded.
  static void UpdateScenes();
  // Forgets every scene (driver gone).
  static void ClearAll();

  std::vector<Callback> completed;
  std::string sceneName;
  std::shared_ptr<engine::SceneLoadOperation> operation;
  LoadSceneMode loadSceneMode = LoadSceneMode::Single;

  std::string_view ClassName() const override { return "Scene"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnComplete() override;
  void OnUnused() override;
  void OnUnload() override;
  // Names the scene and takes over from the shown one; false (failed) for
  // a mode the engine lacks.
  bool Prepare();
  void StartEngineLoad(const std::string& nameOrPath);
  void UpdateLoading();
};

class BundledScene final : public Scene {
 public:
  // A BundledScene when a registered manifest lists the path, else a Scene.
  static std::shared_ptr<Scene> Create(const std::string& assetPath, bool additive);

  std::shared_ptr<Dependencies> dependencies;

  std::string_view ClassName() const override { return "BundledScene"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;
};

}  // namespace Strata
