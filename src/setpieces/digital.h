#pragma once

// A scene of flying bullets and drifting cubes that the scripts build and
// referee. The components decide nothing: each contact and each finished
// move goes to a function the scripts installed, and the scripts destroy,
// reuse or re-aim the objects.
//
// Bullets and cubes are told apart from other colliders by their tags,
// "DigitalCube" and "DigitalDestroy"; "Untagged" colliders are ignored.

#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/renderer.h"
#include "engine/tracked.h"

namespace engine {
class Collider;
}

// Moves along `dir` (its own axes) every fixed step and reports what its
// trigger collider meets.
class DigitalBullet final : public engine::Component {
 public:
  using EnterFunction = std::function<void(const std::string& self, const std::string& other, const std::string& tag)>;

  float speed = 10;
  bool stopIndex = false;
  engine::Vector3 dir{0, 0, 1};
  EnterFunction enterFuc;

  // One world Euler angle or position coordinate, keeping the others.
  void SetRotationX(float degrees);
  void SetRotationY(float degrees);
  void SetPositionY(float y);
  void SetPositionZ(float z);
  void SetPosition(float x, float y, float z);

  void OnTriggerEnter(engine::Collider& other) override;
  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnFixedUpdate() override;
};

// Drifts along `dir` every fixed step until its local x passes the left-hand
// limit, then reports that every fixed step until the scripts act.
class DigitalCube final : public engine::Component {
 public:
  static constexpr float kLeftLimit = -17.5f;
  using EnterFunction = std::function<void(const std::string& self, const std::string& tag)>;

  engine::Handle<engine::ParticleSystemRenderer> Par;
  float speed = 10;
  bool stopIndex = false;
  engine::Vector3 dir{-1, 0, 0};
  EnterFunction enterFuc;

  void SetParticle(int index);
  // The "_Transparency" of the renderer's own material; 0, changing nothing,
  // without a renderer.
  float GetTransparency() const;
  void SetTransparency(float value);

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnFixedUpdate() override;
};

// Tweened moves for bullets and cubes that tell the scripts when they end.
// A move started on an object that is still moving replaces the old move;
// a move whose object is destroyed stops without reporting.
class DigitalMgr final : public engine::Component {
 public:
  using DestroyFunction = std::function<void(const std::string& name)>;

  DestroyFunction bulletDestroyFuc;
  DestroyFunction cubeDestroyFuc;

  void BulletDoMove(engine::Transform& bullet, float bounceX = 17, float bulletSpeed = 2, int bounce = 0);
  void CubeReset(engine::Transform& cube, float scale, float posLength);
  void CubeDoMoveX(engine::Transform& cube, float endPosX, float fallTime);
};

void RegisterDigitalComponents();
