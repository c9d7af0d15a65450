#pragma once

// The small file beside a manifest, "version,size,crc" on one line, that tells
// cheaply whether a copy of the manifest is current.

#include <cstdint>
#include <string>

namespace Strata {

class ManifestVersionFile {
 public:
  int version = 0;
  std::uint32_t crc = 0;

  // A missing file, or one with fewer than three fields, reads as 0 and 0.
  static ManifestVersionFile Load(const std::string& path);
  // The file's text for a manifest of this version, byte length and CRC.
  static std::string Text(int version, std::uint64_t size, std::uint32_t crc);
};

}  // namespace Strata
