#pragma once

// Inside the engine: how the stand-in's asset files become engine objects.
// Not part of the public seam.

#include <memory>
#include <string>
#include <string_view>

#include "engine/asset_types.h"

namespace engine {

// Turns an asset's bytes into an object of `type` (not Any). Null with
// `problem` set when the bytes are not such an asset.
std::unique_ptr<AssetObject> DecodeAsset(std::string path, AssetType type, std::string bytes, std::string* problem);

}  // namespace engine
