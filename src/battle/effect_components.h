#pragma once

// Components that effect templates carry to animate the effect itself: two
// arcs drawn by a line renderer (a Bezier line whose texture scrolls, and a
// lightning between two transforms), a warning area that plays one scale,
// move or texture-scroll action each time it is shown, a two-point beam, a
// switch of every particle system and animator of an effect between game
// and real time, and two small helpers the scripts drive (a switch between
// child objects and a material sequence on skinned meshes).
//
// Main thread only; the per-frame work runs from the frame loop.
//
// Fields in a template (all optional; the members below of the same names):
//   BeizerLine: "_detail", "_StartPos", "_EndPos", "_hight", "offsetXSpeed",
//     "offsetYSpeed", "loopDelay"
//   UVChainLightning: "mStartPos", "mEndPos", "yOffset_Start", "yOffset_End",
//     "mOffsetStartPos", "mOffsetEndPos"
//   ParticleTimeController: "p_SimulationSpeed", "p_UseUnscaledTime" (also
//     the values a disabled controller goes back from)
//   ParticleSwitch: "ParticleSwitchDatas": [{"Key": 1, "Target": {"ref": "Path/To/Child"}}, ...]
//   WarnningEffectAC: "mEffectActionsType" (0 none, 1 scale, 2 move,
//     3 texture offset), "mFromV3", "mToV3", "mFromV2", "mToV2", "mActionTime"
// Line renderers, particle systems, animators and meshes are found below the
// object when the component wakes (ParticleGuide: when it starts).

#include <memory>
#include <vector>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/particle_system.h"
#include "engine/renderer.h"
#include "engine/tracked.h"
#include "engine/transform.h"
#include "tween/tween.h"

// The quadratic arc from p0 over the control point p1 to p2, as n points at
// t = i / n for i = 1 .. n: the first point is one step past p0, the last is
// p2. No points for n < 1.
std::vector<engine::Vector3> ArcPoints(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2, int n);

// An arc between two world points, bent up to a height, with a texture that
// may scroll along it. Frames where the game's time scale is 0 change
// nothing.
class BeizerLine : public engine::Component {
 public:
  static constexpr int kMaxDetail = 100;

  // The number of points a detail setting gives: at most 100, and 1 for
  // anything below 2.
  static int PointCount(int detail);
  // One frame of dt seconds: the points, then the texture offset.
  void Step(float dt);

  int _detail = 50;
  engine::Vector3 _StartPos;
  engine::Vector3 _EndPos;
  float _hight = 10;
  engine::Handle<engine::LineRenderer> _lineRender;
  std::vector<engine::Vector3> _linePosList;
  engine::Vector3 meshOffsetVec;
  float offsetXSpeed = 0;
  float offsetYSpeed = 0;
  // Seconds an offset may stay beyond +-1 before it snaps back to 0.
  float loopDelay = 0;
  float curMaxOffsetXTime = 0;
  float curMaxOffsetYTime = 0;

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnAwake() override;
  void OnEnable() override { ClearLine(); }
  void OnDisable() override { ClearLine(); }
  void OnUpdate() override;

 private:
  void ClearLine();
  void ScrollTexture(float dt);
};

// A lightning arc from `start` to `target` (or the fixed points when they
// are not set), redrawn every frame. Enabling or disabling it forgets both
// transforms and empties the line, so a reused effect never points at the
// ends of its previous use.
class UVChainLightning : public engine::Component {
 public:
  static constexpr int kPoints = 100;
  static constexpr float kArcHeight = 10;

  // One frame: the end points from the transforms or fixed points, then the arc.
  void Step();

  engine::Handle<engine::Transform> target;
  engine::Handle<engine::Transform> start;
  engine::Vector3 mStartPos;
  engine::Vector3 mEndPos;
  float yOffset_Start = 0;
  float yOffset_End = 0;
  engine::Vector3 mOffsetStartPos;
  engine::Vector3 mOffsetEndPos;
  engine::Handle<engine::LineRenderer> _lineRender;
  std::vector<engine::Vector3> _linePosList;

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnAwake() override;
  void OnEnable() override { Reset(); }
  void OnDisable() override { Reset(); }
  void OnUpdate() override;

 private:
  void Reset();
};

// A beam with two points per line renderer, from a target (point 0) to the
// object's parent (point 1), updated after every frame's movement.
class ParticleLine : public engine::Component {
 public:
  // Takes the object's parent as the source and switches the beam on.
  void StartLine(engine::Transform* lineTarget);
  // Switches it off and forgets source and target.
  void EndLine();
  // Writes the two points now (what the frame does after movement).
  void UpdateLine();

  // The beam's renderers; every line renderer below the object when the
  // template names none.
  std::vector<engine::Handle<engine::LineRenderer>> LineRenderers;
  engine::Handle<engine::Transform> Attack;
  engine::Handle<engine::Transform> Target;
  bool isLine = false;

 protected:
  void OnAwake() override;
  void OnEnable() override { isLine = true; }
  void OnDisable() override { isLine = false; }
  void OnLateUpdate() override { UpdateLine(); }
};

// Switches every particle system and animator of an effect between game
// time and real time, at a simulation speed.
class ParticleTimeController : public engine::Component {
 public:
  // Nothing when both equal the current values.
  void SetParticleSpeedAndScaled(bool isUnscale, float speed);
  // Back to game time at speed 1, and remembered as such.
  void ResetParticle();

  // Every particle system and animator below the object when the template
  // names none.
  std::vector<engine::Handle<engine::ParticleSystem>> ParticleSystems;
  std::vector<engine::Handle<engine::Animator>> Animators;
  float p_SimulationSpeed = 1;
  bool p_UseUnscaledTime = false;
  float m_initSpeed = 1;
  bool m_initUnScaled = false;

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnAwake() override;
  void OnDisable() override;

 private:
  void Apply();
};

// Shows the one entry whose key is chosen and hides the others.
class ParticleSwitch : public engine::Component {
 public:
  struct ParticleSwitchData {
    int Key = 0;
    engine::Handle<engine::Object> Target;
  };

  void SwitchTarget(int key);

  std::vector<ParticleSwitchData> ParticleSwitchDatas;

  void ApplyFields(const nlohmann::json& fields) override;
};

// A material sequence on the skinned meshes below the object: an ice look
// (Play) or a dissolve (Play1, Play2), undone when the object is disabled.
class ParticleGuide : public engine::Component {
 public:
  static constexpr float kColorSeconds = 1.5f;
  static constexpr float kBackSeconds = 0.5f;
  static constexpr float kClipSeconds = 2;

  void Play();
  void Play1() { PlayClip(); }
  void Play2() { PlayClip(); }

  // The materials of the skinned meshes, collected when it starts.
  const std::vector<std::shared_ptr<engine::Material>>& Materials() const { return materials_; }

 protected:
  void OnStart() override { CollectMaterials(); }
  void OnDisable() override;

 private:
  void CollectMaterials();
  void PlayClip();
  void KillTweens(int kind);

  std::vector<std::shared_ptr<engine::Material>> materials_;
  bool playedIce_ = false;
  bool playedClip_ = false;
};

namespace Tarnwell {

enum class EffectActionsType { ENone = 0, EScaleTo = 1, EMoveTo = 2, ETextureOffsetTo = 3 };

// A warning area that plays its action every time it is shown: a pooled
// warning replays it on each use, and a new showing ends the one before.
class WarnningEffectAC : public engine::Component {
 public:
  // Plays the action over `seconds` (showing the object always plays 1 s).
  void PlayAction(float seconds);

  EffectActionsType mEffectActionsType = EffectActionsType::ENone;
  engine::Vector3 mFromV3;
  engine::Vector3 mToV3;
  engine::Vector2 mFromV2;
  engine::Vector2 mToV2;
  float mActionTime = 1;
  // The mesh renderers below the object, collected when it is created.
  std::vector<engine::Handle<engine::MeshRenderer>> mMeshRenderers;

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnAwake() override;
  void OnEnable() override { PlayAction(1); }
  void OnDisable() override { action_.Kill(); }

 private:
  void SetTextureOffset(engine::Vector2 offset);

  tween::Tweener action_;
};

}  // namespace Tarnwell

// Makes the effect components addable by their class names.
void RegisterEffectComponents();
