#pragma once

// Position, rotation and scale of an object, and its place in the object tree.
// Every object has exactly one transform; parenting objects is parenting their
// transforms. World values are computed from the local ones through the chain
// of parents.

#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/tracked.h"

namespace engine {

class Object;

// What a translation or rotation is measured in.
enum class Space { World, Self };

class Transform final : public Tracked {
 public:
  Object& GetObject() const { return *object_; }

  // Local values, relative to the parent.
  Vector3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 position) { localPosition_ = position; }
  Quaternion LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion rotation) { localRotation_ = rotation.Normalized(); }
  Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 degrees) { localRotation_ = Quaternion::Euler(degrees); }
  Vector3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vector3 scale) { localScale_ = scale; }

  // World values.
  Vector3 Position() const;
  void SetPosition(Vector3 position);
  Quaternion Rotation() const;
  void SetRotation(Quaternion rotation);
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
  // The world scale, ignoring the skew a rotated parent with uneven scale gives.
  Vector3 LossyScale() const;

  Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
  Vector3 Right() const { return Rotation() * Vector3::Right(); }
  Vector3 Up() const { return Rotation() * Vector3::Up(); }

  // Local point -> world point, and back; directions ignore position and scale.
  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return Rotation().Inverse() * world; }

  void Translate(Vector3 worldOffset) { SetPosition(Position() + worldOffset); }
  // In Self space the offset is along the object's own axes (rotation only).
  void Translate(Vector3 offset, Space space) { Translate(space == Space::Self ? TransformDirection(offset) : offset); }
  // Turns about `axis` (world) through `point` by `degrees`: the position
  // swings round the point and the rotation turns with it.
  void RotateAround(Vector3 point, Vector3 axis, float degrees);
  // Turns so that forward points at the target, keeping up close to `up`.
  void LookAt(Vector3 worldTarget, Vector3 up = Vector3::Up());
  void LookAt(const Transform& target, Vector3 up = Vector3::Up()) { LookAt(target.Position(), up); }

  // Parenting. With `keepWorld` the world position, rotation and scale stay
  // as they were; otherwise the local values stay. Setting a descendant (or
  // the transform itself) as parent is refused and returns false.
  Transform* Parent() const { return parent_; }
  bool SetParent(Transform* parent, bool keepWorld = true);
  Transform& Root();
  bool IsChildOf(const Transform& ancestor) const;  // true for itself too

  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;  // null when out of range
  const std::vector<Transform*>& Children() const { return children_; }
  int SiblingIndex() const;
  void SetSiblingIndex(int index);

  // A descendant by a slash-separated path of child names ("Body/Head");
  // each step takes the first child of that name. Null when absent.
  Transform* Find(std::string_view path) const;
  // The first descendant of that name at any depth (depth-first), or null.
  Transform* FindDeep(std::string_view name) const;

 private:
  friend class Object;
  friend class Engine;
  explicit Transform(Object& object) : object_(&object) {}
  void DetachFromParent();

  Object* object_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::One();
};

}  // namespace engine
