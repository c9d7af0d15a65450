#pragma once

// Tweens of a transform's position, rotation and scale, and the hook that
// lets the engine's frame loop drive a tween manager.
//
// Each tween is targeted at its transform (kill them all with
// `manager.Kill(TargetOf(&transform))`) and keeps the transform through an
// engine handle: once the object is destroyed the tween stops on its next
// update, without completing and without touching the transform. Every tween
// starts from the transform's value when it begins (after its delay).

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/math.h"
#include "engine/transform.h"
#include "tween/tween.h"

namespace tween {

// Rotations take the shortest way between two orientations.
template <>
struct Interpolation<engine::Quaternion> {
  static engine::Quaternion Between(const engine::Quaternion& from, const engine::Quaternion& to, float fraction) {
    return engine::Quaternion::Slerp(from, to, fraction);
  }
};

enum class Space { World, Local };
enum class Axis { X, Y, Z };

// The kind each tween below carries (Tweener::Kind), so one that starts can
// end the one already changing the same thing of the same target:
// manager.KillKind(TargetOf(transform), Kind(TweenKind::Scale)).
enum class TweenKind : int { Move = 1, MoveX, MoveY, MoveZ, Rotate, Scale, FieldOfView, LookAt };
inline int Kind(TweenKind kind) { return static_cast<int>(kind); }
inline TweenKind MoveKindOf(Axis axis) {
  return axis == Axis::X ? TweenKind::MoveX : axis == Axis::Y ? TweenKind::MoveY : TweenKind::MoveZ;
}

inline TargetId TargetOf(const engine::Transform& transform) { return TargetOf(static_cast<const void*>(&transform)); }

Tweener MoveTo(engine::Transform& transform, engine::Vector3 to, float duration, Space space = Space::World,
               Manager& manager = Manager::Default());
// One coordinate only; the others stay free for other tweens.
Tweener MoveAxisTo(engine::Transform& transform, Axis axis, float to, float duration, Space space = Space::World,
                   Manager& manager = Manager::Default());
Tweener RotateTo(engine::Transform& transform, engine::Quaternion to, float duration, Space space = Space::World,
                 Manager& manager = Manager::Default());
// Euler angles (degrees) tweened one by one from the current ones, so
// 0 -> 360 turns a whole circle rather than standing still.
Tweener RotateEulerTo(engine::Transform& transform, engine::Vector3 degrees, float duration, Space space = Space::World,
                      Manager& manager = Manager::Default());
Tweener ScaleTo(engine::Transform& transform, engine::Vector3 localScale, float duration,
                Manager& manager = Manager::Default());

// The camera's vertical field of view; targeted at the camera's transform
// and stopping once the camera is gone.
Tweener FieldOfViewTo(engine::Camera& camera, float degrees, float duration, Manager& manager = Manager::Default());
// Turns the transform from its rotation when the tween begins to the one
// that looks from where it is then at `worldTarget` (a look-at tween).
Tweener LookAtTo(engine::Transform& transform, engine::Vector3 worldTarget, float duration,
                 Manager& manager = Manager::Default());

// Updates `manager` in the engine's Update phase every frame, with the frame's
// scaled and unscaled delta. Remove the returned hook to stop.
engine::HookId DriveWithEngine(engine::Engine& engine, Manager& manager = Manager::Default());

}  // namespace tween
