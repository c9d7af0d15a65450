#pragma once

// Frames of the game protocol, both directions: a 4-byte signed body length
// (least significant byte first), a reserved byte, a compression flag byte,
// then the body.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Mina {

inline constexpr std::size_t MINA_HEADER_BYTES = 6;
// The largest body (and the largest inflated body) accepted by default.
inline constexpr std::size_t DEFAULT_MAX_BODY_BYTES = 16u * 1024u * 1024u;

void AppendMinaHeader(std::vector<std::uint8_t>& out, std::int32_t length, std::uint8_t reserved,
                      std::uint8_t compressionFlag);

// Header and body as one buffer; outgoing frames are never compressed.
std::vector<std::uint8_t> BuildMinaFrame(std::span<const std::uint8_t> body, std::uint8_t compressionFlag = 0);

// Cuts whole frames out of the received byte stream. A frame is handled only
// when more than the 6 header bytes are buffered and its whole body has
// arrived, so a frame with an empty body waits for one more byte behind it.
class MinaFrameSplitter {
 public:
  using FrameHandler = std::function<void(std::span<const std::uint8_t> body, bool compressed)>;

  explicit MinaFrameSplitter(std::size_t maxBodyBytes = DEFAULT_MAX_BODY_BYTES) : maxBodyBytes_(maxBodyBytes) {}

  // Appends the bytes of one read and hands every complete frame to `onFrame`,
  // in order. A header announcing a negative length or more than the maximum
  // throws std::runtime_error, as does anything `onFrame` throws; the splitter
  // is then to be cleared before it is used again.
  void Feed(std::span<const std::uint8_t> bytes, const FrameHandler& onFrame);

  void Clear();
  std::size_t BufferedBytes() const { return memStream_.size(); }

 private:
  std::vector<std::uint8_t> memStream_;  // received bytes not yet consumed as whole frames
  std::size_t maxBodyBytes_;
};

}  // namespace Mina
