#pragma once

// What makes an object visible: renderers with their own material instances
// and the shape they draw. On the phone a renderer draws a mesh; here it draws
// a proxy shape (box, sphere, capsule or quad) with a colour and optionally a
// texture, which is what a picture of the scene shows.
//
// Fields in a template or scene (all optional):
//   Renderer (MeshRenderer, SkinnedMeshRenderer, ParticleSystemRenderer):
//     "proxy": "box" | "sphere" | "capsule" | "quad" | "none",
//     "center": [x, y, z], "size": [x, y, z] (local units; sphere: size.x is
//     the diameter; capsule: size.x the diameter, size.y the height along
//     local Y; quad: size.x by size.y in the local XY plane),
//     "color": [r, g, b, a] (the proxy's colour when the first material has
//     no "_Color"), "texture": asset path of a PNG shown on a quad,
//     "sortingOrder": n, "materials": [material, ...] (see field_values.h),
//     "lightmapIndex": n (-1: no baked light map),
//     "lightmapScaleOffset": [scaleX, scaleY, offsetX, offsetY]
//   LineRenderer, in addition: "positions": [[x, y, z], ...],
//     "startWidth", "endWidth", "startColor", "endColor", "useWorldSpace",
//     "loop"

#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/math.h"

namespace engine {

class Image;

enum class ProxyShape { None, Box, Sphere, Capsule, Quad };

struct RenderProxy {
  ProxyShape shape = ProxyShape::Box;
  Vector3 center;
  Vector3 size = Vector3::One();
  Color color = Color::White();
  std::string texture;  // asset path, empty for none
};

// An axis-aligned box in world space.
struct Bounds {
  Vector3 center;
  Vector3 size;
  Vector3 Min() const { return center - size * 0.5f; }
  Vector3 Max() const { return center + size * 0.5f; }
};

class Renderer : public Component {
 public:
  int SortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }

  // This renderer's own material instances; the first is "the" material.
  const std::vector<std::shared_ptr<Material>>& Materials() const { return materials_; }
  void SetMaterials(std::vector<std::shared_ptr<Material>> materials) { materials_ = std::move(materials); }
  // The first material, made when there is none.
  Material& GetMaterial();

  const RenderProxy& Proxy() const { return proxy_; }
  void SetProxy(RenderProxy proxy);
  // The colour the proxy is drawn in: the first material's "_Color", else
  // the proxy's own.
  Color DrawColor() const;
  // The proxy texture, decoded on first use; null when there is none or it
  // cannot be read (reported once).
  const Image* ProxyTexture();

  // World bounds of the proxy.
  Bounds GetBounds() const;

  // Which entry of the scene's light-map table this renderer samples, and
  // where its part of that map lies.
  int lightmapIndex = -1;
  Vector4 lightmapScaleOffset{1, 1, 0, 0};

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  // Field reading shared by the subclasses.
  void ReadRendererFields(const nlohmann::json& fields);

 private:
  int sortingOrder_ = 0;
  std::vector<std::shared_ptr<Material>> materials_;
  RenderProxy proxy_;
  std::shared_ptr<const Image> texture_;
  bool textureTried_ = false;
};

class MeshRenderer final : public Renderer {};
class SkinnedMeshRenderer final : public Renderer {};

// Draws a particle system's points (see particle_system.h); its proxy is not drawn.
class ParticleSystemRenderer final : public Renderer {
 public:
  ParticleSystemRenderer();
};

// A polyline through its positions, with a width and colour that run from
// start to end.
class LineRenderer final : public Renderer {
 public:
  static constexpr int kMaxPositions = 100000;

  LineRenderer();

  int PositionCount() const { return static_cast<int>(positions_.size()); }
  // Grows with copies of the last point (or zero), shrinks from the end;
  // clamped to 0..kMaxPositions.
  void SetPositionCount(int count);
  // False (changing nothing) for an index outside 0..count-1.
  bool SetPosition(int index, Vector3 position);
  Vector3 GetPosition(int index) const;  // zero outside the range
  void SetPositions(std::vector<Vector3> positions);
  const std::vector<Vector3>& Positions() const { return positions_; }
  // The points in world space (local ones through the object's transform).
  std::vector<Vector3> WorldPositions() const;

  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color startColor = Color::White();
  Color endColor = Color::White();
  bool useWorldSpace = true;
  bool loop = false;

  void ApplyFields(const nlohmann::json& fields) override;

 private:
  std::vector<Vector3> positions_;
};

}  // namespace engine
