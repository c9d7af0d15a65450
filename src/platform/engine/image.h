#pragma once

// Pixels in memory: what a camera draws into, what a picture is written from.
// Rows run top to bottom; each pixel is 0xAARRGGBB with the colour
// premultiplied by alpha (the layout the software renderer draws in).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

class Image {
 public:
  // Larger sides are refused: a size from outside must not drive a huge allocation.
  static constexpr int kMaxSide = 8192;

  Image() = default;
  // A transparent image; sides outside 1..kMaxSide give an empty image.
  Image(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return pixels_.empty(); }
  std::uint32_t* Data() { return pixels_.data(); }
  const std::uint32_t* Data() const { return pixels_.data(); }
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

  // x from the left, y from the top; transparent outside the image.
  Color GetPixel(int x, int y) const;
  void Fill(Color color);

  // PNG bytes (8-bit RGBA, no premultiplication); the same pixels always
  // give the same bytes.
  std::string EncodePng() const;
  // Nothing with `problem` set when the bytes are not a PNG of allowed size.
  static std::optional<Image> DecodePng(std::string_view bytes, std::string* problem = nullptr);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// Writes the file atomically (temporary name, then rename); the problem, or empty.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace engine
