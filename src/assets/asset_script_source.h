#pragma once

// Script files through the asset loader: a script asset path that a
// registered manifest lists is loaded (at once) as a text asset from its
// bundle and stays referenced until the script loader lets it go; a path no
// manifest lists is read from the engine's own content (the package), as a
// scene no manifest lists is one the engine has.

#include <optional>
#include <string>
#include <string_view>

#include "scripthost/script_source.h"

namespace engine {
class Engine;
}

namespace Strata {

class AssetScriptSource final : public Tarnwell::ScriptSource {
 public:
  explicit AssetScriptSource(engine::Engine& engine) : engine_(&engine) {}
  std::optional<Tarnwell::ScriptAsset> Read(std::string_view assetPath) override;
  std::string Describe() const override { return "the asset bundles"; }

 private:
  engine::Engine* engine_;
};

}  // namespace Strata
