/*
 * Keeps pixels premultiplied in memory and converts them to and from the straight alpha of PNG
 * with libpng's simplified API. Fill and DecodePng multiply colour by alpha on the way in;
 * GetPixel and EncodePng divide it out again. The file writer at the end is independent of Image
 * and takes any bytes.
 */
#include "engine/image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace engine {
namespace {

std::uint8_t Channel(float value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

// (1, 0.5, 0, 0.5) gives alpha 128, red 128 and green 64, so 0x80804000.
std::uint32_t Premultiplied(Color c) {
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  return (std::uint32_t(Channel(a)) << 24) | (std::uint32_t(Channel(c.r * a)) << 16) |
         (std::uint32_t(Channel(c.g * a)) << 8) | Channel(c.b * a);
}

// Divides with rounding: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 has no
// colour to recover and would divide by zero; the cap at 255 covers a channel larger than its
// alpha.
std::uint8_t Unpremultiply(std::uint32_t channel, std::uint32_t alpha) {
  if (alpha == 0) return 0;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
}

}  // namespace

Image::Image(int width, int height) {
  // Returning here leaves both sides 0 and no pixels, so a refused size shows as Empty().
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * height, 0);
}

Color Image::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
  const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
  const std::uint32_t a = p >> 24;
  return {Unpremultiply((p >> 16) & 0xff, a) / 255.0f, Unpremultiply((p >> 8) & 0xff, a) / 255.0f,
          Unpremultiply(p & 0xff, a) / 255.0f, a / 255.0f};
}

void Image::Fill(Color color) { std::fill(pixels_.begin(), pixels_.end(), Premultiplied(color)); }

std::string Image::EncodePng() const {
  if (Empty()) return {};
  std::vector<std::uint8_t> rgba(pixels_.size() * 4);
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    const std::uint32_t p = pixels_[i], a = p >> 24;
    rgba[i * 4 + 0] = Unpremultiply((p >> 16) & 0xff, a);
    rgba[i * 4 + 1] = Unpremultiply((p >> 8) & 0xff, a);
    rgba[i * 4 + 2] = Unpremultiply(p & 0xff, a);
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(a);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only works out the size; the second call writes the bytes. The row
  // stride of 0 means tightly packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

std::optional<Image> Image::DecodePng(std::string_view bytes, std::string* problem) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    if (problem) *problem = std::string("not a PNG image (") + image.message + ")";
    png_image_free(&image);
    return std::nullopt;
  }
  // Only the header has been read so far, so an oversized picture is refused before its pixel
  // buffer is allocated.
  if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide) {
    if (problem) *problem = "the PNG image is larger than " + std::to_string(kMaxSide) + " pixels a side";
    png_image_free(&image);
    return std::nullopt;
  }
  // Asks libpng to convert whatever colour type the file has to 8-bit RGBA, which the loop below
  // relies on.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    if (problem) *problem = std::string("the PNG image cannot be decoded (") + image.message + ")";
    png_image_free(&image);
    return std::nullopt;
  }
  Image out(static_cast<int>(image.width), static_cast<int>(image.height));
  for (std::size_t i = 0; i < out.pixels_.size(); ++i) {
    const std::uint32_t a = rgba[i * 4 + 3];
    // Rounds to nearest: 200 at alpha 128 is (25600 + 127) / 255 = 100. The result cannot exceed
    // the alpha, so the shifted channels never overlap.
    auto pre = [&](std::uint32_t c) { return (c * a + 127) / 255; };
    out.pixels_[i] = (a << 24) | (pre(rgba[i * 4]) << 16) | (pre(rgba[i * 4 + 1]) << 8) | pre(rgba[i * 4 + 2]);
  }
  return out;
}

// The bytes go to a neighbour named `path`.partial, which then replaces the target by a rename.
// When a step fails, the temporary file is removed if possible and an existing target keeps its
// content.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path temporary = target.string() + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write '" + temporary.string() + "'";
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out now, so a failed write shows in the test below and not unseen in
    // the destructor.
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return "cannot write '" + temporary.string() + "'";
    }
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    // A separate code, so that the clean-up does not overwrite the rename error reported below.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return "cannot move the picture to '" + path + "': " + ec.message();
  }
  return {};
}

}  // namespace engine
