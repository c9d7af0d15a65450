#pragma once

// Colliders, triggers and ray casts: enough physics for set pieces that ask
// what a ray from the camera hits and for objects that report when they run
// into each other. Nothing here moves bodies; scripts and components move
// transforms, and the engine checks for overlaps once per fixed step.
//
// Collider fields in a template or scene (all optional):
//   BoxCollider:    {"isTrigger": false, "center": [0, 0, 0], "size": [1, 1, 1]}
//   SphereCollider: {"isTrigger": false, "center": [0, 0, 0], "radius": 0.5}
// Centre and size are in the object's own axes and scale with it.
//
// Trigger contacts: after each fixed step's OnFixedUpdate calls, every pair of
// enabled colliders on active objects of which at least one is a trigger and
// whose shapes overlap is a contact. A new contact calls OnTriggerEnter on the
// components of both objects (each told the other's collider); a contact that
// ends calls OnTriggerExit. Boxes overlap by their world bounding boxes.

#include <functional>
#include <optional>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Engine;

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vector3 center;

  // The world axis-aligned box around the shape: minimum and maximum corners.
  virtual void WorldBounds(Vector3& min, Vector3& max) const = 0;
  // Distance along the ray to the first point of the shape, if it is hit.
  virtual std::optional<float> Raycast(const Ray& ray) const = 0;

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class BoxCollider final : public Collider {
 public:
  Vector3 size = Vector3::One();
  void WorldBounds(Vector3& min, Vector3& max) const override;
  std::optional<float> Raycast(const Ray& ray) const override;
  void ApplyFields(const nlohmann::json& fields) override;
};

class SphereCollider final : public Collider {
 public:
  float radius = 0.5f;
  Vector3 WorldCenter() const;
  float WorldRadius() const;  // scaled by the largest of the world scale's axes
  void WorldBounds(Vector3& min, Vector3& max) const override;
  std::optional<float> Raycast(const Ray& ray) const override;
  void ApplyFields(const nlohmann::json& fields) override;
};

struct RaycastHit {
  Vector3 point;
  float distance = 0;
  Collider* collider = nullptr;
};

// Bit n: layer n. The default skips layer 2, the layer for objects rays pass.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);

class Physics {
 public:
  // The nearest collider the ray hits within `maxDistance`, on the layers of
  // the mask; triggers count as hits too.
  static std::optional<RaycastHit> Raycast(const Engine& engine, const Ray& ray, float maxDistance = 1e30f,
                                           int layerMask = kDefaultRaycastLayers);

  // Inside the engine: the colliders taking part and the contacts last seen.
  void Add(Collider& collider);
  void Remove(Collider& collider);
  void Step();  // once per fixed step
  // The live colliders, in the order they were switched on.
  std::vector<Collider*> Colliders() const;

 private:
  struct Contact {
    Handle<Collider> a, b;
  };
  std::vector<Handle<Collider>> colliders_;
  std::vector<Contact> contacts_;
};

}  // namespace engine
