#pragma once

// Frames of the framework socket, both directions: a 2-byte unsigned body
// length, least significant byte first, then the body. A received body starts
// with its 2-byte protocol number.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Tarnwell {

inline constexpr std::size_t FRAME_HEADER_BYTES = 2;
inline constexpr std::size_t MAX_FRAME_BODY = 0xFFFF;

// The frame for `body`, or nothing when the body is too long for a 16-bit
// length (a cut length would desynchronise the stream for every later frame).
std::optional<std::vector<std::uint8_t>> BuildFrame(std::span<const std::uint8_t> body);

// Cuts complete frames out of a byte stream that arrives in arbitrary pieces.
// A length larger than what has arrived waits for the rest.
class FrameReader {
 public:
  // Appends received bytes and returns the bodies of every frame now complete,
  // in stream order. Bytes of an incomplete frame stay for the next call.
  std::vector<std::vector<std::uint8_t>> Feed(std::span<const std::uint8_t> bytes);

  std::size_t PendingBytes() const { return m_pending.size(); }
  void Reset() { m_pending.clear(); }

 private:
  std::vector<std::uint8_t> m_pending;
};

}  // namespace Tarnwell
