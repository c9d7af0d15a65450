#pragma once

// The bundles one asset or scene needs: its own bundle first, then the
// bundles its manifest says it depends on, each requested from the bundle
// cache and held by one reference until the dependencies are unloaded.
// Dependencies of dependencies are not followed: the manifest lists every
// bundle that is needed. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "assets/loadable.h"

namespace engine {
class Bundle;
}

namespace Strata {

class Bundle;

class Dependencies final : public Loadable {
 public:
  // For the asset or scene at `path` (a full asset path).
  static std::shared_ptr<Dependencies> Create(const std::string& path);

  std::vector<std::shared_ptr<Bundle>> bundles;  // the own bundle first
  std::shared_ptr<Bundle> bundle;                // the own bundle

  // The own bundle's engine bundle, or null.
  std::shared_ptr<engine::Bundle> assetBundle() const;

  void LoadImmediate() override;
  std::string_view ClassName() const override { return "Dependencies"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;
};

}  // namespace Strata
