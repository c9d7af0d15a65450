#pragma once

// Fitting the game's cameras to the device's screen: CameraFOVAdjust widens
// fields of view on screens narrower than 9:16 (and places the main scene's
// two camera rigs), CameraFit letterboxes cameras to the UI's design aspect,
// and CameraController is the free camera of pointer drags and the wheel.
// The design resolution is the UI toolkit's; the screen is the device's.

#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/tracked.h"

namespace ui {
class Toolkit;
}

// The UI design resolution the cameras fit to; 0 when none is set.
struct DesignResolution {
  int width = 0;
  int height = 0;
  static DesignResolution Of(const ui::Toolkit& toolkit);
};

// Where a camera of design aspect `designAspect` shows on a screen of that
// size: the full height, centred, or the full width, centred, when the
// screen is narrower than the design (so nothing of the view is cut off).
engine::Rect LetterboxRect(float designAspect, int screenWidth, int screenHeight);

class CameraFOVAdjust final : public engine::Component {
 public:
  static constexpr float tarNum = 0.5625f;  // 9:16

  std::vector<engine::Handle<engine::Camera>> mainCamera;
  bool IsMainScene = false;
  bool IsStart = false;
  float m_MainSceneOffsetAndroid = 17.9f;
  float m_MainSceneOffsetIOS = 18.1f;
  float m_MainSceneMaxOffset = 20.64f;
  float m_MainSceneOffsetAndroidMap = 17.9f;
  float m_MainSceneOffsetIOSMap = 16.1f;
  float m_MainSceneMaxOffsetMap = 17.3f;

  // Applies the factor to the cameras' current values: running it again
  // widens them again, which the content's scenes count on.
  void SetCamaraFov();

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnStart() override;

 private:
  void PlaceRigs(float factor);
};

class CameraFit final : public engine::Component {
 public:
  std::vector<engine::Handle<engine::Camera>> Cameras;

  void GetCameras();  // every camera of the subtree, inactive ones too
  void Fit();

 protected:
  void OnStart() override;
};

class CameraController final : public engine::Component {
 public:
  engine::Handle<engine::Object> WindowEventTrigger;
  engine::Handle<engine::Object> m_ChildObj;
  engine::Handle<engine::Camera> m_Camera;
  engine::Vector2 m_ScreenCenterPos;
  engine::Vector3 mouseFirstPos;
  bool p_IsCameraControll = false;
  float incRadian = 10;
  float camMinHeight = 0.1f;
  float camMaxHeight = 100;
  float moveSpeed = 0.1f;
  float rotateSpeed = 0.08f;
  float scrollSpeed = 10;

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnStart() override;
  void OnUpdate() override;

 private:
  void LevelChild();
  void Pan(float dx, float dy);
  void Orbit(float dx, float dy);
  void Zoom(float axis);
};

void RegisterCameraComponents();
