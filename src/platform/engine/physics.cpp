/*
 * Keeps a list of the enabled colliders, casts rays against them and turns overlaps into trigger
 * calls. The enable and disable hooks of a collider put it on the list and take it off; Raycast
 * and Step both read it through Colliders(). A cast asks the shapes that pass its filters for a
 * distance and keeps the smallest, while Step compares the contacts remembered from the last step
 * with the present overlaps and reports endings before beginnings. Contacts hold handles, because
 * a trigger handler may destroy either side.
 */
#include "engine/physics.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/log.h"
#include "engine/object.h"

namespace engine {
namespace {

float LargestAxis(Vector3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// Touching counts: boxes spanning 0 to 1 and 1 to 2 on x overlap there.
bool BoundsOverlap(const Collider& a, const Collider& b) {
  Vector3 aMin, aMax, bMin, bMax;
  a.WorldBounds(aMin, aMax);
  b.WorldBounds(bMin, bMax);
  return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z &&
         bMin.z <= aMax.z;
}

// Nearest point of a's world box to p, for sphere tests.
Vector3 ClosestInBounds(const Collider& box, Vector3 p) {
  Vector3 min, max;
  box.WorldBounds(min, max);
  // A point inside the box clamps to itself, giving distance 0, so a sphere centred inside
  // overlaps.
  return {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y), std::clamp(p.z, min.z, max.z)};
}

bool Overlap(const Collider& a, const Collider& b) {
  const auto* sa = dynamic_cast<const SphereCollider*>(&a);
  const auto* sb = dynamic_cast<const SphereCollider*>(&b);
  if (sa && sb) {
    const float reach = sa->WorldRadius() + sb->WorldRadius();
    return Vector3::Distance(sa->WorldCenter(), sb->WorldCenter()) <= reach;
  }
  // Just one is a sphere here. The other takes part by its world bounds, so a rotated box is
  // tested as the larger box around it.
  if (sa || sb) {
    const SphereCollider& sphere = sa ? *sa : *sb;
    const Collider& box = sa ? b : a;
    const Vector3 c = sphere.WorldCenter();
    return Vector3::Distance(ClosestInBounds(box, c), c) <= sphere.WorldRadius();
  }
  return BoundsOverlap(a, b);
}

// An object being destroyed stays valid until the frame ends, so it has to be ruled out
// separately.
bool Takes(const Collider& c) { return c.IsActiveAndEnabled() && !c.GetObject().IsDestroying(); }

// Every active component of the collider's object hears of the other one.
void Tell(Collider& self, Collider& other, bool enter) {
  for (Component* component : self.GetObject().Components()) {
    // Asked at each component's turn, so one switched off by an earlier handler is skipped.
    if (!component->IsActiveAndEnabled()) continue;
    try {
      if (enter) {
        component->OnTriggerEnter(other);
      } else {
        component->OnTriggerExit(other);
      }
    } catch (const std::exception& e) {
      Log::Error(std::string(enter ? "OnTriggerEnter" : "OnTriggerExit") + " of " + component->ClassName() + " on \"" +
                 self.GetObject().Name() + "\" failed: " + e.what());
    }
  }
}

}  // namespace

void Collider::ApplyFields(const nlohmann::json& fields) {
  FieldValues values(*this, fields);
  values.Read("isTrigger", isTrigger);
  values.Read("center", center);
}

void Collider::OnEnable() { GetEngine().GetPhysics().Add(*this); }
// Leaves the contact list alone; the next Step finds the collider inactive and ends its contacts.
void Collider::OnDisable() { GetEngine().GetPhysics().Remove(*this); }

void BoxCollider::ApplyFields(const nlohmann::json& fields) {
  Collider::ApplyFields(fields);
  FieldValues(*this, fields).Read("size", size);
}

void BoxCollider::WorldBounds(Vector3& min, Vector3& max) const {
  const Transform& t = GetTransform();
  const Vector3 half = size * 0.5f;
  min = {1e30f, 1e30f, 1e30f};
  max = {-1e30f, -1e30f, -1e30f};
  // The three bits of `corner` pick the signs: 5 is binary 101, so +x, -y, +z. Under rotation any
  // corner can be the outermost, so all eight are transformed.
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 local{center.x + ((corner & 1) ? half.x : -half.x), center.y + ((corner & 2) ? half.y : -half.y),
                        center.z + ((corner & 4) ? half.z : -half.z)};
    const Vector3 p = t.TransformPoint(local);
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
}

std::optional<float> BoxCollider::Raycast(const Ray& ray) const {
  // In the box's own axes the box is axis-aligned; distances along the ray
  // stay world distances because the local ray keeps its world parameter.
  const Transform& t = GetTransform();
  const Vector3 origin = t.InverseTransformPoint(ray.origin) - center;
  // `dir` is deliberately not normalised. With scale 2, size 1 and a ray from z = -5 along +Z, the
  // local origin is -2.5 and `dir` 0.5, so the near face at -0.5 gives 4, the world distance to z
  // = -1.
  const Vector3 through = t.InverseTransformPoint(ray.origin + ray.direction) - center;
  const Vector3 dir = through - origin;
  const Vector3 half = size * 0.5f;
  float enter = -1e30f, leave = 1e30f;
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z}, h[3] = {half.x, half.y, half.z};
  for (int axis = 0; axis < 3; ++axis) {
    // Parallel to this pair of faces: the ray misses unless it starts between them, and the axis
    // sets no limit.
    if (std::fabs(d[axis]) < 1e-12f) {
      if (o[axis] < -h[axis] || o[axis] > h[axis]) return std::nullopt;
      continue;
    }
    float t0 = (-h[axis] - o[axis]) / d[axis], t1 = (h[axis] - o[axis]) / d[axis];
    if (t0 > t1) std::swap(t0, t1);
    // The ray is inside the box only while inside all three slabs: from the latest entry to the
    // earliest exit.
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return std::nullopt;
  }
  if (leave < 0) return std::nullopt;
  // A ray starting inside has a negative entry and reports 0.
  return std::max(enter, 0.0f);
}

void SphereCollider::ApplyFields(const nlohmann::json& fields) {
  Collider::ApplyFields(fields);
  FieldValues(*this, fields).Read("radius", radius);
}

Vector3 SphereCollider::WorldCenter() const { return GetTransform().TransformPoint(center); }
// LargestAxis takes absolute values, so a mirrored scale still gives a positive radius: 0.5 under
// (1, -3, 2) becomes 1.5.
float SphereCollider::WorldRadius() const { return radius * LargestAxis(GetTransform().LossyScale()); }

void SphereCollider::WorldBounds(Vector3& min, Vector3& max) const {
  const Vector3 c = WorldCenter();
  const float r = WorldRadius();
  min = c - Vector3{r, r, r};
  max = c + Vector3{r, r, r};
}

std::optional<float> SphereCollider::Raycast(const Ray& ray) const {
  const Vector3 toCenter = WorldCenter() - ray.origin;
  const float r = WorldRadius();
  // Needs a unit direction, which Physics::Raycast supplies. For a centre 10 ahead and 3 aside
  // with radius 5, `along` is 10, `missSquared` 109 - 100 = 9 and `half` 4, so the hit is at 6.
  const float along = Vector3::Dot(toCenter, ray.direction);
  const float missSquared = Vector3::Dot(toCenter, toCenter) - along * along;
  if (missSquared > r * r) return std::nullopt;
  const float half = std::sqrt(r * r - missSquared);
  // The far crossing lies behind the origin, so the whole sphere does.
  if (along + half < 0) return std::nullopt;
  return std::max(along - half, 0.0f);
}

std::optional<RaycastHit> Physics::Raycast(const Engine& engine, const Ray& ray, float maxDistance, int layerMask) {
  std::optional<RaycastHit> nearest;
  // Normalising makes distances world units whatever length the caller's direction has.
  Ray unit{ray.origin, ray.direction.Normalized()};
  if (unit.direction == Vector3::Zero()) return nearest;
  // Only reads the collider list; the engine hands its physics out non-const.
  for (Collider* c : const_cast<Engine&>(engine).GetPhysics().Colliders()) {
    if (!Takes(*c)) continue;
    const int layer = c->GetObject().Layer();
    // The mask has bits for layers 0 to 31 only, and shifting by anything else would be undefined.
    if (layer < 0 || layer > 31 || ((layerMask >> layer) & 1) == 0) continue;
    const std::optional<float> distance = c->Raycast(unit);
    // At equal distances the collider earlier in the list wins.
    if (!distance || *distance > maxDistance || (nearest && nearest->distance <= *distance)) continue;
    nearest = RaycastHit{unit.GetPoint(*distance), *distance, c};
  }
  return nearest;
}

void Physics::Add(Collider& collider) {
  // Handles of destroyed colliders are swept out here and in Remove; a collider already listed
  // keeps its place.
  std::erase_if(colliders_, [](const Handle<Collider>& c) { return !c; });
  const bool known = std::any_of(colliders_.begin(), colliders_.end(),
                                 [&](const Handle<Collider>& c) { return c.Get() == &collider; });
  if (!known) colliders_.emplace_back(&collider);
}

void Physics::Remove(Collider& collider) {
  std::erase_if(colliders_, [&](const Handle<Collider>& c) { return !c || c.Get() == &collider; });
}

std::vector<Collider*> Physics::Colliders() const {
  std::vector<Collider*> live;
  for (const Handle<Collider>& c : colliders_) {
    if (c) live.push_back(c.Get());
  }
  return live;
}

void Physics::Step() {
  // Contacts that ended, first: a collider gone, switched off or moved apart.
  std::vector<Contact> kept;
  std::vector<Contact> ended;
  for (Contact& contact : contacts_) {
    const bool both = contact.a && contact.b;
    if (both && Takes(*contact.a) && Takes(*contact.b) && Overlap(*contact.a, *contact.b)) {
      kept.push_back(contact);
    } else {
      ended.push_back(contact);
    }
  }
  // Stored before any exit handler runs, so an ended contact is already forgotten by then.
  contacts_ = kept;
  for (Contact& contact : ended) {
    if (contact.a && contact.b) {
      Tell(*contact.a, *contact.b, false);
      // Checked again because the first side's handlers may have destroyed either collider.
      if (contact.a && contact.b) Tell(*contact.b, *contact.a, false);
    }
  }
  // New contacts, in the order the colliders came.
  const std::vector<Collider*> present = Colliders();
  std::vector<Contact> begun;
  for (std::size_t i = 0; i < present.size(); ++i) {
    for (std::size_t j = i + 1; j < present.size(); ++j) {
      Collider& a = *present[i];
      Collider& b = *present[j];
      if (!(a.isTrigger || b.isTrigger) || &a.GetObject() == &b.GetObject()) continue;
      if (!Takes(a) || !Takes(b) || !Overlap(a, b)) continue;
      // Both orders are compared, since a collider switched off and on again moves to the end of
      // the list.
      const bool known = std::any_of(contacts_.begin(), contacts_.end(), [&](const Contact& c) {
        return (c.a.Get() == &a && c.b.Get() == &b) || (c.a.Get() == &b && c.b.Get() == &a);
      });
      if (!known) begun.push_back({&a, &b});
    }
  }
  for (Contact& contact : begun) {
    // Recorded before the handlers run, so if one switches a side off, the next Step still ends
    // the contact.
    contacts_.push_back(contact);
    // A handler may destroy or switch off either side; the handles notice.
    if (contact.a && contact.b) Tell(*contact.a, *contact.b, true);
    if (contact.a && contact.b) Tell(*contact.b, *contact.a, true);
  }
}

}  // namespace engine
