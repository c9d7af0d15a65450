/*
 * Packs message bodies into length-prefixed frames for sending and cuts the received byte stream
 * back into them. Received bytes collect in memStream_ across reads, and Feed walks a position
 * over the whole frames, then erases them in one step at its end. A bad length is refused before
 * its body is waited for, so it cannot make the buffer grow.
 */
#include "net/mina_frame.h"

#include <stdexcept>
#include <string>

namespace Mina {

void AppendMinaHeader(std::vector<std::uint8_t>& out, std::int32_t length, std::uint8_t reserved,
                      std::uint8_t compressionFlag) {
  const auto bits = static_cast<std::uint32_t>(length);
  // Lowest byte first: a length of 300 (0x012C) goes out as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
  out.push_back(reserved);
  out.push_back(compressionFlag);
}

std::vector<std::uint8_t> BuildMinaFrame(std::span<const std::uint8_t> body, std::uint8_t compressionFlag) {
  if (body.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("frame body too long");
  std::vector<std::uint8_t> frame;
  frame.reserve(MINA_HEADER_BYTES + body.size());
  AppendMinaHeader(frame, static_cast<std::int32_t>(body.size()), 0, compressionFlag);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

void MinaFrameSplitter::Feed(std::span<const std::uint8_t> bytes, const FrameHandler& onFrame) {
  memStream_.insert(memStream_.end(), bytes.begin(), bytes.end());
  std::size_t position = 0;
  while (memStream_.size() - position > MINA_HEADER_BYTES) {
    const std::uint8_t* header = memStream_.data() + position;
    const auto length = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
        static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24);
    const bool compressed = header[5] != 0;  // header[4] is reserved
    if (length < 0 || static_cast<std::size_t>(length) > maxBodyBytes_) {
      throw std::runtime_error("frame header announces a body of " + std::to_string(length) + " bytes");
    }
    const std::size_t bodyStart = position + MINA_HEADER_BYTES;
    // The loop condition saw more than 6 bytes behind position, so bodyStart is within the buffer
    // and the unsigned subtraction cannot wrap.
    if (memStream_.size() - bodyStart < static_cast<std::size_t>(length)) break;  // wait for the rest
    position = bodyStart + static_cast<std::size_t>(length);
    // The span points into memStream_ and is good only during this call. A throw skips the erase
    // below, so without Clear() the handled frames would come up again.
    onFrame(std::span<const std::uint8_t>(memStream_.data() + bodyStart, static_cast<std::size_t>(length)), compressed);
  }
  // Only the unread remainder survives; it moves only when a frame was consumed.
  if (position > 0) memStream_.erase(memStream_.begin(), memStream_.begin() + static_cast<std::ptrdiff_t>(position));
}

void MinaFrameSplitter::Clear() {
  memStream_.clear();
  memStream_.shrink_to_fit();
}

}  // namespace Mina
