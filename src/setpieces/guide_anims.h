#pragma once

// Small fixed set-piece animations the scripts start, mainly in the guided
// battle: units boarding a vehicle and the vehicle shaking, a row of units
// dying while another attacks in a ripple, camera zoom-and-look moves, and a
// staggered pop-in. Each schedules per-object steps on timers (game time) and
// runs each step as a tween.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/tracked.h"
#include "setpieces/timeline.h"

struct GuideBattleAniData_1 {
  float _duration = 0;
  float _delayTime = 0;
  engine::AnimationCurve _cure;
  engine::Vector3 _offsetPos;
  engine::Vector3 _offsetScale;
};

class GuideBattleAnim final : public engine::Component {
 public:
  std::vector<engine::Handle<engine::Object>> Unit_Gos;
  engine::Handle<engine::Object> Unit_Car;
  GuideBattleAniData_1 BoardingAniData;
  GuideBattleAniData_1 CarShakeAniData;

  void AddUnitShowGo(engine::Object* go) { Unit_Gos.emplace_back(go); }
  void AddUnitCarShowGo(engine::Object* go) { Unit_Car = go; }
  // Unit i (from 0; a missing unit still takes its place) starts at
  // (i + 1) × 0.2 s + the boarding delay.
  void PlayUnitBoarding();
  void PlayCarShake();

  void ApplyFields(const nlohmann::json& fields) override;

 private:
  setpieces::Timeline timeline_{*this};
};

class GuideBattleSpring final : public engine::Component {
 public:
  std::vector<engine::Handle<engine::Object>> unit_spring;
  std::vector<engine::Handle<engine::Object>> unit_run;

  // "Dead" on dying object k (from 1) at k × 0.2 s, then "Attack" on
  // attacking object j at (n + j) × 0.3 s, n the number of dying ones.
  void PlayDeadAnim();

 protected:
  void OnStart() override;

 private:
  setpieces::Timeline timeline_{*this};
};

class GuideCameraAnim final : public engine::Component {
 public:
  std::vector<engine::Handle<engine::Camera>> Cameras;
  float m_DefaultFov = 30;
  engine::Quaternion m_SaveRot = engine::Quaternion::Identity();

  void PlayAnimation_1(engine::Vector3 target);
  void PlayAnimation_2();
  void PlayAnimation_3(engine::Vector3 target);

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnStart() override;
  void OnDestroy() override;

 private:
  void FieldOfViewTo(float degrees, float duration, tween::Ease ease);
  tween::Tweener RotationTo(engine::Quaternion rotation, float duration, tween::Ease ease);
  tween::Tweener LookAt(engine::Vector3 target, float duration, tween::Ease ease);
  void EndTurns();

  setpieces::Timeline timeline_{*this};
};

struct AniData {
  float _duration = 0;
  float _delayTime = 0;
  engine::AnimationCurve _cure;
  engine::Vector3 v3;
};

struct ShowAniData {
  engine::Handle<engine::Object> _go;
  float _delayOffset = 0;
};

class ShowAni final : public engine::Component {
 public:
  AniData _offsetPosAni;
  AniData _scaleAni;
  std::vector<ShowAniData> _showData;
  float _aniTime = 0;

  // Pairs of an object and its delay as text; a text that is not a number is
  // a warning and a delay of 0.
  void AddShowGO(const std::vector<std::pair<engine::Object*, std::string>>& pairs);
  void PlayShow();
  float GetAniTime() const { return _aniTime; }

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnAwake() override;

 private:
  setpieces::Timeline timeline_{*this};
};

// A delay text as a number of seconds; nothing when it is not one.
std::optional<float> ParseDelay(const std::string& text);

void RegisterGuideComponents();
