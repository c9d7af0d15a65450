#pragma once

// The content build (`tarnwell pack SRC OUT`): reads a content source folder
// and its build file, and writes into OUT the bundles (zip archives whose
// entries are named by asset path), the manifest, its version file, the
// CRC-suffixed copies and, when asked, the binary pack. The same source gives
// the same bytes: entries are sorted and carry fixed times and attributes.
//
// Build file SRC/build.json:
//
//   {
//     "manifest": "qv",                 // manifest name (lower case)
//     "version": 3,                     // content version
//     "appVersion": "0.1.0",            // application version it is built for
//     "binary": false,                  // also write the binary pack "qv.bin"
//     "bundles": [
//       { "name": "lua.bundle",
//         "folders": [ { "from": "scripts", "as": "Assets/Code/Tarnwell/Lua" },
//                      "Assets/ResSource/Tips" ],   // a string: same path both ways
//         "deps": [ "base.bundle" ] },             // bundles it needs, by name
//       ...
//     ],
//     "groups": [ { "name": "login", "bundles": [ "lua.bundle" ] } ]
//   }
//
// Every regular file under a folder's "from" (relative to SRC) becomes the
// asset "as" + "/" + its path below "from". Names and folders must stay inside
// their folders: absolute paths, "..", backslashes and drives are refused.

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwell::devtools {

inline constexpr const char* kBuildFileName = "build.json";

struct BuiltBundle {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::size_t assets = 0;
};

struct ContentBuildResult {
  std::string error;  // empty on success
  std::string manifestName;
  int version = 0;
  std::uint64_t manifestSize = 0;
  std::uint32_t manifestCrc = 0;
  std::string suffixedName;  // N_C
  bool binary = false;
  std::vector<BuiltBundle> bundles;
};

// Builds SRC into OUT (created when missing). `forceBinary` writes the binary
// pack whatever the build file says.
ContentBuildResult BuildContent(const std::string& sourceDir, const std::string& outDir, bool forceBinary = false);

// The summary the pack command prints: one row per bundle with its size and
// CRC, then the manifest's line.
std::string SummaryTable(const ContentBuildResult& result);

}  // namespace Tarnwell::devtools
