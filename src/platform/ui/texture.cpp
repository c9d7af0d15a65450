/*
 * Pairs shared pixels with a rectangle that is clipped once, on construction, so the reading
 * methods can index the image by region without checking its edges again. Coordinates given to
 * GetPixel are relative to the region. Dispose may drop the pixels but leaves the region, so
 * readers test the pointer and not the size.
 */
#include "ui/texture.h"

#include <algorithm>

namespace ui {
namespace {

TextureRegion WholeOf(const engine::Image* image) {
  return image != nullptr ? TextureRegion{0, 0, image->Width(), image->Height()} : TextureRegion{};
}

TextureRegion ClippedTo(const engine::Image* image, TextureRegion region) {
  if (image == nullptr) return {};
  const int left = std::clamp(region.x, 0, image->Width());
  const int top = std::clamp(region.y, 0, image->Height());
  // Measured from the unclipped x, so cutting the left edge does not shift the right one. On a 64
  // by 64 image, {50, -10, 30, 20} becomes {50, 0, 14, 10}; a rectangle wholly outside ends up
  // with no area.
  const int right = std::clamp(region.x + std::max(region.width, 0), left, image->Width());
  const int bottom = std::clamp(region.y + std::max(region.height, 0), top, image->Height());
  return {left, top, right - left, bottom - top};
}

}  // namespace

// The region is worked out from pixels_, not the moved-from parameter, which relies on pixels_
// being declared before region_.
Texture::Texture(std::shared_ptr<const engine::Image> pixels, DestroyMethod method)
    : pixels_(std::move(pixels)), region_(WholeOf(pixels_.get())), method_(method) {}

Texture::Texture(std::shared_ptr<const engine::Image> pixels, TextureRegion region, DestroyMethod method)
    : pixels_(std::move(pixels)), region_(ClippedTo(pixels_.get(), region)), method_(method) {}

std::shared_ptr<Texture> Texture::FromPng(std::string_view bytes, std::string* problem) {
  std::optional<engine::Image> image = engine::Image::DecodePng(bytes, problem);
  if (!image) return nullptr;
  return std::make_shared<Texture>(std::make_shared<const engine::Image>(std::move(*image)));
}

engine::Image Texture::CopyRegion() const {
  if (!pixels_ || region_.width < 1 || region_.height < 1) return {};
  engine::Image copy(region_.width, region_.height);
  for (int row = 0; row < region_.height; ++row) {
    // Source rows are a whole image width apart, copied rows only a region width, hence the copy
    // row by row.
    const std::uint32_t* from =
        pixels_->Data() + static_cast<std::size_t>(region_.y + row) * pixels_->Width() + region_.x;
    std::copy(from, from + region_.width, copy.Data() + static_cast<std::size_t>(row) * region_.width);
  }
  return copy;
}

std::string Texture::EncodePng() const { return CopyRegion().EncodePng(); }

engine::Color Texture::GetPixel(int x, int y) const {
  // Tested against the region, so a sprite never shows its neighbours on the atlas.
  if (!pixels_ || x < 0 || y < 0 || x >= region_.width || y >= region_.height) return engine::Color::Clear();
  return pixels_->GetPixel(region_.x + x, region_.y + y);
}

void Texture::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Both let go of this record's share; with Destroy it is normally the
  // last one, with ReleaseTemp the asset that lent the pixels keeps its own.
  if (method_ != DestroyMethod::None) pixels_.reset();
}

}  // namespace ui
