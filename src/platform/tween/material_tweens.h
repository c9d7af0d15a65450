#pragma once

// Tweens of a material's shader values (a colour, a float, a texture
// offset), and tweens of a transform that start from a given value instead
// of the current one.
//
// A material tween is targeted at its material (kill them all with
// `manager.Kill(TargetOf(material))`) and holds it weakly: once the renderer
// that owns the material is gone the tween stops on its next update without
// writing. A colour or float tween starts from the property's value when it
// begins (after its delay); a property that does not exist yet reads as
// black or 0.

#include <memory>
#include <string>

#include "engine/material.h"
#include "engine/math.h"
#include "engine/transform.h"
#include "tween/transform_tweens.h"
#include "tween/tween.h"

namespace tween {

template <>
struct Interpolation<engine::Color> {
  static engine::Color Between(const engine::Color& from, const engine::Color& to, float fraction) {
    return {from.r + (to.r - from.r) * fraction, from.g + (to.g - from.g) * fraction,
            from.b + (to.b - from.b) * fraction, from.a + (to.a - from.a) * fraction};
  }
};

// Kinds of the material tweens (Tweener::Kind), after the transform kinds.
enum class MaterialTweenKind : int { Color = 101, Float, TextureOffset };
inline int Kind(MaterialTweenKind kind) { return static_cast<int>(kind); }

inline TargetId TargetOf(const engine::Material& material) { return TargetOf(static_cast<const void*>(&material)); }

Tweener ColorTo(const std::shared_ptr<engine::Material>& material, std::string property, engine::Color to,
                float duration, Manager& manager = Manager::Default());
Tweener FloatTo(const std::shared_ptr<engine::Material>& material, std::string property, float to, float duration,
                Manager& manager = Manager::Default());

// From a given value: the transform jumps to `from` when the tween begins.
Tweener MoveFromTo(engine::Transform& transform, engine::Vector3 from, engine::Vector3 to, float duration,
                   Space space = Space::World, Manager& manager = Manager::Default());
Tweener ScaleFromTo(engine::Transform& transform, engine::Vector3 from, engine::Vector3 to, float duration,
                    Manager& manager = Manager::Default());

}  // namespace tween
