/*
 * Builds tweens that move, turn or scale a transform, and ties a tween manager to the engine's
 * frame loop. Each public tween function supplies a getter and a setter to one shared helper,
 * which wraps them in an engine handle, tags the tween with its transform and adds the check that
 * ends it once the object is gone. Nothing moves until the manager is updated, which the frame
 * hook does.
 */
#include "tween/transform_tweens.h"

namespace tween {
namespace {

using engine::Handle;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

// A tween from the transform's current value (read by `get`) to `to`,
// written by `set`, that stops once the transform's object is gone.
template <class T, class Get, class Set>
Tweener TransformTween(Manager& manager, Transform& transform, T to, float duration, Get get, Set set) {
  Handle<Transform> handle(&transform);
  return manager
      .To<T>(
          [handle, get, to] {
            Transform* alive = handle.Get();
            // With the object gone the end value stands in as the start, so no dead transform is
            // read.
            return alive ? get(*alive) : to;
          },
          [handle, set](const T& value) {
            // Checked again here because Step tests the object only once, while a long frame can
            // play several repetitions whose callbacks may destroy it.
            if (Transform* alive = handle.Get()) set(*alive, value);
          },
          to, duration)
      .SetTarget(TargetOf(transform))
      .SetAliveCheck([handle] { return static_cast<bool>(handle); });
}

// Getter and setter must be given the same space, or the start and end values would belong to
// different frames of reference.
Vector3 PositionIn(const Transform& t, Space space) { return space == Space::World ? t.Position() : t.LocalPosition(); }

void SetPositionIn(Transform& t, Space space, Vector3 position) {
  if (space == Space::World) {
    t.SetPosition(position);
  } else {
    t.SetLocalPosition(position);
  }
}

Quaternion RotationIn(const Transform& t, Space space) {
  return space == Space::World ? t.Rotation() : t.LocalRotation();
}

void SetRotationIn(Transform& t, Space space, Quaternion rotation) {
  if (space == Space::World) {
    t.SetRotation(rotation);
  } else {
    t.SetLocalRotation(rotation);
  }
}

// Returns a reference into `v`, so callers pass a local copy and write it back themselves.
float& Coordinate(Vector3& v, Axis axis) { return axis == Axis::X ? v.x : axis == Axis::Y ? v.y : v.z; }

}  // namespace

Tweener MoveTo(Transform& transform, Vector3 to, float duration, Space space, Manager& manager) {
  return TransformTween(
      manager, transform, to, duration, [space](const Transform& t) { return PositionIn(t, space); },
      [space](Transform& t, const Vector3& v) { SetPositionIn(t, space, v); });
}

Tweener MoveAxisTo(Transform& transform, Axis axis, float to, float duration, Space space, Manager& manager) {
  return TransformTween(
      manager, transform, to, duration,
      [space, axis](const Transform& t) {
        Vector3 position = PositionIn(t, space);
        return Coordinate(position, axis);
      },
      [space, axis](Transform& t, const float& value) {
        Vector3 position = PositionIn(t, space);  // the other coordinates as other tweens left them
        // From (1, 2, 3), an X tween writing 5 stores (5, 2, 3); a Y tween then writing 7 stores
        // (5, 7, 3).
        Coordinate(position, axis) = value;
        SetPositionIn(t, space, position);
      });
}

Tweener RotateTo(Transform& transform, Quaternion to, float duration, Space space, Manager& manager) {
  return TransformTween(
      manager, transform, to, duration, [space](const Transform& t) { return RotationIn(t, space); },
      [space](Transform& t, const Quaternion& q) { SetRotationIn(t, space, q); });
}

Tweener RotateEulerTo(Transform& transform, Vector3 degrees, float duration, Space space, Manager& manager) {
  return TransformTween(
      manager, transform, degrees, duration,
      [space](const Transform& t) { return RotationIn(t, space).EulerAngles(); },
      [space](Transform& t, const Vector3& angles) { SetRotationIn(t, space, Quaternion::Euler(angles)); });
}

Tweener ScaleTo(Transform& transform, Vector3 localScale, float duration, Manager& manager) {
  return TransformTween(
      manager, transform, localScale, duration, [](const Transform& t) { return t.LocalScale(); },
      [](Transform& t, const Vector3& scale) { t.SetLocalScale(scale); });
}

engine::HookId DriveWithEngine(engine::Engine& engine, Manager& manager) {
  return engine.AddFrameHook(engine::FramePhase::Update, [&engine, &manager] {
    const engine::Time& time = engine.GetTime();
    manager.Update(time.DeltaTime(), time.UnscaledDeltaTime());
  });
}

}  // namespace tween
