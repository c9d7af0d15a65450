/*
 * Reads and writes the one-line version file; Text writes the size, but Load does not keep it.
 */
#include "assets/manifest_version_file.h"

#include <fmt/format.h>

#include "assets/string_extensions.h"
#include "assets/utility.h"

namespace Strata {

ManifestVersionFile ManifestVersionFile::Load(const std::string& path) {
  ManifestVersionFile file;
  const auto text = Utility::ReadFile(path);
  if (!text) return file;
  const auto fields = StringExtensions::Split(*text, ',');
  // "12,3456,789" gives version 12 and CRC 789. Fields past the third are ignored.
  if (fields.size() < 3) return file;
  file.version = StringExtensions::IntValue(fields[0]);
  file.crc = StringExtensions::UIntValue(fields[2]);
  return file;
}

std::string ManifestVersionFile::Text(int version, std::uint64_t size, std::uint32_t crc) {
  return fmt::format("{},{},{}", version, size, crc);
}

}  // namespace Strata
