#pragma once

// An engine on a virtual clock over a fresh root whose package holds one
// bundle of small test assets, built by the real content build and listed
// by a registered manifest, so everything loads through the asset package
// exactly as in the product. Frames are stepped; only the bundle file's
// opening on a worker thread is awaited with bounded polling.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "framework/facade.h"
#include "platform/engine/engine_fixture.h"
#include "resources/object_pool_manager.h"

namespace Strata {
class Asset;
}

namespace resources_test {

// "Assets/ResSource/" + name
std::string Res(const std::string& name);

// The template every pool test uses: "Hit" on layer 3 at (1, 2, 3) with a
// child "Spark" on layer 3.
inline const std::string kHitPath = "Assets/ResSource/Effects/Hit.prefab";
inline const std::string kMissPath = "Assets/ResSource/Effects/Missing.prefab";

// Registers a pool manager under the registry name the runtime finds it by,
// for as long as it lives.
class PoolRegistry : public Facade {
 public:
  explicit PoolRegistry(Tarnwell::ObjectPoolManager& pools) { AddManager("ObjectPoolManager", &pools); }
  ~PoolRegistry() override { ClearManagers(); }
};

// Warning and error lines logged while it lives.
class Problems {
 public:
  Problems();
  ~Problems();
  bool Mention(const std::string& text) const;
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  engine::LogListenerId id_;
};

class ResourcesTest : public ::testing::Test {
 protected:
  // Extra asset files (path -> bytes) to pack beside the standard ones.
  explicit ResourcesTest(std::map<std::string, std::string> extra = {});
  ~ResourcesTest() override;

  engine::Engine& E() { return *engine_; }
  void Frames(int count);
  // Steps frames until `done`, pausing between them for the bundle
  // worker; false after a bounded real time.
  bool StepUntil(const std::function<bool()>& done);
  // Steps whole frames for `seconds` of game time.
  void Seconds(double seconds);
  // Loads `path` and keeps one reference for the test, so later loads of
  // it complete without any worker (on the next frame).
  std::shared_ptr<Strata::Asset> Warm(const std::string& path);
  // The cached asset of a path, or null.
  static std::shared_ptr<Strata::Asset> Cached(const std::string& path);
  static int References(const std::string& path);

  enginetest::TempRoot root_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace resources_test
