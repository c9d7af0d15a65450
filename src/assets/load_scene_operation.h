#pragma once

// Loads a scene through the asset loader once the version registry is
// initialised, starting the initialisation when nobody has yet: what the
// application's start-up waits for before its first scene. Succeeds when the
// scene has loaded; fails with the scene's error otherwise. It ignores the
// frame budget, as the start-up must not starve.

#include <memory>
#include <string>

#include "assets/operation.h"

namespace Strata {

class InitializeVersions;
class Scene;

class LoadSceneOperation final : public Operation {
 public:
  static std::shared_ptr<LoadSceneOperation> LoadAsync(const std::string& assetPath);

  explicit LoadSceneOperation(std::string assetPath) : path(std::move(assetPath)) {}

  std::string path;
  std::shared_ptr<InitializeVersions> initialization;
  std::shared_ptr<Scene> scene;

  void Start() override;
  void Update() override;
  std::string_view ClassName() const override { return "LoadSceneOperation"; }
};

}  // namespace Strata
