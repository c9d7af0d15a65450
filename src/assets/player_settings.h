#pragma once

// The build's settings asset "PlayerSettings": which bundles are built into
// the package and which manifests to initialise from it. The engine's
// built-in resources hold it as JSON, {"assets": [...], "manifests": [...]};
// a package without one gets an empty one.

#include <string>
#include <string_view>
#include <vector>

namespace Strata {

class PlayerSettings {
 public:
  static constexpr std::string_view kResourceName = "PlayerSettings";

  std::vector<std::string> assets;     // names of the built-in bundles
  std::vector<std::string> manifests;  // manifest names to initialise from the package

  // From the current engine's content ("PlayerSettings" or "PlayerSettings.json").
  // Missing: empty. Damaged: empty, with an error line.
  static PlayerSettings Load();
  // From JSON text; `problem` (may be null) says why nothing was read.
  static PlayerSettings Parse(std::string_view json, std::string* problem = nullptr);
  std::string ToJson() const;
};

}  // namespace Strata
