/*
 * Draws cameras, object trees and whole screens into an Image through Cairo, without a depth
 * buffer. A View turns world points into camera space and then into image pixels. Renderers are
 * collected with their depth, sorted farthest first and painted over one another, each by the
 * routine for its kind. DrawCamera puts the clear and far videos before them and near videos and
 * debug lines after; DrawTreeFlat paints one tree through an orthographic front view, and
 * DrawScreen runs DrawCamera for cameras without a target texture.
 */
#include "engine/raster.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/camera.h"
#include "engine/debug_draw.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/particle_system.h"
#include "engine/renderer.h"
#include "engine/video_player.h"

namespace engine {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
// Strokes thinner than a pixel would fade out, so distant lines and capsules are held at this
// width.
constexpr double kMinLinePixels = 1.0;

// Camera-space projection, the same arithmetic as Camera::WorldToScreenPoint,
// with image rows counted from the top.
class View {
 public:
  // Copies what it needs from the camera, so a View goes stale when the camera changes and is
  // built anew for each drawing. The field of view is held within 0.001 to 179 degrees to keep the
  // tangent finite and above zero, and an orthographic size of 0 becomes 1e-6 because it is a
  // divisor.
  View(const Camera& camera, int imageHeight)
      : position_(camera.GetTransform().Position()),
        inverse_(camera.GetTransform().Rotation().Inverse()),
        pixels_(camera.PixelRect()),
        imageHeight_(imageHeight),
        orthographic_(camera.orthographic),
        tanHalf_(std::tan(std::clamp(camera.fieldOfView, 1e-3f, 179.0f) * 0.5f * kDegToRad)),
        aspect_(camera.Aspect()),
        size_(camera.orthographicSize != 0 ? camera.orthographicSize : 1e-6f),
        near_(camera.nearClipPlane),
        far_(camera.farClipPlane) {}

  // The front view of DrawTreeFlat: an orthographic camera over the whole
  // image, far enough back to see every depth.
  View(const FlatPlacement& p, int imageWidth, int imageHeight)
      : position_(FlatCameraPosition(p, imageWidth, imageHeight)),
        inverse_(Quaternion::Identity()),
        pixels_{0, 0, static_cast<float>(imageWidth), static_cast<float>(imageHeight)},
        imageHeight_(imageHeight),
        orthographic_(true),
        tanHalf_(1),
        aspect_(imageWidth * p.pixelsPerUnitY / (imageHeight * p.pixelsPerUnitX)),
        size_(imageHeight / (2 * p.pixelsPerUnitY)),
        near_(0),
        far_(2 * kFlatReach),
        shaded_(false) {}

  // Takes off the camera's position before undoing its rotation; the reverse order would turn the
  // offset wrongly. Afterwards z is the distance along the view direction.
  Vector3 ToCamera(Vector3 world) const { return inverse_ * (world - position_); }
  // Both limits are excluded. Whole items are judged by this, while single points use InFront,
  // which ignores the far plane.
  bool InRange(float z) const { return z > near_ && z < far_; }
  bool InFront(float z) const { return z > near_; }
  const Rect& Pixels() const { return pixels_; }
  bool Orthographic() const { return orthographic_; }

  // Image coordinates of a camera-space point in front of the camera.
  std::array<double, 2> ToImage(Vector3 c) const {
    // Fractions of the viewport: 0 to 1 from left to right and from bottom to top. Points outside
    // the view go beyond that range and are cut by Cairo.
    double vx, vy;
    if (orthographic_) {
      // Depth plays no part: with size 5 and aspect 2 the view is 20 units wide, so x = 5 lands at
      // 0.5 + 5 / 20 = 0.75.
      vx = 0.5 + c.x / (2.0 * size_ * aspect_);
      vy = 0.5 + c.y / (2.0 * size_);
    } else {
      // Divides by z, so callers first reject or clip points that are not in front. At 90 degrees
      // and aspect 1, the point x = 1, z = 2 lands at 0.5 + 1 / 4 = 0.75.
      vx = 0.5 + c.x / (2.0 * c.z * tanHalf_ * aspect_);
      vy = 0.5 + c.y / (2.0 * c.z * tanHalf_);
    }
    // The viewport counts y from the bottom and image rows from the top, hence the subtraction: in
    // a 100-pixel image filled by the viewport, vy = 0.25 becomes row 75.
    return {pixels_.x + vx * pixels_.width, imageHeight_ - (pixels_.y + vy * pixels_.height)};
  }

  // How many pixels one world unit spans at depth z.
  double PixelsPerUnit(float z) const {
    // The view's height in world units at this depth. Orthographic size 5 on a 500-pixel viewport
    // gives 50 pixels per unit; in perspective the floor on z prevents a division by zero.
    const double viewHeight = orthographic_ ? 2.0 * size_ : 2.0 * std::max(z, 1e-6f) * tanHalf_;
    return pixels_.height / viewHeight;
  }

  // 1 near the camera, a little darker towards the far plane.
  double DepthShade(float z) const {
    // The flat view shows true colours whatever the depth.
    if (!shaded_) return 1.0;
    const double span = far_ - near_;
    // Planes that coincide or are swapped give t = 0, so no division by zero. Halfway between the
    // planes the result is 1 - 0.25 * 0.5 = 0.875.
    const double t = span > 0 ? std::clamp((z - near_) / span, 0.0, 1.0) : 0.0;
    return 1.0 - 0.25 * t;
  }

  // The direction from the eye towards a camera-space point.
  Vector3 ViewDirection(Vector3 c) const { return orthographic_ ? Vector3::Forward() : c.Normalized(); }

  // Cuts a camera-space segment to the part in front of the near plane.
  bool ClipToNear(Vector3& a, Vector3& b) const {
    // Slightly beyond the near plane, so that a clipped end still passes InFront and, with a near
    // plane at 0, does not divide by zero in ToImage.
    const float limit = near_ + 1e-4f;
    if (a.z < limit && b.z < limit) return false;
    // Moves the end along the segment to the limit. For limit 1, a.z = -1 and b.z = 3 the fraction
    // is 2 / 4, so a moves halfway. The divisor is positive because the line above returned when
    // both ends were short, so at most one end moves.
    if (a.z < limit) a = a + (b - a) * ((limit - a.z) / (b.z - a.z));
    if (b.z < limit) b = b + (a - b) * ((limit - b.z) / (a.z - b.z));
    return true;
  }

 private:
  Vector3 position_;
  Quaternion inverse_;
  Rect pixels_;
  // Height of the whole image, not of the viewport, which may cover just a part of it; the row
  // flip needs the whole.
  int imageHeight_;
  bool orthographic_;
  double tanHalf_;
  double aspect_;
  // Half the visible height in world units, used by the orthographic branches.
  double size_;
  float near_;
  float far_;
  // Cleared by the flat constructor to switch off DepthShade.
  bool shaded_ = true;

  // The flat camera stands this far back with its far plane at twice the distance, so world depths
  // between -100000 and 100000 are in range.
  static constexpr float kFlatReach = 1e5f;
  // Where the flat view's camera stands for the world origin to land on the
  // placement's pixel.
  static Vector3 FlatCameraPosition(const FlatPlacement& p, int width, int height) {
    // The camera looks at the image's centre, so it is shifted by the origin's distance from
    // there. With width 800, originX 200 and 100 pixels per unit, x is (400 - 200) / 100 = 2,
    // which puts the world origin 200 pixels left of centre, at 200. The y term has the opposite
    // sign because rows grow downwards.
    return {static_cast<float>((0.5 * width - p.originX) / p.pixelsPerUnitX),
            static_cast<float>((p.originY - 0.5 * height) / p.pixelsPerUnitY), -kFlatReach};
  }
};

// Shade darkens the three colours but leaves alpha alone. Clamping comes after the product, so a
// colour above 1 can still be dimmed into range.
void SetColor(cairo_t* cr, Color c, double shade) {
  cairo_set_source_rgba(cr, std::clamp(c.r * shade, 0.0, 1.0), std::clamp(c.g * shade, 0.0, 1.0),
                        std::clamp(c.b * shade, 0.0, 1.0), std::clamp<double>(c.a, 0.0, 1.0));
}

// Tints channel by channel, alpha included; opaque white leaves the other colour unchanged.
Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Something to draw, in painter's order.
struct Item {
  float depth;
  int sortingOrder;
  // Borrowed from the object that owns it; items are used up within one drawing call.
  Renderer* renderer;
};

// Spheres and capsules are drawn with a single radius, so an uneven scale is reduced to its
// largest axis: (1, -3, 2) gives 3. The absolute value covers mirrored objects.
float MaxScale(const Transform& t) {
  const Vector3 s = t.LossyScale();
  return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

// Just lays the path; the caller fills it. The points must already be in front of the camera,
// since ToImage divides by their depth.
void DrawPolygon(cairo_t* cr, const View& view, const std::vector<Vector3>& cameraPoints) {
  for (std::size_t i = 0; i < cameraPoints.size(); ++i) {
    const auto [x, y] = view.ToImage(cameraPoints[i]);
    if (i == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  cairo_close_path(cr);
}

// Paints the faces turned towards the eye as flat polygons. A box is convex, so those faces do not
// cover one another and need no sorting.
void DrawBox(cairo_t* cr, const View& view, const Renderer& renderer) {
  const Transform& t = renderer.GetTransform();
  const RenderProxy& proxy = renderer.Proxy();
  const Vector3 half = proxy.size * 0.5f;
  std::array<Vector3, 8> corners;
  // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5 is +x, -y,
  // +z. The face table relies on this numbering.
  for (int i = 0; i < 8; ++i) {
    const Vector3 local =
        proxy.center + Vector3{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
    corners[static_cast<std::size_t>(i)] = view.ToCamera(t.TransformPoint(local));
  }
  const Vector3 middle = view.ToCamera(t.TransformPoint(proxy.center));
  // Faces as corner indices, each going round its outline.
  static constexpr int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  const Color color = renderer.DrawColor();
  for (const auto& face : faces) {
    std::vector<Vector3> points;
    Vector3 centre;
    bool inFront = true;
    for (int index : face) {
      const Vector3 p = corners[static_cast<std::size_t>(index)];
      inFront = inFront && view.InFront(p.z);
      points.push_back(p);
      // Four quarters add up to the average of the corners.
      centre += p * 0.25f;
    }
    // A face with a corner at or behind the near plane is left out whole rather than cut.
    if (!inFront) continue;
    // Corners 1 and 3 are both neighbours of corner 0, so their edges span the face. The sign
    // depends on the winding and on mirroring, so the next line turns the normal away from the
    // box's middle.
    Vector3 normal = Vector3::Cross(points[1] - points[0], points[3] - points[0]).Normalized();
    if (Vector3::Dot(normal, centre - middle) < 0) normal = -normal;
    const Vector3 toFace = view.ViewDirection(centre);
    // 1 for a face seen head-on, 0 for one seen edge-on, negative for one turned away.
    const float facing = -Vector3::Dot(normal, toFace);
    if (facing <= 1e-4f) continue;  // turned away
    // Light comes from the eye: a face at facing 0.5 gets 0.55 + 0.225 = 0.775 before the depth
    // shade.
    SetColor(cr, color, (0.55 + 0.45 * facing) * view.DepthShade(centre.z));
    DrawPolygon(cr, view, points);
    cairo_fill(cr);
  }
}

// Draws a disc darkening towards its rim. ItemDepth has already placed the centre between the near
// and far planes, so its depth can be divided by.
void DrawSphere(cairo_t* cr, const View& view, const Renderer& renderer) {
  const Transform& t = renderer.GetTransform();
  const Vector3 c = view.ToCamera(t.TransformPoint(renderer.Proxy().center));
  // size.x is the diameter: size 1 at scale 2 and 50 pixels per unit gives a radius of 50 pixels.
  const double radius = 0.5 * renderer.Proxy().size.x * MaxScale(t) * view.PixelsPerUnit(c.z);
  if (radius <= 0) return;
  const auto [x, y] = view.ToImage(c);
  const Color color = renderer.DrawColor();
  const double shade = view.DepthShade(c.z);
  cairo_pattern_t* gradient = cairo_pattern_create_radial(x, y, 0, x, y, radius);
  cairo_pattern_add_color_stop_rgba(gradient, 0, color.r * shade, color.g * shade, color.b * shade, color.a);
  cairo_pattern_add_color_stop_rgba(gradient, 1, color.r * shade * 0.6, color.g * shade * 0.6, color.b * shade * 0.6,
                                    color.a);
  cairo_set_source(cr, gradient);
  cairo_arc(cr, x, y, radius, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  // The context holds its own reference until its source changes; this releases the one from the
  // creation.
  cairo_pattern_destroy(gradient);
}

// Draws the capsule as one thick stroke whose round caps form the ends.
void DrawCapsule(cairo_t* cr, const View& view, const Renderer& renderer) {
  const Transform& t = renderer.GetTransform();
  const RenderProxy& proxy = renderer.Proxy();
  const float radius = 0.5f * proxy.size.x;
  // The caps add a radius at each end, so the stroked part is shorter than the capsule: size 1 by
  // 2 gives radius 0.5 and reach 0.5. When the height is below the width, reach is 0 and the round
  // caps alone leave a dot.
  const float reach = std::max(0.0f, 0.5f * proxy.size.y - radius);
  Vector3 a = view.ToCamera(t.TransformPoint(proxy.center + Vector3{0, reach, 0}));
  Vector3 b = view.ToCamera(t.TransformPoint(proxy.center - Vector3{0, reach, 0}));
  if (!view.ClipToNear(a, b)) return;
  // A stroke has one width, so perspective is taken at the middle depth.
  const float middle = 0.5f * (a.z + b.z);
  const double width = 2 * radius * MaxScale(t) * view.PixelsPerUnit(middle);
  const auto [ax, ay] = view.ToImage(a);
  const auto [bx, by] = view.ToImage(b);
  SetColor(cr, renderer.DrawColor(), view.DepthShade(middle));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(width, kMinLinePixels));
  cairo_move_to(cr, ax, ay);
  cairo_line_to(cr, bx, by);
  cairo_stroke(cr);
}

// The surface borrows the image's pixels, so the image must outlive it, and the caller destroys
// the surface. Rows are packed, four bytes to a pixel.
cairo_surface_t* SurfaceOf(const Image& image) {
  // Cairo only reads a source surface; the cast does not lead to a write.
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.Data())),
                                             CAIRO_FORMAT_ARGB32, image.Width(), image.Height(), image.Width() * 4);
}

// Draws a flat rectangle, textured or plain, visible from both sides. It is dropped whole when a
// corner is not in front of the near plane.
void DrawQuad(cairo_t* cr, const View& view, Renderer& renderer) {
  const Transform& t = renderer.GetTransform();
  const RenderProxy& proxy = renderer.Proxy();
  const float hx = 0.5f * proxy.size.x, hy = 0.5f * proxy.size.y;
  // Lower-left, lower-right, upper-right, upper-left.
  const std::array<Vector3, 4> local = {proxy.center + Vector3{-hx, -hy, 0}, proxy.center + Vector3{hx, -hy, 0},
                                        proxy.center + Vector3{hx, hy, 0}, proxy.center + Vector3{-hx, hy, 0}};
  std::vector<Vector3> points;
  for (const Vector3& l : local) {
    points.push_back(view.ToCamera(t.TransformPoint(l)));
    if (!view.InFront(points.back().z)) return;
  }
  const Vector3 centre = view.ToCamera(t.TransformPoint(proxy.center));
  const Vector3 normal = Vector3::Cross(points[1] - points[0], points[3] - points[0]).Normalized();
  // The absolute value lights the back like the front.
  const float facing = std::fabs(Vector3::Dot(normal, view.ViewDirection(centre)));
  const double shade = (0.55 + 0.45 * facing) * view.DepthShade(centre.z);
  // Leaves a path that every exit below must use up or discard, or it would join the next item's
  // fill.
  DrawPolygon(cr, view, points);
  // A video playing onto the renderer's material takes the texture's place.
  const Image* texture = VideoPlayer::FrameOnRenderer(renderer.GetEngine(), renderer);
  if (!texture) texture = renderer.ProxyTexture();
  if (!texture) {
    SetColor(cr, renderer.DrawColor(), shade);
    cairo_fill(cr);
    return;
  }
  // The texture's upper-left corner on the quad's upper-left, mapped affinely.
  const auto p0 = view.ToImage(points[3]), p1 = view.ToImage(points[2]), p3 = view.ToImage(points[0]);
  cairo_matrix_t toScreen;
  // One texel to the right moves by (p1 - p0) / width, one texel down by (p3 - p0) / height: a
  // 100-texel texture on a 200-pixel edge steps 2 pixels. Three corners fix the mapping, so the
  // lower-right one is not consulted.
  cairo_matrix_init(&toScreen, (p1[0] - p0[0]) / texture->Width(), (p1[1] - p0[1]) / texture->Width(),
                    (p3[0] - p0[0]) / texture->Height(), (p3[1] - p0[1]) / texture->Height(), p0[0], p0[1]);
  // Cairo wants the map from screen to texture, the inverse of the one built. It does not exist
  // for a quad seen edge-on, which has no area, so the path is discarded.
  if (cairo_matrix_invert(&toScreen) != CAIRO_STATUS_SUCCESS) {
    cairo_new_path(cr);
    return;
  }
  cairo_surface_t* surface = SurfaceOf(*texture);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_pattern_set_matrix(pattern, &toScreen);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr, pattern);
  // Keeps the path for the shading layer that follows.
  cairo_fill_preserve(cr);
  // Shading over the texture, as a translucent dark layer.
  cairo_set_source_rgba(cr, 0, 0, 0, std::clamp(1.0 - shade, 0.0, 1.0));
  // At shade 0.8 the black layer has alpha 0.2, leaving an opaque texture at 80 percent
  // brightness.
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(surface);
}

// Takes camera-space ends by value, since clipping moves them. With worldWidthScales the width is
// in world units and the colour fades with depth; without it the width is in pixels and the colour
// stays as given. The caller sets the line cap.
void StrokeSegment(cairo_t* cr, const View& view, Vector3 a, Vector3 b, double worldWidth, Color color,
                   bool worldWidthScales) {
  if (!view.ClipToNear(a, b)) return;
  const float middle = 0.5f * (a.z + b.z);
  const double width = worldWidthScales ? worldWidth * view.PixelsPerUnit(middle) : worldWidth;
  const auto [ax, ay] = view.ToImage(a);
  const auto [bx, by] = view.ToImage(b);
  SetColor(cr, color, worldWidthScales ? view.DepthShade(middle) : 1.0);
  cairo_set_line_width(cr, std::max(width, kMinLinePixels));
  cairo_move_to(cr, ax, ay);
  cairo_line_to(cr, bx, by);
  cairo_stroke(cr);
}

// Strokes each segment separately, because width and colour may change along the line.
void DrawLine(cairo_t* cr, const View& view, const LineRenderer& line) {
  std::vector<Vector3> points = line.WorldPositions();
  // Closing needs at least three points; with two, the way back would retrace the same segment.
  if (line.loop && points.size() > 2) points.push_back(points.front());
  if (points.size() < 2) return;
  const Color tint = line.DrawColor();
  // Round caps overlap where segments meet and so hide the gaps at bends.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  const double segments = static_cast<double>(points.size() - 1);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // Samples at the segment's middle: two segments use 0.25 and 0.75, so a single one gets the
    // average of both ends.
    const float t = static_cast<float>((i + 0.5) / segments);
    const double width = line.startWidth + (line.endWidth - line.startWidth) * t;
    const Color color = Multiply(Color::Lerp(line.startColor, line.endColor, t), tint);
    StrokeSegment(cr, view, view.ToCamera(points[i]), view.ToCamera(points[i + 1]), width, color, true);
  }
}

// Draws discs from the system on the same object, treating particle positions as world space. They
// are painted in list order, not sorted among themselves.
void DrawParticles(cairo_t* cr, const View& view, ParticleSystemRenderer& renderer) {
  const auto* system = renderer.GetObject().GetComponent<ParticleSystem>();
  if (!system) return;
  const Color tint = renderer.DrawColor();
  for (const Particle& p : system->Particles()) {
    const Vector3 c = view.ToCamera(p.position);
    if (!view.InFront(c.z)) continue;
    const auto [x, y] = view.ToImage(c);
    // The floor of 0.75 pixels keeps small or distant particles visible.
    const double radius = std::max(0.5 * p.size * view.PixelsPerUnit(c.z), 0.75);
    SetColor(cr, Multiply(p.color, tint), view.DepthShade(c.z));
    cairo_arc(cr, x, y, radius, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }
}

// The point that decides a renderer's place in painter's order; false when it
// is outside the near and far planes.
bool ItemDepth(const View& view, Renderer& renderer, float& depth) {
  if (auto* line = dynamic_cast<LineRenderer*>(&renderer)) {
    const std::vector<Vector3> points = line->WorldPositions();
    if (points.empty()) return false;
    Vector3 sum;
    for (const Vector3& p : points) sum += p;
    // A line counts as one item at the average of its points, so it is painted wholly before or
    // wholly after another item.
    depth = view.ToCamera(sum / static_cast<float>(points.size())).z;
    return true;  // a line reaching past the camera is cut, not dropped
  }
  if (dynamic_cast<ParticleSystemRenderer*>(&renderer)) {
    depth = view.ToCamera(renderer.GetTransform().Position()).z;
    return true;  // particles are culled one by one
  }
  // Tested after lines and particles, which draw from their own data rather than a proxy shape.
  if (renderer.Proxy().shape == ProxyShape::None) return false;
  depth = view.ToCamera(renderer.GetTransform().TransformPoint(renderer.Proxy().center)).z;
  return view.InRange(depth);
}

// Farthest first, then by sorting order.
void SortForPainting(std::vector<Item>& items) {
  // Being stable, the sort keeps equal items in the order they were collected. Depth decides
  // first; among equal depths the higher sorting order is painted later and ends up on top.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.sortingOrder < b.sortingOrder;
  });
}

// Gathers from the whole engine what this camera may draw, leaving out inactive or dying objects
// and layers the camera does not draw.
std::vector<Item> CollectItems(Engine& engine, const Camera& camera, const View& view) {
  std::vector<Item> items;
  for (Object* object : engine.AllObjects()) {
    if (object->IsDestroying() || !object->ActiveInHierarchy() || !camera.DrawsLayer(object->Layer())) continue;
    for (Component* c : object->Components()) {
      // Null for components that are not renderers. An object with several renderers yields an
      // item for each.
      auto* renderer = dynamic_cast<Renderer*>(c);
      float depth = 0;
      if (renderer && renderer->Enabled() && ItemDepth(view, *renderer, depth)) {
        items.push_back({depth, renderer->SortingOrder(), renderer});
      }
    }
  }
  SortForPainting(items);
  return items;
}

// Like CollectItems, but for one tree and without a layer test, since there is no camera to ask.
std::vector<Item> CollectTreeItems(Transform& root, const View& view) {
  std::vector<Item> items;
  // An explicit stack in place of recursion, so a deep hierarchy does not use up the call stack.
  // The order of visits matters just for ties, as the items are sorted afterwards.
  std::vector<Transform*> pending{&root};
  while (!pending.empty()) {
    Transform* next = pending.back();
    pending.pop_back();
    Object& object = next->GetObject();
    // Skips the children too, because they are pushed further down.
    if (object.IsDestroying() || !object.ActiveInHierarchy()) continue;
    for (Component* c : object.Components()) {
      auto* renderer = dynamic_cast<Renderer*>(c);
      float depth = 0;
      if (renderer && renderer->Enabled() && ItemDepth(view, *renderer, depth)) {
        items.push_back({depth, renderer->SortingOrder(), renderer});
      }
    }
    for (Transform* child : next->Children()) pending.push_back(child);
  }
  SortForPainting(items);
  return items;
}

// Lines and particle systems are recognised by type before the shape is looked at, in step with
// ItemDepth.
void DrawItem(cairo_t* cr, const View& view, Renderer& renderer) {
  if (auto* line = dynamic_cast<LineRenderer*>(&renderer)) return DrawLine(cr, view, *line);
  if (auto* particles = dynamic_cast<ParticleSystemRenderer*>(&renderer)) return DrawParticles(cr, view, *particles);
  switch (renderer.Proxy().shape) {
    case ProxyShape::Box: return DrawBox(cr, view, renderer);
    case ProxyShape::Sphere: return DrawSphere(cr, view, renderer);
    case ProxyShape::Capsule: return DrawCapsule(cr, view, renderer);
    case ProxyShape::Quad: return DrawQuad(cr, view, renderer);
    case ProxyShape::None: return;
  }
}

// The videos shown on the camera's far or near plane, each fitted inside the
// viewport with its aspect kept.
void DrawVideos(cairo_t* cr, Camera& camera, const Rect& viewport, int imageHeight, VideoRenderMode plane) {
  for (VideoPlayer* player : VideoPlayer::OnCamera(camera.GetEngine(), camera, plane)) {
    const Image* frame = player->CurrentFrame();
    if (!frame || frame->Empty()) continue;
    // The smaller ratio lets the whole frame fit: 1920 by 1080 in a 960 by 960 viewport gives 0.5,
    // so 960 by 540 with 210 pixels free above and below.
    const double scale = std::min(viewport.width / frame->Width(), viewport.height / frame->Height());
    const double width = frame->Width() * scale, height = frame->Height() * scale;
    const double left = viewport.x + 0.5 * (viewport.width - width);
    // Converts the viewport's upper edge to a row from the top, then adds half the free height.
    const double top = imageHeight - viewport.y - viewport.height + 0.5 * (viewport.height - height);
    cairo_surface_t* surface = SurfaceOf(*frame);
    // Confines the shift and scale to this frame; otherwise they would add up over the next ones.
    cairo_save(cr);
    cairo_translate(cr, left, top);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, frame->Width(), frame->Height());
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
  }
}

}  // namespace

// Paints in a fixed order: background, far videos, sorted renderers, near videos, debug lines.
// Later steps cover earlier ones, so the order decides what is in front.
void DrawCamera(Camera& camera, Image& target, const DrawOptions& options) {
  if (target.Empty()) return;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target.Data()), CAIRO_FORMAT_ARGB32,
                                          target.Width(), target.Height(), target.Width() * 4);
  cairo_t* cr = cairo_create(surface);
  const View view(camera, target.Height());
  const Rect& px = view.Pixels();
  // Limits all later drawing, including the clear, to the camera's viewport, so cameras can share
  // one image.
  cairo_rectangle(cr, px.x, target.Height() - px.y - px.height, px.width, px.height);
  cairo_clip(cr);
  if (camera.clearFlags == CameraClearFlags::SolidColor) {
    // SOURCE replaces the old pixels, alpha included, where OVER would blend a translucent
    // background with them. OVER is restored for the drawing that follows; with other clear flags
    // the picture so far stays.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetColor(cr, camera.backgroundColor, 1.0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  DrawVideos(cr, camera, px, target.Height(), VideoRenderMode::CameraFarPlane);
  Engine& engine = camera.GetEngine();
  for (const Item& item : CollectItems(engine, camera, view)) DrawItem(cr, view, *item.renderer);
  DrawVideos(cr, camera, px, target.Height(), VideoRenderMode::CameraNearPlane);
  if (options.debugLines) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const DebugLine& line : engine.GetDebugDraw().Lines()) {
      // 1.5 is in pixels here, since the last argument turns off world scaling and depth shade.
      StrokeSegment(cr, view, view.ToCamera(line.from), view.ToCamera(line.to), 1.5, line.color, false);
    }
  }
  cairo_destroy(cr);
  // The context goes first, then the flush completes pending writes into the target's memory
  // before the surface is released.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

void DrawTreeFlat(Transform& root, Image& target, const FlatPlacement& placement) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative values; infinity is
  // caught by isfinite.
  if (target.Empty() || !(placement.pixelsPerUnitX > 0) || !(placement.pixelsPerUnitY > 0) ||
      !std::isfinite(placement.pixelsPerUnitX) || !std::isfinite(placement.pixelsPerUnitY)) {
    return;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target.Data()), CAIRO_FORMAT_ARGB32,
                                          target.Width(), target.Height(), target.Width() * 4);
  cairo_t* cr = cairo_create(surface);
  // No clear and no clip here: pixels the tree does not cover keep what the caller put in the
  // target.
  const View view(placement, target.Width(), target.Height());
  for (const Item& item : CollectTreeItems(root, view)) DrawItem(cr, view, *item.renderer);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

Image DrawScreen(Engine& engine, const DrawOptions& options) {
  const ScreenState& screen = engine.GetDevice().Screen();
  Image image(screen.width, screen.height);
  // Areas that no camera paints stay black.
  image.Fill(Color::Black());
  // Cameras share the image in the order AllCameras gives, each painting over the ones before it.
  // One with a target texture is skipped, as its picture does not belong on the screen.
  for (Camera* camera : Camera::AllCameras(engine)) {
    if (!camera->TargetTexture()) DrawCamera(*camera, image, options);
  }
  return image;
}

}  // namespace engine
