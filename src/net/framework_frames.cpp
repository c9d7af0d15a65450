/*
 * Builds length-prefixed frames and cuts them out of a received stream again. BuildFrame keeps no
 * state, while FrameReader carries the unconsumed tail from one Feed to the next, so one reader
 * serves one stream, fed in order.
 */
#include "net/framework_frames.h"

namespace Tarnwell {

std::optional<std::vector<std::uint8_t>> BuildFrame(std::span<const std::uint8_t> body) {
  if (body.size() > MAX_FRAME_BODY) return std::nullopt;
  std::vector<std::uint8_t> frame;
  frame.reserve(FRAME_HEADER_BYTES + body.size());
  frame.push_back(static_cast<std::uint8_t>(body.size() & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(body.size() >> 8));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::vector<std::vector<std::uint8_t>> FrameReader::Feed(std::span<const std::uint8_t> bytes) {
  m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
  std::vector<std::vector<std::uint8_t>> bodies;
  std::size_t pos = 0;
  // ">=" rather than "more than 2": a zero-length frame at the end of what
  // arrived is complete and must not wait for unrelated later bytes.
  while (m_pending.size() - pos >= FRAME_HEADER_BYTES) {
    // The bytes 2C 01 give 0x2C | 0x100, a length of 300.
    const std::size_t length = m_pending[pos] | (std::size_t{m_pending[pos + 1]} << 8);
    if (m_pending.size() - pos - FRAME_HEADER_BYTES < length) break;
    const auto bodyStart = m_pending.begin() + static_cast<std::ptrdiff_t>(pos + FRAME_HEADER_BYTES);
    bodies.emplace_back(bodyStart, bodyStart + static_cast<std::ptrdiff_t>(length));
    pos += FRAME_HEADER_BYTES + length;
  }
  // Consumed frames are erased once, after the loop, because pos indexes into m_pending until
  // then. The returned bodies are copies and outlive the erase.
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(pos));
  return bodies;
}

}  // namespace Tarnwell
