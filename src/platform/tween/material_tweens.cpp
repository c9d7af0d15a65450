/*
 * Builds tweens that write shader values, or a transform's position or scale, through lambdas the
 * manager keeps. The public functions supply the reading and writing lambdas and stamp the kind,
 * while the two helpers above them add the target and the liveness check. The transform tweens
 * carry the same Move and Scale kinds as MoveTo and ScaleTo, so KillKind ends either form.
 */
#include "tween/material_tweens.h"

#include <utility>

namespace tween {
namespace {

using engine::Handle;
using engine::Material;
using engine::Transform;
using engine::Vector3;

// The getter runs once, when the tween begins, and the setter on each new value. A null material
// gives target 0 and a weak pointer that is already expired, so the first unpaused step ends the
// tween, even during its delay.
template <class T, class Get, class Set>
Tweener MaterialTween(Manager& manager, const std::shared_ptr<Material>& material, T to, float duration, Get get,
                      Set set) {
  // A shared pointer captured here would keep the material alive and the liveness check would
  // never fail.
  std::weak_ptr<Material> weak = material;
  return manager
      .To<T>(
          [weak, get, to] {
            std::shared_ptr<Material> alive = weak.lock();
            return alive ? get(*alive) : to;
          },
          [weak, set](const T& value) {
            if (std::shared_ptr<Material> alive = weak.lock()) set(*alive, value);
          },
          to, duration)
      .SetTarget(material ? TargetOf(*material) : 0)
      .SetAliveCheck([weak] { return !weak.expired(); });
}

// A tween of a transform from `from` to `to`, written by `set`, that stops
// once the transform's object is gone.
template <class Set>
Tweener TransformFromTo(Manager& manager, Transform& transform, Vector3 from, Vector3 to, float duration, Set set) {
  Handle<Transform> handle(&transform);
  return manager
      .FromTo<Vector3>(from, to, duration,
                       [handle, set](const Vector3& value) {
                         if (Transform* alive = handle.Get()) set(*alive, value);
                       })
      .SetTarget(TargetOf(transform))
      .SetAliveCheck([handle] { return static_cast<bool>(handle); });
}

}  // namespace

// The lambdas own copies of the property name because they run after this call has returned. Alpha
// is interpolated with the other channels.
Tweener ColorTo(const std::shared_ptr<Material>& material, std::string property, engine::Color to, float duration,
                Manager& manager) {
  return MaterialTween(
             manager, material, to, duration, [property](const Material& m) { return m.GetColor(property); },
             [property](Material& m, const engine::Color& c) { m.SetColor(property, c); })
      .SetKind(Kind(MaterialTweenKind::Color));
}

Tweener FloatTo(const std::shared_ptr<Material>& material, std::string property, float to, float duration,
                Manager& manager) {
  return MaterialTween(
             manager, material, to, duration, [property](const Material& m) { return m.GetFloat(property); },
             [property](Material& m, const float& v) { m.SetFloat(property, v); })
      .SetKind(Kind(MaterialTweenKind::Float));
}

// While a delay runs, nothing is written and the transform stays where it is.
Tweener MoveFromTo(Transform& transform, Vector3 from, Vector3 to, float duration, Space space, Manager& manager) {
  return TransformFromTo(manager, transform, from, to, duration,
                         [space](Transform& t, const Vector3& v) {
                           if (space == Space::World) {
                             t.SetPosition(v);
                           } else {
                             t.SetLocalPosition(v);
                           }
                         })
      .SetKind(Kind(TweenKind::Move));
}

Tweener ScaleFromTo(Transform& transform, Vector3 from, Vector3 to, float duration, Manager& manager) {
  return TransformFromTo(manager, transform, from, to, duration,
                         [](Transform& t, const Vector3& v) { t.SetLocalScale(v); })
      .SetKind(Kind(TweenKind::Scale));
}

}  // namespace tween
