#pragma once

// gzip bodies of the game protocol (zlib).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Mina {

// Inflates one gzip stream. Throws std::runtime_error for data that is not
// gzip, is damaged or ends early, and for output beyond `maxOutput` bytes (so
// a small body cannot expand into all of memory).
std::vector<std::uint8_t> Gunzip(std::span<const std::uint8_t> compressed, std::size_t maxOutput);

// Deflates into one gzip stream (the development server's compressed replies).
std::vector<std::uint8_t> Gzip(std::span<const std::uint8_t> plain);

}  // namespace Mina
