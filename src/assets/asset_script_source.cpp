#include "assets/asset_script_source.h"

#include <memory>

#include "assets/asset.h"
#include "assets/versions.h"
#include "engine/engine.h"

namespace Strata {

std::optional<Tarnwell::ScriptAsset> AssetScriptSource::Read(std::string_view assetPath) {
  std::string path(assetPath);
  if (!Versions::GetAsset(path)) {
    std::optional<std::string> bytes = engine_->ReadContent(assetPath);
    if (!bytes) return std::nullopt;
    return Tarnwell::ScriptAsset{std::move(*bytes), nullptr};
  }
  std::shared_ptr<Asset> asset = Asset::Load(path, engine::AssetType::Text);
  // A failed load gives up its own reference.
  if (!asset || asset->status != LoadableStatus::SuccessToLoad) return std::nullopt;
  const auto* text = asset->Get<engine::TextAsset>();
  if (!text) {
    asset->Release();
    return std::nullopt;
  }
  Tarnwell::ScriptAsset script{std::string(text->Bytes()), nullptr};
  // Holds nothing but the reference: letting go of the holder releases it.
  script.hold = std::shared_ptr<void>(nullptr, [asset](void*) { asset->Release(); });
  return script;
}

}  // namespace Strata
