#pragma once

// The boss-entrance set piece: slots (points that carry a unit) follow timed
// steps (play an animation, glide to a target, shift along world axes), each
// step on its own timer from the start; after the sequence's total length
// whatever has not started is cancelled and a script function hears that the
// entrance is over.
//
// Fields in a template or scene:
//   {"_moveInfos": [{"_pointGO": {"ref": "Slot1"}, "_isOnRenderPos": true,
//      "_moveTo": [{"_duration": 1, "_delayTime": 0.5, "_target": {"ref": "Front"},
//                   "_cure": {"keys": [...]}, "_offsetX": 0, "_offsetY": 2, "_offsetZ": 0,
//                   "_aniName": "Run", "_aniState": -1, "_aniSpeed": 0}]}],
//    "_playAnimator": [{"ref": "Crowd"}], "_bossStartPoint": {"ref": ...},
//    "_bossLastPoint": {"ref": ...}, "_cameraRoot": {"ref": "CameraRoot"},
//    "_bossInDuration": 3}

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/animator.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/tracked.h"
#include "setpieces/timeline.h"

struct MoveToData {
  float _duration = 0;
  float _delayTime = 0;
  engine::Handle<engine::Object> _target;
  engine::AnimationCurve _cure;
  float _offsetX = 0, _offsetY = 0, _offsetZ = 0;
  std::string _aniName;
  int _aniState = -1;
  float _aniSpeed = 0;
};

struct MoveData {
  engine::Handle<engine::Object> _pointGO;
  bool _isOnRenderPos = true;
  std::vector<MoveToData> _moveTo;
};

class BattleBossInCtrl final : public engine::Component {
 public:
  using Finished = std::function<void(bool)>;

  std::vector<MoveData> _moveInfos;
  std::vector<engine::Handle<engine::Animator>> _playAnimator;
  engine::Handle<engine::Object> _bossStartPoint;
  engine::Handle<engine::Object> _bossLastPoint;
  engine::Handle<engine::Object> _cameraRoot;
  float _bossInDuration = 0;
  engine::Handle<engine::Object> _tempMainCamera;

  // Starts the sequence. Starting again while one runs takes back what the
  // earlier run has not yet started and the tweens it runs; the earlier run
  // still reports at its own end, and each end cancels only its own timers.
  void ExecuteBehavior(Finished callFunc);
  // Puts a unit on slot `pos` (from 1).
  void SetCharacterData(int pos, engine::Object* unitGO);
  void SetCameraData(engine::Object* cameraGO) { _tempMainCamera = cameraGO; }
  engine::Object* GetCameraRoot() const { return _cameraRoot.Get(); }

  void ApplyFields(const nlohmann::json& fields) override;

 private:
  void ScheduleStep(const std::shared_ptr<setpieces::Timeline>& run, engine::Object& point, const MoveToData& step);
  static void PlayStep(engine::Animator& animator, const MoveToData& step);
  static void MoveStep(setpieces::Timeline& run, engine::Transform& point, const MoveToData& step);

  std::shared_ptr<setpieces::Timeline> current_;
};

void RegisterBossEntranceComponents();
