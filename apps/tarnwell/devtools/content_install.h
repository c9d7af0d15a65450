#pragma once

// `tarnwell install PACKED ROOT`: lays out an installed root from what the
// content build wrote. ROOT/package/ receives the packed folder's package/
// files except those the bundles now hold, the built-in bundles with the
// manifest and its version file under package/Bundles/, and
// "PlayerSettings.json" naming them. `tarnwell run --root ROOT` then runs it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tarnwell::devtools {

// The packed folder's own copy of the source's package files.
inline constexpr const char* kPackageFolder = "package";

// The name of the one manifest in a packed folder (a file beside its
// "<name>.version", not one of the CRC-suffixed copies); the problem in
// `problem` when there is none or more than one.
std::string FindPackedManifest(const std::filesystem::path& packed, std::string& problem);

// Installs `packed` into `root` (created when missing); the settings trust
// `contentKeys` (public keys, see content_signing.h) for downloaded content.
// Returns the problem, or empty. Every file is written atomically.
std::string InstallPacked(const std::filesystem::path& packed, const std::filesystem::path& root,
                          const std::vector<std::string>& contentKeys = {});

// Copies every regular file under `from` to the same place under `to`,
// atomically, skipping the relative paths `skip` says to. The problem, or empty.
std::string CopyTree(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::function<bool(const std::string&)>& skip);

}  // namespace Tarnwell::devtools
