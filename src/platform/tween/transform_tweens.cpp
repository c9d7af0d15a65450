/*
 * Turns a transform or camera property into a getter and setter pair and hands it to the manager
 * as a tween. Most functions go through TransformTween, which adds the target and liveness check,
 * and then set their own kind. LookAtTo instead animates a plain fraction from 0 to 1 and works
 * out its rotations on the first write. Nothing moves until the manager is updated, which
 * DriveWithEngine arranges once per engine frame.
 */
#include "tween/transform_tweens.h"

#include <memory>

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
  // The lambdas outlive this call, so they hold a handle and look the transform up each time
  // instead of keeping the reference.
  Handle<Transform> handle(&transform);
  return manager
      .To<T>(
          [handle, get, to] {
            Transform* alive = handle.Get();
            // With the transform gone there is no value to read, so the end value stands in as the
            // start.
            return alive ? get(*alive) : to;
          },
          [handle, set](const T& value) {
            if (Transform* alive = handle.Get()) set(*alive, value);
          },
          to, duration)
      .SetTarget(TargetOf(transform))
      .SetAliveCheck([handle] { return static_cast<bool>(handle); });
}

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

// Returns a reference into the caller's vector, so assigning through it changes that vector. It
// must not be used after the vector is gone.
float& Coordinate(Vector3& v, Axis axis) { return axis == Axis::X ? v.x : axis == Axis::Y ? v.y : v.z; }

}  // namespace

Tweener MoveTo(Transform& transform, Vector3 to, float duration, Space space, Manager& manager) {
  return TransformTween(
             manager, transform, to, duration, [space](const Transform& t) { return PositionIn(t, space); },
             [space](Transform& t, const Vector3& v) { SetPositionIn(t, space, v); })
      .SetKind(Kind(TweenKind::Move));
}

// Each write reads the whole position, replaces one coordinate and writes it back. With X and Y
// tweens in the same space on (1, 2, 3), X writing 5 gives (5, 2, 3) and Y writing 7 then gives
// (5, 7, 3). The kind is per axis, so killing the Move kind leaves these running.
Tweener MoveAxisTo(Transform& transform, Axis axis, float to, float duration, Space space, Manager& manager) {
  return TransformTween(
             manager, transform, to, duration,
             [space, axis](const Transform& t) {
               Vector3 position = PositionIn(t, space);
               return Coordinate(position, axis);
             },
             [space, axis](Transform& t, const float& value) {
               Vector3 position = PositionIn(t, space);  // the other coordinates as other tweens left them
               Coordinate(position, axis) = value;
               SetPositionIn(t, space, position);
             })
      .SetKind(Kind(MoveKindOf(axis)));
}

Tweener RotateTo(Transform& transform, Quaternion to, float duration, Space space, Manager& manager) {
  return TransformTween(
             manager, transform, to, duration, [space](const Transform& t) { return RotationIn(t, space); },
             [space](Transform& t, const Quaternion& q) { SetRotationIn(t, space, q); })
      .SetKind(Kind(TweenKind::Rotate));
}

// The angles are interpolated as a plain vector and made into a rotation on each write. Going from
// 0 to 270 degrees on one axis passes 135 halfway, where RotateTo would take the short way through
// -45. Both share the Rotate kind.
Tweener RotateEulerTo(Transform& transform, Vector3 degrees, float duration, Space space, Manager& manager) {
  return TransformTween(
             manager, transform, degrees, duration,
             [space](const Transform& t) { return RotationIn(t, space).EulerAngles(); },
             [space](Transform& t, const Vector3& angles) { SetRotationIn(t, space, Quaternion::Euler(angles)); })
      .SetKind(Kind(TweenKind::Rotate));
}

Tweener ScaleTo(Transform& transform, Vector3 localScale, float duration, Manager& manager) {
  return TransformTween(
             manager, transform, localScale, duration, [](const Transform& t) { return t.LocalScale(); },
             [](Transform& t, const Vector3& scale) { t.SetLocalScale(scale); })
      .SetKind(Kind(TweenKind::Scale));
}

// Killing by the transform's target ends this tween too, but the liveness check follows the
// camera, not the transform.
Tweener FieldOfViewTo(engine::Camera& camera, float degrees, float duration, Manager& manager) {
  Handle<engine::Camera> handle(&camera);
  return manager
      .To<float>([handle, degrees] { return handle ? handle->fieldOfView : degrees; },
                 [handle](const float& value) {
                   if (engine::Camera* alive = handle.Get()) alive->fieldOfView = value;
                 },
                 degrees, duration)
      .SetTarget(TargetOf(camera.GetTransform()))
      .SetKind(Kind(TweenKind::FieldOfView))
      .SetAliveCheck([handle] { return static_cast<bool>(handle); });
}

Tweener LookAtTo(Transform& transform, Vector3 worldTarget, float duration, Manager& manager) {
  Handle<Transform> handle(&transform);
  // The turn is fixed when the tween begins: from the rotation then to the
  // one facing the target from the position then.
  struct Turn {
    bool begun = false;
    Quaternion from, to;
  };
  // Shared because the setter is stored in a std::function, whose copies must all see the same
  // turn. It also lets the lambda change the turn without being mutable.
  auto turn = std::make_shared<Turn>();
  return manager
      .FromTo<float>(0.0f, 1.0f, duration,
                     [handle, worldTarget, turn](const float& fraction) {
                       Transform* alive = handle.Get();
                       if (!alive) return;
                       // True only on the first write. Later repetitions reuse the stored
                       // rotations, so a looping tween replays the same turn even if the transform
                       // has moved since.
                       if (!turn->begun) {
                         turn->begun = true;
                         turn->from = alive->Rotation();
                         const Vector3 toward = worldTarget - alive->Position();
                         // A target at the transform's own position gives no direction to face, so
                         // the turn ends where it starts.
                         turn->to = toward == Vector3::Zero() ? turn->from : Quaternion::LookRotation(toward);
                       }
                       alive->SetRotation(Quaternion::Slerp(turn->from, turn->to, fraction));
                     })
      .SetTarget(TargetOf(transform))
      .SetKind(Kind(TweenKind::LookAt))
      .SetAliveCheck([handle] { return static_cast<bool>(handle); });
}

// The hook keeps references to both the engine and the manager, so both must outlive it. Hooking
// one manager twice would update it twice per frame and run its tweens at double speed.
engine::HookId DriveWithEngine(engine::Engine& engine, Manager& manager) {
  return engine.AddFrameHook(engine::FramePhase::Update, [&engine, &manager] {
    const engine::Time& time = engine.GetTime();
    manager.Update(time.DeltaTime(), time.UnscaledDeltaTime());
  });
}

}  // namespace tween
