#pragma once

// The build's settings asset "PlayerSettings": which bundles are built into
// the package, which manifests to initialise from it, which keys downloaded
// content must be signed with, and which unsafe Lua libraries the scripts may
// use. The engine's built-in resources hold it as JSON:
//
//   {"assets": [...], "manifests": [...],
//    "contentKeys": ["<base64 Ed25519 public key>", ...],
//    "scriptLibraries": ["os.execute", "io.popen", "package.loadlib", "ffi", "debug"]}
//
// A package without one gets an empty one: nothing downloaded is trusted and
// the scripts get none of the unsafe libraries.

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
}

namespace Strata {

class PlayerSettings {
 public:
  static constexpr std::string_view kResourceName = "PlayerSettings";

  std::vector<std::string> assets;           // names of the built-in bundles
  std::vector<std::string> manifests;        // manifest names to initialise from the package
  std::vector<std::string> contentKeys;      // public keys a downloaded manifest may be signed with
  std::vector<std::string> scriptLibraries;  // unsafe Lua libraries the scripts are allowed

  // From the engine's content ("PlayerSettings" or "PlayerSettings.json").
  // Missing: empty. Damaged: empty, with an error line.
  static PlayerSettings Load(engine::Engine& engine);
  static PlayerSettings Load();  // from the current engine's, if any
  // From JSON text; `problem` (may be null) says why nothing was read.
  static PlayerSettings Parse(std::string_view json, std::string* problem = nullptr);
  std::string ToJson() const;
};

}  // namespace Strata
