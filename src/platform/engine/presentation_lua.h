#pragma once

// What the scripts see of the presentation model, under the engine's names:
// Vector2, Vector4, Color, Rect, Ray, Bounds, Space, Camera, Screen,
// RenderTexture, Renderer (MeshRenderer, SkinnedMeshRenderer, LineRenderer,
// ParticleSystemRenderer), Material, ParticleSystem, Animator,
// AnimatorStateInfo, AnimatorUpdateMode, AnimationCurve, Keyframe and Debug.
// Registered by RegisterEngineLua, after Object, Transform and Component.

namespace lua {
class State;
}

namespace engine {

void RegisterPresentationLua(lua::State& state);

}  // namespace engine
