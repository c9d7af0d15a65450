#include "engine/contact_sheet.h"

#include <cairo.h>

#include <algorithm>

namespace engine {
namespace {

constexpr int kGap = 8;
constexpr int kCaptionHeight = 22;
constexpr double kCaptionSize = 14;

cairo_surface_t* Wrap(Image& image) {
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.Data()), CAIRO_FORMAT_ARGB32,
                                             image.Width(), image.Height(), image.Width() * 4);
}

}  // namespace

Image ContactSheet(const std::vector<SheetFrame>& frames, int columns) {
  if (frames.empty()) return {};
  columns = std::clamp(columns, 1, static_cast<int>(frames.size()));
  int cellWidth = 1, cellHeight = 1;
  for (const SheetFrame& f : frames) {
    cellWidth = std::max(cellWidth, f.image.Width());
    cellHeight = std::max(cellHeight, f.image.Height());
  }
  const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
  const long long width = kGap + static_cast<long long>(columns) * (cellWidth + kGap);
  const long long height = kGap + static_cast<long long>(rows) * (cellHeight + kCaptionHeight + kGap);
  if (width > Image::kMaxSide || height > Image::kMaxSide) return {};
  Image sheet(static_cast<int>(width), static_cast<int>(height));
  sheet.Fill({0.12f, 0.12f, 0.14f, 1});
  cairo_surface_t* surface = Wrap(sheet);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kCaptionSize);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const int x = kGap + static_cast<int>(i % columns) * (cellWidth + kGap);
    const int y = kGap + static_cast<int>(i / columns) * (cellHeight + kCaptionHeight + kGap);
    Image copy = frames[i].image;
    if (!copy.Empty()) {
      cairo_surface_t* frame = Wrap(copy);
      cairo_set_source_surface(cr, frame, x, y);
      cairo_paint(cr);
      cairo_surface_destroy(frame);
    }
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
    cairo_move_to(cr, x, y + cellHeight + kCaptionHeight - 6);
    cairo_show_text(cr, frames[i].caption.c_str());
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return sheet;
}

}  // namespace engine
