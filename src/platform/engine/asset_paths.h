#pragma once

// Inside the engine: how the stand-in reads asset paths. Not part of the
// public seam.

#include <string>
#include <string_view>

#include "engine/asset_types.h"

namespace engine {

// Asset paths are matched ignoring (ASCII) case, as on a phone; this is the
// form they are compared in.
std::string AssetPathKey(std::string_view path);

// The kind an asset path implies by its extension (any case): ".prefab" a
// template, ".scene" a scene, ".png" a texture, ".wav" / ".ogg" / ".mp3" an
// audio clip, ".mp4" / ".m4v" / ".mov" / ".webm" / ".mkv" a video clip,
// ".asset" a post-processing profile, and everything else (".txt",
// ".lua.txt", ".json", ".bytes", ...) text.
AssetType AssetTypeOfPath(std::string_view path);

}  // namespace engine
