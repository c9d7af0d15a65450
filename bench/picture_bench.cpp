// Cost of a picture: the software screen drawing a 1280 x 720 view of 200
// objects (boxes and spheres) and 2 000 line segments (20 line renderers of
// 100 segments), beside cairo drawing the same primitives from a ready list
// with no scene walk, no projection and no sorting. The closing note gives
// both times and their ratio (goal: within 1.5x).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "closing_note.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/presentation.h"
#include "engine/raster.h"

namespace {

namespace fs = std::filesystem;

// Builds one fixed scene and times two ways of turning it into an image of the same size: the
// engine's own screen drawing, and cairo filling shapes that were projected beforehand. Both
// benchmarks reach the scene through a global pointer, which main sets before running them and
// clears afterwards. The cairo side first walks the scene once, untimed, to flatten it into
// polygons, discs and segments in pixel coordinates, so its timed loop holds only drawing. The
// reporter then passes both times to the closing note, which looks them up by the names registered
// in main.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kObjects = 200;
constexpr int kLines = 20;
constexpr int kSegmentsPerLine = 100;

// The scene: a camera looking down at a field of objects and arcs.
class Scene {
 public:
  // The process id in the folder name keeps concurrent runs from sharing, and deleting, each
  // other's root.
  Scene() : root_(fs::temp_directory_path() / ("tw_picture_bench_" + std::to_string(getpid()))) {
    fs::create_directories(root_ / "package");
    engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_});
    // These must match kWidth and kHeight: ToImage flips with kHeight and the cairo image uses
    // both, so another size here would make the two sides draw different pictures.
    engine_->GetDevice().Screen().width = kWidth;
    engine_->GetDevice().Screen().height = kHeight;
    engine::Object* eye = engine_->CreateObject("Eye");
    eye->GetTransform().SetPosition({0, 12, -22});
    eye->GetTransform().SetEulerAngles({28, 0, 0});
    camera_ = eye->AddComponent<engine::Camera>();
    // A fixed seed repeats the same layout on every run. The draws sit in braced lists, which C++
    // evaluates left to right, so adding or reordering one shifts all later objects.
    std::mt19937 random(16);
    std::uniform_real_distribution<float> spread(-14, 14), unit(0, 1);
    for (int i = 0; i < kObjects; ++i) {
      engine::Object* o = engine_->CreateObject("Object" + std::to_string(i));
      o->GetTransform().SetPosition({spread(random), unit(random) * 3, spread(random) + 10});
      o->GetTransform().SetEulerAngles({0, unit(random) * 360, 0});
      auto* r = o->AddComponent<engine::MeshRenderer>();
      // Odd indices become spheres and even ones boxes, 100 of each. The size of 1.2 is repeated
      // in Collect as a half extent and radius of 0.6, so change them together.
      const engine::ProxyShape shape = i % 2 ? engine::ProxyShape::Sphere : engine::ProxyShape::Box;
      r->SetProxy({shape, {}, {1.2f, 1.2f, 1.2f}, {unit(random), unit(random), unit(random), 1}, ""});
    }
    for (int l = 0; l < kLines; ++l) {
      auto* line = engine_->CreateObject("Line" + std::to_string(l))->AddComponent<engine::LineRenderer>();
      std::vector<engine::Vector3> points;
      // Runs to kSegmentsPerLine inclusive, because 100 segments need 101 points; t goes from 0 to
      // 1 and x from -14 to 14.
      for (int s = 0; s <= kSegmentsPerLine; ++s) {
        const float t = static_cast<float>(s) / kSegmentsPerLine;
        points.push_back({-14 + 28 * t, 2 + 3 * std::sin(t * 6.28f + l), static_cast<float>(l) + 2});
      }
      line->SetPositions(std::move(points));
      line->startColor = {0.4f, 0.8f, 1, 1};
      line->endColor = {1, 0.4f, 0.8f, 1};
    }
  }
  ~Scene() {
    // The engine goes first because its root is the folder removed below. The error code overload
    // keeps a failed removal from throwing out of the destructor.
    engine_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  engine::Engine& Engine() { return *engine_; }
  engine::Camera& Camera() { return *camera_; }

 private:
  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
  engine::Camera* camera_ = nullptr;
};

Scene* g_scene = nullptr;

void BM_Picture(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh image is made on each pass, as in the cairo loop, so both times include creating it.
    engine::Image image = engine::DrawScreen(g_scene->Engine(), {});
    benchmark::DoNotOptimize(image.Data());
  }
}

// ---- the baseline: the same primitives, already in screen space ----------------------

struct Polygon {
  std::vector<std::array<double, 2>> points;
  engine::Color color;
};
struct Disc {
  double x, y, radius;
  engine::Color color;
};
struct Segment {
  double ax, ay, bx, by, width;
  engine::Color color;
};
struct Primitives {
  std::vector<Polygon> polygons;
  std::vector<Disc> discs;
  std::vector<Segment> segments;
};

std::array<double, 2> ToImage(const engine::Camera& camera, engine::Vector3 world) {
  const engine::Vector3 s = camera.WorldToScreenPoint(world);
  // Screen y grows upwards and image rows grow downwards: a point at screen y 700 lands on row 20.
  return {s.x, kHeight - s.y};
}

// Visible box faces, spheres as discs and line segments, as the screen draws them.
Primitives Collect(Scene& scene) {
  Primitives out;
  const engine::Camera& camera = scene.Camera();
  const engine::Vector3 eye = camera.GetTransform().Position();
  // Pixels covered by one world unit at depth 1. The field of view is in degrees, and dividing by
  // 360 halves it while converting to radians. For 60 degrees this is 720 / (2 * 0.577), about
  // 624, so a sphere of radius 0.6 at depth 20 gets about 19 pixels.
  const double pixelsPerUnit = kHeight / (2 * std::tan(camera.fieldOfView * std::numbers::pi / 360));
  for (engine::Object* object : scene.Engine().AllObjects()) {
    auto* r = object->GetComponent<engine::MeshRenderer>();
    if (!r) continue;
    const engine::Transform& t = object->GetTransform();
    const engine::Vector3 centre = t.Position();
    // Depth is measured along the view direction, not as straight distance. It is a divisor below,
    // so it must be positive; this layout keeps objects about 20 units or more in front of the
    // eye.
    const float depth = engine::Vector3::Dot(centre - eye, camera.GetTransform().Forward());
    if (r->Proxy().shape == engine::ProxyShape::Sphere) {
      const auto p = ToImage(camera, centre);
      out.discs.push_back({p[0], p[1], 0.6 * pixelsPerUnit / depth, r->DrawColor()});
      continue;
    }
    const engine::Vector3 axes[3] = {t.Right() * 0.6f, t.Up() * 0.6f, t.Forward() * 0.6f};
    for (int axis = 0; axis < 3; ++axis) {
      for (float sign : {-1.0f, 1.0f}) {
        const engine::Vector3 normal = axes[axis] * sign;
        const engine::Vector3 faceCentre = centre + normal;
        // Skips faces turned away from the eye or edge-on, leaving at most three per box. For an
        // unrotated box at the origin with the eye at height 12, the top gives 0.6 * (0.6 - 12) =
        // -6.84 and stays, while the bottom gives +7.56 and is dropped. Only the sign matters, so
        // the normal needs no unit length.
        if (engine::Vector3::Dot(normal, faceCentre - eye) >= 0) continue;
        const engine::Vector3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
        // The corners go round the edge in order; swapping two neighbours would make the outline
        // cross itself.
        Polygon face{{ToImage(camera, faceCentre - u - v), ToImage(camera, faceCentre + u - v),
                      ToImage(camera, faceCentre + u + v), ToImage(camera, faceCentre - u + v)},
                     r->DrawColor()};
        out.polygons.push_back(std::move(face));
      }
    }
  }
  for (engine::Object* object : scene.Engine().AllObjects()) {
    auto* line = object->GetComponent<engine::LineRenderer>();
    if (!line) continue;
    const auto& points = line->Positions();
    // Written as i + 1 < size so that an empty list gives no segments; size() - 1 would wrap
    // round.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const auto a = ToImage(camera, points[i]), b = ToImage(camera, points[i + 1]);
      const float depth = engine::Vector3::Dot(points[i] - eye, camera.GetTransform().Forward());
      // Width comes from the depth of the first endpoint and colour from the line's start, so each
      // segment is uniform.
      out.segments.push_back({a[0], a[1], b[0], b[1], 0.1 * pixelsPerUnit / depth, line->startColor});
    }
  }
  return out;
}

void BM_CairoSamePrimitives(benchmark::State& state) {
  // Collected outside the timed loop, which keeps the scene walk and projection out of cairo's
  // figure.
  const Primitives primitives = Collect(*g_scene);
  for (auto _ : state) {
    engine::Image image(kWidth, kHeight);
    // The surface borrows the image's pixels instead of owning any, so it must be destroyed before
    // the image leaves scope. A row takes 1280 * 4 = 5120 bytes.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.Data()),
                                                                   CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.19, 0.3, 0.47);
    cairo_paint(cr);
    // Shapes are drawn by kind, in collection order and without depth sorting, so overlaps can
    // differ from the engine's picture.
    for (const Polygon& p : primitives.polygons) {
      cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, p.color.a);
      cairo_move_to(cr, p.points[0][0], p.points[0][1]);
      for (std::size_t i = 1; i < p.points.size(); ++i) cairo_line_to(cr, p.points[i][0], p.points[i][1]);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    for (const Disc& d : primitives.discs) {
      cairo_pattern_t* gradient = cairo_pattern_create_radial(d.x, d.y, 0, d.x, d.y, d.radius);
      cairo_pattern_add_color_stop_rgba(gradient, 0, d.color.r, d.color.g, d.color.b, 1);
      cairo_pattern_add_color_stop_rgba(gradient, 1, d.color.r * 0.6, d.color.g * 0.6, d.color.b * 0.6, 1);
      cairo_set_source(cr, gradient);
      cairo_arc(cr, d.x, d.y, d.radius, 0, 2 * std::numbers::pi);
      cairo_fill(cr);
      // Drops only this function's reference; the context holds its own until another source is
      // set.
      cairo_pattern_destroy(gradient);
    }
    // Segments are stroked one by one, so round caps are what fill the gaps where they meet at an
    // angle.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const Segment& s : primitives.segments) {
      cairo_set_source_rgba(cr, s.color.r, s.color.g, s.color.b, 1);
      cairo_set_line_width(cr, std::max(s.width, 1.0));
      cairo_move_to(cr, s.ax, s.ay);
      cairo_line_to(cr, s.bx, s.by);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // Completes any pending drawing into the image's memory before the pixels are used.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    benchmark::DoNotOptimize(image.Data());
  }
  state.counters["primitives"] =
      static_cast<double>(primitives.polygons.size() + primitives.discs.size() + primitives.segments.size());
}

// ---- the closing note -------------------------------------------------------------------

// The closing note: the screen's time beside cairo drawing the same primitives.
void WriteNote(std::ostream& out, const bench::Figures& figures) {
  // These names must equal those registered in main.
  const double picture = figures.Real("Picture"), cairo = figures.Real("CairoSamePrimitives");  // ms
  out << fmt::format(
      "\nClosing note: a {}x{} picture of {} objects and {} line segments\n"
      "  the screen (scene walk, projection, sorting, drawing): {:.2f} ms\n"
      "  cairo with the same primitives ready:                  {:.2f} ms\n"
      "  ratio {:.2f}x (goal: within 1.5x)\n",
      kWidth, kHeight, kObjects, kLines * kSegmentsPerLine, picture, cairo, cairo > 0 ? picture / cairo : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Turned off before the scene is built, so logging adds nothing to setup or to the timed draws.
  engine::Log::SetEnabled(false);
  Scene scene;
  g_scene = &scene;
  for (auto* b : {benchmark::RegisterBenchmark("Picture", BM_Picture),
                  benchmark::RegisterBenchmark("CairoSamePrimitives", BM_CairoSamePrimitives)}) {
    b->Unit(benchmark::kMillisecond)->MinTime(0.5);
  }
  bench::ClosingNoteReporter reporter(WriteNote);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  g_scene = nullptr;
  benchmark::Shutdown();
  return 0;
}
