/*
 * Keeps only local position, rotation and scale, and works out world values on each read by
 * walking up the parents, so moving a parent moves its descendants without touching them. World
 * setters convert into the parent's space before storing. The tree lives in each child's parent
 * pointer and the parent's child list, while the engine tracks transforms without a parent, so
 * reparenting must change both sides together. Path and name searches run over the same child
 * lists.
 */
#include "engine/transform.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/object.h"

namespace engine {
namespace {

// A divisor near zero gives 0 rather than infinity, so a parent flattened on one axis cannot put
// infinite values into its children.
float SafeDivide(float value, float by) { return std::fabs(by) < 1e-12f ? 0.0f : value / by; }

Vector3 DivideScale(Vector3 a, Vector3 b) { return {SafeDivide(a.x, b.x), SafeDivide(a.y, b.y), SafeDivide(a.z, b.z)}; }

// Splits "A/B//C" into its non-empty names.
template <class Visit>
bool ForEachPathStep(std::string_view path, Visit visit) {
  // A path without a name, such as "" or "//", visits nothing and returns false, so Find gives
  // null rather than its own transform.
  bool any = false;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    if (!step.empty()) {
      any = true;
      if (!visit(step)) return false;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return any;
}

Transform* ChildNamed(const Transform& parent, std::string_view name) {
  for (Transform* child : parent.Children()) {
    if (child->GetObject().Name() == name) return child;
  }
  return nullptr;
}

}  // namespace

Vector3 Transform::TransformPoint(Vector3 local) const {
  const Vector3 inParent = localPosition_ + localRotation_ * Vector3::Scale(localScale_, local);
  return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  const Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
  // Undoes TransformPoint in reverse order. With position 1, scale 2 and no rotation, local 3 maps
  // to 1 + 2 * 3 = 7, and back to (7 - 1) / 2 = 3.
  return DivideScale(localRotation_.Inverse() * (inParent - localPosition_), localScale_);
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
  const Quaternion turn = Quaternion::AngleAxis(degrees, axis);
  SetPosition(point + turn * (Position() - point));
  SetRotation(turn * Rotation());
}

Vector3 Transform::Position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Transform::SetPosition(Vector3 position) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(position) : position;
}

Quaternion Transform::Rotation() const {
  return parent_ ? (parent_->Rotation() * localRotation_).Normalized() : localRotation_;
}

void Transform::SetRotation(Quaternion rotation) {
  localRotation_ = parent_ ? (parent_->Rotation().Inverse() * rotation).Normalized() : rotation.Normalized();
}

Vector3 Transform::LossyScale() const {
  return parent_ ? Vector3::Scale(parent_->LossyScale(), localScale_) : localScale_;
}

void Transform::LookAt(Vector3 worldTarget, Vector3 up) {
  const Vector3 direction = worldTarget - Position();
  if (direction.Length() < 1e-6f) return;  // nothing to look at from here
  SetRotation(Quaternion::LookRotation(direction, up));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_) {
    if (t == &ancestor) return true;
  }
  return false;
}

Transform& Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

bool Transform::SetParent(Transform* parent, bool keepWorld) {
  if (parent == parent_) return true;
  // A cycle would make walks up the parents endless; IsChildOf counts the transform itself, so
  // self-parenting is caught too. A parent from another engine is also refused.
  if (parent && (parent->IsChildOf(*this) || &parent->GetObject().GetEngine() != &object_->GetEngine())) {
    return false;
  }
  const bool wasActive = object_->ActiveInHierarchy();
  // Read these before detaching, while the old parent chain still defines them.
  const Vector3 position = Position();
  const Quaternion rotation = Rotation();
  const Vector3 scale = LossyScale();

  DetachFromParent();
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(this);
  } else {
    object_->GetEngine().MarkRoot(*object_, true);
  }
  if (keepWorld) {
    SetPosition(position);
    SetRotation(rotation);
    // World scale 6 under a parent of scale 2 is stored as 3.
    localScale_ = parent ? DivideScale(scale, parent->LossyScale()) : scale;
  }
  const bool isActive = object_->ActiveInHierarchy();
  if (wasActive != isActive) object_->OnHierarchyActiveChanged(isActive);
  return true;
}

// Leaves the transform in no child list and no longer a root; SetParent gives it a new place
// straight afterwards.
void Transform::DetachFromParent() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  } else {
    object_->GetEngine().MarkRoot(*object_, false);
  }
}

Transform* Transform::GetChild(int index) const {
  return index >= 0 && index < ChildCount() ? children_[static_cast<std::size_t>(index)] : nullptr;
}

int Transform::SiblingIndex() const {
  if (!parent_) return object_->GetEngine().RootIndex(*object_);
  const auto& siblings = parent_->children_;
  const auto found = std::find(siblings.begin(), siblings.end(), this);
  return found == siblings.end() ? 0 : static_cast<int>(found - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) {
    object_->GetEngine().MoveRoot(*object_, index);
    return;
  }
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  // The clamp uses the size after removal, so the index is the final place: in A, B, C, moving A
  // to 2 gives B, C, A.
  const auto at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(siblings.size())));
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), this);
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  const bool found = ForEachPathStep(path, [&](std::string_view name) {
    // There is no going back: if the first "A" lacks a "B", "A/B" fails even when a second "A" has
    // one.
    at = ChildNamed(*at, name);
    return at != nullptr;
  });
  return found ? const_cast<Transform*>(at) : nullptr;
}

Transform* Transform::FindDeep(std::string_view name) const {
  for (Transform* child : children_) {
    if (child->GetObject().Name() == name) return child;
    if (Transform* deeper = child->FindDeep(name)) return deeper;
  }
  return nullptr;
}

}  // namespace engine
