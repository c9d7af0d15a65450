#pragma once

// Unpacking of zipped web replies: every file of the archive, in archive
// order, concatenated into one byte sequence.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ResManager {

struct ZipParseResult {
  std::vector<std::uint8_t> bytes;  // what was extracted, also when reading stopped early
  bool ok = true;
  std::string error;  // why reading stopped, empty when ok
};

class ZipUtility {
 public:
  // Unpacked output larger than this is refused, so a small archive cannot
  // expand into all of memory.
  static constexpr std::size_t DEFAULT_MAX_OUTPUT = 64u * 1024u * 1024u;

  // Any error ends the reading, writes the plain log line
  // "ParseZipStream 解压失败" + the error text and returns what was extracted
  // so far with `ok` false.
  static ZipParseResult ParseZipStream(std::span<const std::uint8_t> archive,
                                       std::size_t maxOutput = DEFAULT_MAX_OUTPUT);
};

}  // namespace ResManager
