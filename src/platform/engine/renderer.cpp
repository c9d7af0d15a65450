/*
 * Turns JSON fields into what a renderer draws with: a proxy shape, materials, and for lines a
 * list of points. Field reading starts from the current state, so absent fields keep their values,
 * and a malformed shape, material list or point list is reported while the old one stays. The
 * proxy's texture is loaded lazily and cached, and every proxy change goes through one setter that
 * keeps that cache in step with the path. Bounds and world points are computed from the transform
 * on each call, so they follow a moving object without being invalidated.
 */
#include "engine/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/object.h"

namespace engine {
namespace {

constexpr std::size_t kMaxMaterials = 64;

// Matches the exact, case-sensitive name. An unknown name leaves `out` untouched, which lets the
// field reader keep the previous shape.
bool ReadShape(const std::string& name, ProxyShape& out) {
  static const std::pair<const char*, ProxyShape> shapes[] = {{"none", ProxyShape::None},
                                                              {"box", ProxyShape::Box},
                                                              {"sphere", ProxyShape::Sphere},
                                                              {"capsule", ProxyShape::Capsule},
                                                              {"quad", ProxyShape::Quad}};
  for (const auto& [text, shape] : shapes) {
    if (name == text) {
      out = shape;
      return true;
    }
  }
  return false;
}

}  // namespace

// Handles both an empty list and a null first entry; in the second case only that slot is replaced
// and later materials keep their indices.
Material& Renderer::GetMaterial() {
  if (materials_.empty() || !materials_.front()) {
    if (materials_.empty()) materials_.emplace_back();
    materials_.front() = std::make_shared<Material>();
  }
  return *materials_.front();
}

void Renderer::SetProxy(RenderProxy proxy) {
  // The cache depends on the path alone, so a new colour or size does not cause another decode. A
  // path that failed is tried again only after the path has changed.
  if (proxy.texture != proxy_.texture) {
    texture_.reset();
    textureTried_ = false;
  }
  proxy_ = std::move(proxy);
}

Color Renderer::DrawColor() const {
  if (!materials_.empty() && materials_.front() && materials_.front()->HasProperty("_Color")) {
    return materials_.front()->MainColor();
  }
  return proxy_.color;
}

const Image* Renderer::ProxyTexture() {
  if (proxy_.texture.empty()) return nullptr;
  if (!textureTried_) {
    // Set before the attempt, so a missing or broken file costs one read and one warning rather
    // than one per call.
    textureTried_ = true;
    std::optional<std::string> bytes = GetEngine().ReadContent(proxy_.texture);
    std::string problem = "it cannot be found";
    std::optional<Image> image = bytes ? Image::DecodePng(*bytes, &problem) : std::nullopt;
    if (image) {
      texture_ = std::make_shared<const Image>(std::move(*image));
    } else {
      Log::Warning("The texture '" + proxy_.texture + "' of '" + GetObject().Name() + "' is not shown: " + problem);
    }
  }
  return texture_.get();
}

// Transforms all eight corners because rotation can make any of them the extreme one: a unit box
// turned 45 degrees about Z gets bounds of about 1.41 x 1.41 x 1. The shape is ignored, so a
// sphere is measured by its size box.
Bounds Renderer::GetBounds() const {
  const Transform& t = GetTransform();
  const Vector3 half = proxy_.size * 0.5f;
  Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of the index picks a side on one axis: corner 5 (binary 101) is +x, -y, +z.
    const Vector3 local = proxy_.center + Vector3{corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                                  corner & 4 ? half.z : -half.z};
    const Vector3 w = t.TransformPoint(local);
    lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
    hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
  }
  return {(lo + hi) * 0.5f, hi - lo};
}

void Renderer::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  ReadRendererFields(fields);
}

void Renderer::ReadRendererFields(const nlohmann::json& fields) {
  const FieldValues values(*this, fields);
  RenderProxy proxy = proxy_;
  if (const nlohmann::json* shape = values.Raw("proxy")) {
    if (!shape->is_string() || !ReadShape(shape->get<std::string>(), proxy.shape)) {
      values.Problem("proxy", "is not \"box\", \"sphere\", \"capsule\", \"quad\" or \"none\"");
    }
  }
  values.Read("center", proxy.center);
  values.Read("size", proxy.size);
  values.Read("color", proxy.color);
  values.Read("texture", proxy.texture);
  SetProxy(std::move(proxy));
  values.Read("sortingOrder", sortingOrder_);
  values.Read("lightmapIndex", lightmapIndex);
  values.Read("lightmapScaleOffset", lightmapScaleOffset);
  if (const nlohmann::json* list = values.Raw("materials")) {
    if (!list->is_array() || list->size() > kMaxMaterials) {
      values.Problem("materials", "is not a list of at most " + std::to_string(kMaxMaterials) + " materials");
      return;
    }
    // Built aside and swapped in at the end, so one bad entry leaves the existing materials whole.
    // Fields read above it stay applied.
    std::vector<std::shared_ptr<Material>> materials;
    for (const nlohmann::json& entry : *list) {
      auto material = std::make_shared<Material>();
      std::string problem;
      if (!ReadMaterial(entry, *material, problem)) {
        values.Problem("materials", problem);
        return;
      }
      materials.push_back(std::move(material));
    }
    materials_ = std::move(materials);
  }
}

// A proxy is a box by default, so it has to be switched off here; a "proxy" field can still set
// another shape later.
ParticleSystemRenderer::ParticleSystemRenderer() {
  RenderProxy none;
  none.shape = ProxyShape::None;
  SetProxy(none);
}

LineRenderer::LineRenderer() {
  RenderProxy none;
  none.shape = ProxyShape::None;
  SetProxy(none);
}

void LineRenderer::SetPositionCount(int count) {
  count = std::clamp(count, 0, kMaxPositions);
  // Copied before the resize: growing from 2 points to 5 appends three copies of the second.
  const Vector3 fill = positions_.empty() ? Vector3::Zero() : positions_.back();
  positions_.resize(static_cast<std::size_t>(count), fill);
}

bool LineRenderer::SetPosition(int index, Vector3 position) {
  if (index < 0 || index >= PositionCount()) return false;
  positions_[static_cast<std::size_t>(index)] = position;
  return true;
}

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= PositionCount()) return Vector3::Zero();
  return positions_[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPositions(std::vector<Vector3> positions) {
  // Points beyond the limit are dropped from the end without a report.
  if (positions.size() > static_cast<std::size_t>(kMaxPositions)) positions.resize(kMaxPositions);
  positions_ = std::move(positions);
}

std::vector<Vector3> LineRenderer::WorldPositions() const {
  if (useWorldSpace) return positions_;
  std::vector<Vector3> world;
  world.reserve(positions_.size());
  for (const Vector3& p : positions_) world.push_back(GetTransform().TransformPoint(p));
  return world;
}

void LineRenderer::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  ReadRendererFields(fields);
  const FieldValues values(*this, fields);
  values.Read("startWidth", startWidth);
  values.Read("endWidth", endWidth);
  values.Read("startColor", startColor);
  values.Read("endColor", endColor);
  values.Read("useWorldSpace", useWorldSpace);
  values.Read("loop", loop);
  if (const nlohmann::json* list = values.Raw("positions")) {
    std::vector<Vector3> points;
    // The first bad point stops the loop through `ok`. An empty list is valid and clears the line.
    bool ok = list->is_array() && list->size() <= static_cast<std::size_t>(kMaxPositions);
    for (std::size_t i = 0; ok && i < list->size(); ++i) {
      float f[3];
      ok = ParseVector((*list)[i], f, 3);
      if (ok) points.push_back({f[0], f[1], f[2]});
    }
    if (ok) {
      positions_ = std::move(points);
    } else {
      values.Problem("positions", "is not a list of [x, y, z] points");
    }
  }
}

}  // namespace engine
