#pragma once

// File helpers of the asset package: the CRC-32 every manifest, version file
// and download check uses, the check that keeps names from manifests and
// servers inside their folder, and atomic file replacement.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace Strata {

class Utility {
 public:
  static constexpr std::string_view buildPath = "Bundles";
  static constexpr std::string_view unsupportedPlatform = "Unsupported";

  // Byte units, largest first, as FormatBytes writes them.
  static constexpr std::uint64_t byteUnits[] = {1ull << 30, 1ull << 20, 1ull << 10, 1};
  static constexpr std::string_view byteUnitNames[] = {"GB", "MB", "KB", "B"};

  // "0 B", "1023 B", "1.5 MB": the largest unit not above the value, with
  // up to two decimals and no trailing zeros.
  static std::string FormatBytes(std::uint64_t bytes);

  // The content server's folder for a platform: "Android", "Windows",
  // "WebGL", "iOS", or "Unsupported".
  static std::string GetPlatformName(std::string_view platform);

  // Standard CRC-32 (zip, PNG) of a whole file, read 4096 bytes at a time;
  // 0 for a missing or unreadable file.
  static std::uint32_t ComputeCRC32(const std::string& path);
  // Of the rest of a stream.
  static std::uint32_t ComputeCRC32(std::istream& stream);
  // Of bytes in memory; `crc` continues an earlier value.
  static std::uint32_t ComputeCRC32(std::string_view bytes, std::uint32_t crc = 0);

  // A name that may be appended to a folder: relative, "/"-separated, with no
  // empty, "." or ".." part, no backslash, drive, NUL or control character.
  static bool IsSafeRelativeName(std::string_view name);
  // folder / name when the name is safe, nothing otherwise.
  static std::optional<std::filesystem::path> PathInside(const std::filesystem::path& folder, std::string_view name);

  // Replaces `path` by `bytes` through a temporary file and a rename (the
  // engine's writer), creating the folder when missing. Returns an error
  // text, empty on success.
  static std::string WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
  // The same for a copy of another file.
  static std::string CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);
  // Reads a whole file; nothing when it cannot be read.
  static std::optional<std::string> ReadFile(const std::filesystem::path& path);
  // The temporary name a file is written under before it is renamed into place.
  static std::filesystem::path TemporaryNameFor(const std::filesystem::path& path);

  // Length of a regular file, nothing when there is none.
  static std::optional<std::uint64_t> FileLength(const std::filesystem::path& path);
  // Deletes a file if present; never fails.
  static void DeleteFile(const std::filesystem::path& path);
};

}  // namespace Strata
