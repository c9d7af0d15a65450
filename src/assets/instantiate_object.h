#pragma once

// Instantiates an object template by asset path, over frames. The template
// asset stays referenced exactly as long as the instance exists: once the
// instance is destroyed, by Destroy or by anyone else (a scene change), the
// per-frame sweep releases it. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "assets/operation.h"
#include "engine/object.h"
#include "engine/tracked.h"

namespace Strata {

class Asset;

class InstantiateObject final : public Operation {
 public:
  // Every instantiation whose instance may still exist.
  static std::vector<std::shared_ptr<InstantiateObject>>& AllObjects();
  // Creates and starts it.
  static std::shared_ptr<InstantiateObject> InstantiateAsync(const std::string& path);
  // Per-frame sweep, after the operations' walk.
  static void UpdateObjects();
  // Forgets them all (driver gone); the instances are left to the engine.
  static void ClearAll();

  explicit InstantiateObject(std::string assetPath) : path(std::move(assetPath)) {}

  std::shared_ptr<Asset> asset;
  std::string path;
  engine::Handle<engine::Object> result;  // the instance

  void Start() override;
  void Update() override;
  // Destroys the instance and releases the template; before the instance
  // exists, cancels with "User Cancelled".
  void Destroy();
  std::string_view ClassName() const override { return "InstantiateObject"; }
};

}  // namespace Strata
