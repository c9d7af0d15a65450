#include "engine/contact_sheet.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace engine {
namespace {

constexpr int kGap = 8;
constexpr int kCaptionHeight = 22;
constexpr double kCaptionSize = 14;

// DejaVu Sans from its file (fonts-dejavu-core), read directly rather than
// looked up, so the same captions give the same pixels on every machine.
constexpr const char* kCaptionFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The caption font, loaded once for the process and kept: cairo's font
// caches may hold the face after any one sheet is done with it.
cairo_font_face_t* CaptionFont() {
  static cairo_font_face_t* const font = []() -> cairo_font_face_t* {
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    if (FT_New_Face(library, kCaptionFont, 0, &face) != 0) return nullptr;
    return cairo_ft_font_face_create_for_ft_face(face, 0);
  }();
  return font;
}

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
  cairo_font_face_t* const font = CaptionFont();
  cairo_t* cr = cairo_create(surface);
  if (font) cairo_set_font_face(cr, font);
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
    if (!font) continue;  // without the font file the frames still show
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
