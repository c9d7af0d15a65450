#include "ui/ui_raster.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "ui/component.h"
#include "ui/go_wrapper.h"
#include "ui/markup.h"
#include "ui/native_image.h"
#include "ui/object.h"
#include "ui/panel.h"
#include "ui/rich_text.h"
#include "ui/toolkit.h"
#include "ui/window.h"

namespace ui {
namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr double kLineSpacing = 1.25;  // line height over font size
constexpr double kAscent = 0.95;       // baseline below a line's top, over font size

// ---- fonts ----

// The file of a family in a weight and slant; DejaVu Sans for families this
// screen does not carry.
std::string FontFile(std::string_view family, bool bold, bool italic) {
  std::string base = "DejaVuSans";
  std::string slant = "Oblique";
  if (family == "DejaVu Serif") {
    base = "DejaVuSerif";
    slant = "Italic";
  } else if (family == "DejaVu Sans Mono") {
    base = "DejaVuSansMono";
  }
  if (bold && italic) return base + "-Bold" + slant + ".ttf";
  if (bold) return base + "-Bold.ttf";
  if (italic) return base + "-" + slant + ".ttf";
  return base + ".ttf";
}

// Faces are loaded once and kept for the process: cairo's caches may hold a
// face after any one drawing is done with it. Main thread only, as the UI is.
cairo_font_face_t* FaceFor(const std::string& file) {
  static FT_Library library = nullptr;
  static std::map<std::string, cairo_font_face_t*> faces;
  if (const auto found = faces.find(file); found != faces.end()) return found->second;
  cairo_font_face_t* face = nullptr;
  if (library != nullptr || FT_Init_FreeType(&library) == 0) {
    FT_Face ft = nullptr;
    if (FT_New_Face(library, (std::string(kFontFolder) + file).c_str(), 0, &ft) == 0) {
      face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    }
  }
  faces.emplace(file, face);
  return face;
}

// ---- drawing state ----

struct Canvas {
  cairo_t* cr;
  const Toolkit& toolkit;
};

void SetColor(cairo_t* cr, engine::Color c, double alpha) {
  cairo_set_source_rgba(cr, std::clamp<double>(c.r, 0, 1), std::clamp<double>(c.g, 0, 1), std::clamp<double>(c.b, 0, 1),
                        std::clamp<double>(c.a * alpha, 0, 1));
}

cairo_surface_t* Wrap(engine::Image& image) {
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.Data()), CAIRO_FORMAT_ARGB32,
                                             image.Width(), image.Height(), image.Width() * 4);
}

cairo_surface_t* WrapForReading(const engine::Image& image) {
  // Cairo only reads a source surface; the cast does not lead to a write.
  return Wrap(const_cast<engine::Image&>(image));
}

// Moves the drawing frame from the parent's to the object's own: its top
// left at the origin, design units along its axes.
void EnterFrame(cairo_t* cr, const Object& o) {
  const double w = o.Width(), h = o.Height();
  const double pivotX = o.PivotX() * w, pivotY = o.PivotY() * h;
  const double atX = o.PivotAsAnchor() ? o.X() : o.X() + pivotX;
  const double atY = o.PivotAsAnchor() ? o.Y() : o.Y() + pivotY;
  cairo_translate(cr, atX, atY);
  cairo_rotate(cr, o.Rotation() * kDegToRad);
  // A tilt in depth shows as the object narrowing along the other axis.
  const double sx = o.ScaleX() * std::cos(o.RotationY() * kDegToRad);
  const double sy = o.ScaleY() * std::cos(o.RotationX() * kDegToRad);
  if (std::fabs(sx) < 1e-6 || std::fabs(sy) < 1e-6) {
    cairo_scale(cr, 1e-6, 1e-6);  // edge on: nothing shows, and the matrix stays invertible
  } else {
    cairo_scale(cr, sx, sy);
  }
  cairo_translate(cr, -pivotX, -pivotY);
}

void Placeholder(cairo_t* cr, double w, double h, double alpha) {
  if (w <= 0 || h <= 0) return;
  cairo_rectangle(cr, 0, 0, w, h);
  SetColor(cr, {0.75f, 0.75f, 0.75f, 1}, alpha);
  cairo_fill(cr);
  SetColor(cr, {0.45f, 0.45f, 0.45f, 1}, alpha);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, w, h);
  cairo_move_to(cr, w, 0);
  cairo_line_to(cr, 0, h);
  cairo_save(cr);
  cairo_identity_matrix(cr);  // the lines are as thin on every scale
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A rectangle of `pixels` stretched over (0, 0, w, h), tinted (each channel
// multiplied) and faded by alpha.
void Picture(cairo_t* cr, const engine::Image& pixels, int sx, int sy, int sw, int sh, double w, double h,
             engine::Color tint, double alpha) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  cairo_surface_t* whole = WrapForReading(pixels);
  // Only the rectangle: its edges are padded with its own pixels, never
  // blended with the atlas's neighbouring sprites.
  cairo_surface_t* surface = cairo_surface_create_for_rectangle(whole, sx, sy, sw, sh);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_matrix_t toImage;
  cairo_matrix_init_scale(&toImage, sw / w, sh / h);
  cairo_pattern_set_matrix(pattern, &toImage);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_push_group(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  if (tint != engine::Color::White()) {
    // Multiply the colour in, then keep only where the picture itself is.
    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    SetColor(cr, {tint.r, tint.g, tint.b, 1}, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
  }
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, std::clamp(alpha * tint.a, 0.0, 1.0));
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(surface);
  cairo_surface_destroy(whole);
}

void Sprite(const Canvas& c, std::string_view url, double w, double h, engine::Color tint, double alpha) {
  const std::optional<SpriteFrame> frame = c.toolkit.FindSprite(url);
  if (!frame || !frame->atlas) return Placeholder(c.cr, w, h, alpha);
  Picture(c.cr, *frame->atlas, frame->x, frame->y, frame->width, frame->height, w, h, tint, alpha);
}

// ---- text ----

struct Placed {
  const TextRun* run;
  std::string text;  // a piece of the run's text, or empty for its image
  double x, width;
};

struct Line {
  std::vector<Placed> items;
  double width = 0;
  double size = 0;  // the largest font size on the line
};

void SelectFont(cairo_t* cr, const Toolkit& toolkit, const TextField& field, const TextRun& run) {
  const std::string& name = run.font.empty() ? field.Font() : run.font;
  std::string family = name.empty() ? toolkit.Fonts().Default() : toolkit.Fonts().Find(name).value_or(name);
  if (cairo_font_face_t* face = FaceFor(FontFile(family, run.bold, run.italic))) cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, run.size);
}

// Cairo stops drawing altogether at text that is not UTF-8; a script's text
// may be anything, so each byte that starts no valid sequence becomes "?".
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xe  ? 3
                               : (lead >> 3) == 0x1e ? 4
                                                     : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
    if (valid && length > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are refused too.
      std::uint32_t code = lead & (0xff >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
      static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code >= kLeast[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

double Advance(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

double ImageWidth(const TextRun& run) { return run.imageWidth > 0 ? run.imageWidth : run.size; }
double ImageHeight(const TextRun& run) { return run.imageHeight > 0 ? run.imageHeight : run.size; }

// The runs cut into lines: at line breaks, and at spaces where the next word
// would pass the field's width (a word wider than the field stays whole).
std::vector<Line> LayOut(const Canvas& c, const TextField& field, const std::vector<TextRun>& runs) {
  std::vector<Line> lines(1);
  const double limit = field.Width() > 0 ? field.Width() : 1e9;
  auto place = [&](const TextRun& run, std::string piece, double width) {
    Line& line = lines.back();
    if (!line.items.empty() && line.width + width > limit && piece != " ") {
      // Break: trailing spaces do not count towards a line's width.
      lines.emplace_back();
    }
    Line& target = lines.back();
    if (target.items.empty() && piece == " ") return;
    target.items.push_back({&run, std::move(piece), target.width, width});
    target.width += width;
    target.size = std::max(target.size, run.imageUrl.empty() ? run.size : ImageHeight(run));
  };
  for (const TextRun& run : runs) {
    if (!run.imageUrl.empty()) {
      place(run, std::string(), ImageWidth(run));
      continue;
    }
    SelectFont(c.cr, c.toolkit, field, run);
    std::size_t at = 0;
    while (at < run.text.size()) {
      const std::size_t end = run.text.find_first_of(" \n", at);
      const std::string word =
          ValidUtf8(std::string_view(run.text).substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (!word.empty()) place(run, word, Advance(c.cr, word));
      if (end == std::string::npos) break;
      if (run.text[end] == '\n') {
        if (lines.back().size == 0) lines.back().size = run.size;
        lines.emplace_back();
      } else {
        place(run, " ", Advance(c.cr, " "));
      }
      at = end + 1;
    }
  }
  for (Line& line : lines) {
    while (!line.items.empty() && line.items.back().text == " ") {
      line.width -= line.items.back().width;
      line.items.pop_back();
    }
    if (line.size == 0) line.size = field.FontSize();
  }
  return lines;
}

void DrawText(const Canvas& c, const TextField& field, double alpha) {
  if (field.Text().empty()) return;
  const RunStyle base{field.Color(), field.FontSize()};
  const std::vector<TextRun> runs =
      field.MarkupEnabled() ? MarkupRuns(field.Text(), base, MarkupParser::Default()) : PlainRuns(field.Text(), base);
  const std::vector<Line> lines = LayOut(c, field, runs);
  double top = 0;
  for (const Line& line : lines) {
    double left = 0;
    if (field.Align() == TextAlign::Center) left = (field.Width() - line.width) / 2;
    if (field.Align() == TextAlign::Right) left = field.Width() - line.width;
    const double baseline = top + kAscent * line.size;
    for (const Placed& item : line.items) {
      const TextRun& run = *item.run;
      if (!run.imageUrl.empty()) {
        cairo_save(c.cr);
        cairo_translate(c.cr, left + item.x, baseline - ImageHeight(run));
        Sprite(c, run.imageUrl, ImageWidth(run), ImageHeight(run), engine::Color::White(), alpha);
        cairo_restore(c.cr);
        continue;
      }
      SelectFont(c.cr, c.toolkit, field, run);
      SetColor(c.cr, run.color, alpha);
      cairo_move_to(c.cr, left + item.x, baseline);
      cairo_show_text(c.cr, item.text.c_str());
    }
    top += kLineSpacing * line.size;
  }
}

// ---- objects ----

void DrawTree(const Canvas& c, const Object& object, double alpha);

void DrawChildren(const Canvas& c, const Component& component, double alpha) {
  for (int i = 0; i < component.NumChildren(); ++i) DrawTree(c, *component.GetChildAt(i), alpha);
}

// A bar's own look: its children as designed, the child "bar" cut to how
// full it is; without such a child a dark track with a green fill.
void DrawProgress(const Canvas& c, const ProgressBar& bar, double alpha) {
  const double fraction = bar.Fraction();
  const Object* fill = bar.GetChild("bar");
  if (!fill) {
    cairo_rectangle(c.cr, 0, 0, bar.Width(), bar.Height());
    SetColor(c.cr, {0.15f, 0.15f, 0.15f, 1}, alpha);
    cairo_fill(c.cr);
    cairo_rectangle(c.cr, 0, 0, bar.Width() * fraction, bar.Height());
    SetColor(c.cr, {0.2f, 0.8f, 0.3f, 1}, alpha);
    cairo_fill(c.cr);
  }
  for (int i = 0; i < bar.NumChildren(); ++i) {
    const Object& child = *bar.GetChildAt(i);
    if (&child != fill) {
      DrawTree(c, child, alpha);
      continue;
    }
    cairo_save(c.cr);
    cairo_rectangle(c.cr, child.Left(), child.Top(), child.Width() * fraction, child.Height());
    cairo_clip(c.cr);
    DrawTree(c, child, alpha);
    cairo_restore(c.cr);
  }
}

void DrawLoader(const Canvas& c, const Loader& loader, double alpha) {
  const double w = loader.Width(), h = loader.Height();
  if (loader.Url().empty()) return;
  if (Loader::IsPackageUrl(loader.Url())) return Sprite(c, loader.Url(), w, h, engine::Color::White(), alpha);
  const std::shared_ptr<Texture>& texture = loader.GetTexture();
  const engine::Image* pixels = texture ? texture->Pixels() : nullptr;
  if (!pixels || pixels->Empty()) return Placeholder(c.cr, w, h, alpha);
  const TextureRegion r = texture->Region();
  Picture(c.cr, *pixels, r.x, r.y, r.width, r.height, w, h, engine::Color::White(), alpha);
}

void DrawOwnLook(const Canvas& c, const Object& object, double alpha) {
  if (const auto* graph = dynamic_cast<const Graph*>(&object)) {
    cairo_rectangle(c.cr, 0, 0, graph->Width(), graph->Height());
    SetColor(c.cr, graph->Fill(), alpha);
    cairo_fill(c.cr);
  } else if (const auto* image = dynamic_cast<const Image*>(&object)) {
    if (!image->Sprite().empty()) Sprite(c, image->Sprite(), image->Width(), image->Height(), image->Tint(), alpha);
  } else if (const auto* text = dynamic_cast<const TextField*>(&object)) {
    DrawText(c, *text, alpha);
  } else if (const auto* loader = dynamic_cast<const Loader*>(&object)) {
    DrawLoader(c, *loader, alpha);
  }
}

// A render texture stretched over the placeholder, moved by the image's
// position.
void DrawNativeImage(const Canvas& c, const Object& holder, const NativeImage& image, double alpha) {
  const std::shared_ptr<engine::RenderTexture>& texture = image.Texture();
  if (!texture) return;
  const engine::Image& pixels = texture->GetImage();
  cairo_save(c.cr);
  cairo_translate(c.cr, image.X(), image.Y());
  Picture(c.cr, pixels, 0, 0, pixels.Width(), pixels.Height(), holder.Width(), holder.Height(), engine::Color::White(),
          alpha);
  cairo_restore(c.cr);
}

// The wrapper's target drawn by the engine into a layer the size of the
// whole picture, at the pixels the placeholder's frame maps it to, then laid
// over it. The UI's rotations about the target are not applied to it: it
// always faces the screen.
void DrawWrapper(const Canvas& c, const Object& holder, const GoWrapper& wrapper, double alpha) {
  engine::Object* target = wrapper.WrapTarget();
  if (target == nullptr || target->IsDestroying()) return;
  cairo_surface_t* screen = cairo_get_target(c.cr);
  const int width = cairo_image_surface_get_width(screen), height = cairo_image_surface_get_height(screen);
  if (width <= 0 || height <= 0) return;
  double originX = holder.Width() / 2 + wrapper.X(), originY = holder.Height() / 2 + wrapper.Y();
  cairo_user_to_device(c.cr, &originX, &originY);
  double unitX = wrapper.ScaleX(), unitY = 0, downX = 0, downY = wrapper.ScaleY();
  cairo_user_to_device_distance(c.cr, &unitX, &unitY);
  cairo_user_to_device_distance(c.cr, &downX, &downY);
  engine::Image layer(width, height);
  engine::DrawTreeFlat(target->GetTransform(), layer,
                       {originX, originY, std::hypot(unitX, unitY), std::hypot(downX, downY)});
  cairo_surface_t* surface = Wrap(layer);
  cairo_save(c.cr);
  if (wrapper.ClipsToPlaceholder()) {
    cairo_rectangle(c.cr, 0, 0, holder.Width(), holder.Height());
    cairo_clip(c.cr);
  }
  cairo_identity_matrix(c.cr);
  cairo_set_source_surface(c.cr, surface, 0, 0);
  cairo_paint_with_alpha(c.cr, alpha);
  cairo_restore(c.cr);
  cairo_surface_destroy(surface);
}

void DrawNative(const Canvas& c, const Object& holder, double alpha) {
  if (const auto* image = holder.NativeObjectAs<NativeImage>()) DrawNativeImage(c, holder, *image, alpha);
  if (const auto* wrapper = holder.NativeObjectAs<GoWrapper>()) DrawWrapper(c, holder, *wrapper, alpha);
}

void DrawTree(const Canvas& c, const Object& object, double alpha) {
  if (!object.Visible()) return;
  alpha *= std::clamp(object.Alpha(), 0.0f, 1.0f);
  if (alpha <= 0) return;
  cairo_save(c.cr);
  EnterFrame(c.cr, object);
  if (const auto* bar = dynamic_cast<const ProgressBar*>(&object)) {
    DrawProgress(c, *bar, alpha);
  } else if (const auto* component = dynamic_cast<const Component*>(&object)) {
    DrawChildren(c, *component, alpha);
  } else {
    DrawOwnLook(c, object, alpha);
  }
  DrawNative(c, object, alpha);
  cairo_restore(c.cr);
}

// Runs `draw` with a cairo context on `target` whose frame is the given
// origin and scale.
template <class Draw>
void OnImage(engine::Image& target, double x, double y, double scale, Draw draw) {
  if (target.Empty()) return;
  cairo_surface_t* surface = Wrap(target);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

std::vector<Panel*> ShownPanels(engine::Engine& engine, const Toolkit& toolkit, bool worldSpace) {
  std::vector<Panel*> panels;
  for (engine::Object* object : engine.AllObjects()) {
    for (engine::Component* component : object->Components()) {
      auto* panel = dynamic_cast<Panel*>(component);
      if (panel && panel->IsActiveAndEnabled() && &panel->GetToolkit() == &toolkit &&
          panel->WorldSpace() == worldSpace) {
        panels.push_back(panel);
      }
    }
  }
  std::stable_sort(panels.begin(), panels.end(),
                   [](const Panel* a, const Panel* b) { return a->SortingOrder() < b->SortingOrder(); });
  return panels;
}

// Where a world-space panel shows: its origin in the target's pixels and
// the pixels one design unit spans there.
struct WorldPlace {
  Panel* panel;
  double x, y, pixelsPerUnit, depth;
};

std::optional<WorldPlace> PlaceInView(const engine::Camera& camera, Panel& panel, int targetHeight) {
  const engine::Transform& at = panel.GetTransform();
  const engine::Vector3 origin = at.Position();
  const engine::Vector3 p = camera.WorldToScreenPoint(origin);
  if (!(p.z > camera.nearClipPlane) || !(p.z < camera.farClipPlane)) return std::nullopt;
  // One design unit is one world unit of the panel object's scale, measured
  // upwards on the screen so the panel keeps its size however it is turned.
  const float unit = std::fabs(at.LossyScale().y);
  const engine::Vector3 up = camera.WorldToScreenPoint(origin + camera.GetTransform().Up() * unit);
  const double pixels = std::hypot(up.x - p.x, up.y - p.y);
  if (!std::isfinite(pixels) || pixels <= 0) return std::nullopt;
  return WorldPlace{&panel, p.x, targetHeight - p.y, pixels, p.z};
}

void DrawWorldPanels(engine::Engine& engine, const Toolkit& toolkit, const engine::Camera& camera,
                     engine::Image& target) {
  std::vector<WorldPlace> places;
  for (Panel* panel : ShownPanels(engine, toolkit, true)) {
    if (!camera.DrawsLayer(panel->GetObject().Layer())) continue;
    if (std::optional<WorldPlace> place = PlaceInView(camera, *panel, target.Height())) places.push_back(*place);
  }
  // Painter's order, as the scene's renderers: farthest first, then sorting order.
  std::stable_sort(places.begin(), places.end(), [](const WorldPlace& a, const WorldPlace& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.panel->SortingOrder() < b.panel->SortingOrder();
  });
  for (const WorldPlace& place : places) {
    const Component* content = place.panel->Content();
    if (content == nullptr) continue;
    OnImage(target, place.x, place.y, place.pixelsPerUnit, [&](cairo_t* cr) {
      DrawTree(Canvas{cr, toolkit}, *content, 1.0);
    });
  }
}

}  // namespace

void DrawWorldUi(engine::Engine& engine, const Toolkit& toolkit, const engine::Camera& camera, engine::Image& target) {
  DrawWorldPanels(engine, toolkit, camera, target);
}

void DrawObject(const Toolkit& toolkit, const Object& object, engine::Image& target, float x, float y, float scale) {
  OnImage(target, x, y, scale, [&](cairo_t* cr) { DrawTree(Canvas{cr, toolkit}, object, 1.0); });
}

void DrawUi(engine::Engine& engine, const Toolkit& toolkit, engine::Image& target) {
  if (const engine::Camera* camera = engine::Camera::Main(engine)) DrawWorldPanels(engine, toolkit, *camera, target);
  const std::vector<Panel*> panels = ShownPanels(engine, toolkit, false);
  const std::vector<Window*> windows = toolkit.GetRoot().ShownWindows();
  if (panels.empty() && windows.empty()) return;
  OnImage(target, 0, 0, toolkit.ContentScaleFactor(), [&](cairo_t* cr) {
    const Canvas canvas{cr, toolkit};
    for (Panel* panel : panels) {
      if (const Component* content = panel->Content()) DrawTree(canvas, *content, 1.0);
    }
    for (const Window* window : windows) DrawTree(canvas, *window, 1.0);
  });
}

engine::Image DrawScreenWithUi(engine::Engine& engine, const Toolkit& toolkit, const engine::DrawOptions& options) {
  engine::Image screen = engine::DrawScreen(engine, options);
  DrawUi(engine, toolkit, screen);
  return screen;
}

}  // namespace ui
