/*
 * Adapts cameras to the screen and lets a pointer steer one. CameraFOVAdjust and CameraFit both
 * compare the toolkit's design size with the device's screen, the first by scaling the view and
 * the second by setting the viewport, and both leave the cameras alone while no design size is
 * set. CameraController builds a helper object under its camera at start; on each update it turns
 * pointer movement into Pan or Orbit, using the levelled helper for directions, and the wheel into
 * Zoom.
 */
#include "setpieces/camera_fit.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/event_trigger.h"
#include "engine/field_values.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "ui/toolkit.h"

using engine::Camera;
using engine::Handle;
using engine::Vector3;

DesignResolution DesignResolution::Of(const ui::Toolkit& toolkit) {
  return {toolkit.DesignWidth(), toolkit.DesignHeight()};
}

// Returns fractions of the screen. For a 0.5625 design, a 1440x1920 screen needs a width of 1080,
// giving {0.125, 0, 0.75, 1}; a 1080x2400 screen is too narrow for 1350, so the height shrinks to
// 0.8, giving {0, 0.1, 1, 0.8}. Sizes or aspects of zero or less give the full screen, which also
// keeps the divisions below valid.
engine::Rect LetterboxRect(float designAspect, int screenWidth, int screenHeight) {
  const float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
  if (designAspect <= 0 || w <= 0 || h <= 0) return {0, 0, 1, 1};
  const float a = designAspect * h;
  if (a <= w) return {(w - a) * 0.5f / w, 0, a / w, 1};
  const float height = w / designAspect / h;
  return {0, (1 - height) * 0.5f, 1, height};
}

// ---- CameraFOVAdjust ----

void CameraFOVAdjust::OnStart() {
  if (IsStart) SetCamaraFov();
}

void CameraFOVAdjust::SetCamaraFov() {
  const DesignResolution design = DesignResolution::Of(ui::Toolkit::Default());
  if (design.width <= 0 || design.height <= 0) return;
  const float c = static_cast<float>(design.width) / static_cast<float>(design.height);
  const int screenWidth = engine::Screen::Width(GetEngine()), screenHeight = engine::Screen::Height(GetEngine());
  if (screenWidth <= 0 || screenHeight <= 0) return;
  const float s = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  for (const Handle<Camera>& handle : mainCamera) {
    Camera* camera = handle.Get();
    if (!camera) {
      engine::Log::Warning("===-CameraFOVAdjust on \"" + GetObject().Name() + "\": a listed camera is missing");
      continue;
    }
    // Above 9:16 the divisor equals c, so the factor is 1 and the view stays. Otherwise the
    // camera's own aspect counts: design 0.5625 over aspect 0.45 is 1.25, taking a field of view
    // of 60 to 75.
    const float r = s > tarNum ? c : camera->Aspect();
    if (r <= 0) continue;
    if (camera->orthographic) {
      camera->orthographicSize = c * camera->orthographicSize / r;
      continue;
    }
    const float old = camera->fieldOfView;
    camera->fieldOfView = c * old / r;
    // Orthographic cameras never get here. With several perspective cameras, the last one decides
    // where the rigs stand.
    if (IsMainScene && old != 0) PlaceRigs(camera->fieldOfView / old);
  }
}

// Sets heights outright instead of adding to them, so repeated calls do not pile up. With the
// defaults, factor 1 puts both rigs at 17.9; factor 1.25 gives 22.375, past the 20.64 limit, so
// CameraGO gets 20.64 and CameraMap 17.3.
void CameraFOVAdjust::PlaceRigs(float factor) {
  const float e = factor * m_MainSceneOffsetAndroid;
  auto place = [&](const char* name, float y) {
    engine::Transform* rig = nullptr;
    // Only direct children are searched, and the first with the name wins.
    for (engine::Transform* child : GetTransform().Children()) {
      if (child->GetObject().Name() == name) {
        rig = child;
        break;
      }
    }
    if (!rig) {
      engine::Log::Warning(std::string("===-CameraFOVAdjust on \"") + GetObject().Name() + "\": no child \"" + name +
                           "\"");
      return;
    }
    Vector3 p = rig->LocalPosition();
    p.y = y;
    rig->SetLocalPosition(p);
  };
  place("CameraGO", e > m_MainSceneMaxOffset ? m_MainSceneMaxOffset : e);
  place("CameraMap", e > m_MainSceneMaxOffset ? m_MainSceneMaxOffsetMap : e);
}

void CameraFOVAdjust::ApplyFields(const nlohmann::json& fields) {
  engine::FieldValues read(*this, fields);
  read.Read("mainCamera", mainCamera);
  read.Read("IsMainScene", IsMainScene);
  read.Read("IsStart", IsStart);
  read.Read("m_MainSceneOffsetAndroid", m_MainSceneOffsetAndroid);
  read.Read("m_MainSceneMaxOffset", m_MainSceneMaxOffset);
  read.Read("m_MainSceneMaxOffsetMap", m_MainSceneMaxOffsetMap);
}

// ---- CameraFit ----

void CameraFit::OnStart() {
  GetCameras();
  Fit();
}

void CameraFit::GetCameras() {
  Cameras.clear();
  for (Camera* camera : GetObject().GetComponentsInChildren<Camera>(true)) Cameras.emplace_back(camera);
}

// Replaces each viewport outright, so it can run again after a screen change with no build-up.
// Cameras added since the last GetCameras are not covered.
void CameraFit::Fit() {
  const DesignResolution design = DesignResolution::Of(ui::Toolkit::Default());
  if (design.width <= 0 || design.height <= 0) return;
  const engine::Rect rect = LetterboxRect(static_cast<float>(design.width) / static_cast<float>(design.height),
                                          engine::Screen::Width(GetEngine()), engine::Screen::Height(GetEngine()));
  for (const Handle<Camera>& camera : Cameras) {
    if (camera) camera->rect = rect;
  }
}

// ---- CameraController ----

void CameraController::ApplyFields(const nlohmann::json& fields) {
  engine::FieldValues read(*this, fields);
  WindowEventTrigger = read.Reference("WindowEventTrigger");
  if (engine::Object* cameraObject = read.Reference("m_Camera")) m_Camera = cameraObject->GetComponent<Camera>();
  read.Read("incRadian", incRadian);
  read.Read("camMinHeight", camMinHeight);
  read.Read("camMaxHeight", camMaxHeight);
  read.Read("moveSpeed", moveSpeed);
  read.Read("rotateSpeed", rotateSpeed);
  read.Read("scrollSpeed", scrollSpeed);
}

void CameraController::OnStart() {
  // Falls back to a camera on this object when the fields named none or named an object without
  // one.
  if (!m_Camera) m_Camera = GetObject().GetComponent<Camera>();
  if (!m_Camera) {
    engine::Log::Warning("===-CameraController on \"" + GetObject().Name() + "\" has no camera");
    return;
  }
  engine::Object* child = GetEngine().CreateObject("ChildObj", &m_Camera->GetTransform());
  child->GetTransform().SetLocalPosition(Vector3::Zero());
  m_ChildObj = child;
  m_ScreenCenterPos = {engine::Screen::Width(GetEngine()) * 0.5f, engine::Screen::Height(GetEngine()) * 0.5f};
  LevelChild();
  // By now the camera and helper are ready, so without a trigger the controller still works once
  // p_IsCameraControll is set from elsewhere.
  engine::EventTrigger* trigger =
      WindowEventTrigger ? WindowEventTrigger->GetComponent<engine::EventTrigger>() : nullptr;
  if (!trigger) {
    engine::Log::Warning("===-CameraController on \"" + GetObject().Name() + "\" has no window event trigger");
    return;
  }
  // The callbacks sit on another object's trigger, so they hold a handle that can be tested rather
  // than a bare this.
  Handle<CameraController> self(this);
  trigger->AddEntry(engine::EventTriggerType::PointerEnter, [self] {
    if (self) self->p_IsCameraControll = true;
  });
  trigger->AddEntry(engine::EventTriggerType::PointerExit, [self] {
    if (self) self->p_IsCameraControll = false;
  });
}

// Gives the helper the camera's heading without its pitch, so its Forward runs level. As a child
// it tilts along with the camera, so this has to be repeated before each drag movement.
void CameraController::LevelChild() {
  if (!m_ChildObj || !m_Camera) return;
  const Vector3 angles = m_Camera->GetTransform().EulerAngles();
  m_ChildObj->GetTransform().SetEulerAngles({0, angles.y, angles.z});
}

void CameraController::OnUpdate() {
  if (!p_IsCameraControll || !m_Camera || !m_ChildObj) return;
  const engine::Input& input = GetEngine().GetInput();
  if (input.GetMouseButton(0) || input.GetMouseButton(1)) {
    const Vector3 now = input.MousePosition();
    // Zero stands for "no drag yet": the first held frame only records the pointer, which avoids a
    // jump from the previous drag's end.
    if (mouseFirstPos != Vector3::Zero() && mouseFirstPos != now) {
      const float dx = now.x - mouseFirstPos.x, dy = now.y - mouseFirstPos.y;
      LevelChild();
      // With both buttons held, the left one wins and the camera pans.
      if (input.GetMouseButton(0)) {
        Pan(dx, dy);
      } else {
        Orbit(dx, dy);
      }
    }
    mouseFirstPos = now;
  }
  // Comes after the position is stored, so releasing either button ends the drag even if the other
  // is still down.
  if (input.GetMouseButtonUp(0) || input.GetMouseButtonUp(1)) mouseFirstPos = Vector3::Zero();
  if (const float axis = input.GetAxis("Mouse ScrollWheel"); axis != 0) Zoom(axis);
}

void CameraController::Pan(float dx, float dy) {
  engine::Transform& camera = m_Camera->GetTransform();
  const engine::Transform& child = m_ChildObj->GetTransform();
  // The minus signs move the camera against the drag: 20 pixels to the right at moveSpeed 0.1 is
  // -2 along Right.
  camera.Translate(child.Right() * (-dx * moveSpeed) + child.Forward() * (-dy * moveSpeed));
}

void CameraController::Orbit(float dx, float dy) {
  engine::Transform& camera = m_Camera->GetTransform();
  const engine::Ray ray = m_Camera->ScreenPointToRay({m_ScreenCenterPos.x, m_ScreenCenterPos.y, 0});
  const auto hit = engine::Physics::Raycast(GetEngine(), ray);
  // The pivot is whatever the middle of the screen shows, or the world origin when the ray hits
  // nothing.
  const Vector3 pivot = hit ? hit->point : Vector3::Zero();
  camera.RotateAround(pivot, Vector3::Up(), dx * rotateSpeed);
  const float pitchStep = dy * rotateSpeed;
  // A large step keeps its turn but skips the height clamp and the pitch: dy 150 at 0.08 is 12,
  // over the default limit of 10.
  if (pitchStep >= incRadian) return;
  // The helper was levelled before the turn and turned along with the camera, so this angle is the
  // camera's tilt from level, in degrees.
  const float a = Vector3::Angle(camera.Forward(), m_ChildObj->GetTransform().Forward());
  Vector3 p = camera.Position();
  // std::clamp needs camMinHeight to be no greater than camMaxHeight; both can be set from data
  // and scripts.
  p.y = std::clamp(p.y, camMinHeight, camMaxHeight);
  camera.SetPosition(p);
  // Near either end only one drag direction passes. With incRadian 10, a tilt of 5 accepts only dy
  // below 0, a tilt of 85 only dy above 0, and anything between 10 and 80 accepts both.
  const bool pitch =
      (a <= incRadian && dy < 0) || (a > incRadian && a < 90 - incRadian) || (a >= 90 - incRadian && dy > 0);
  if (pitch) camera.RotateAround(pivot, camera.Right(), -pitchStep);
}

void CameraController::Zoom(float axis) {
  const float f = m_Camera->fieldOfView - axis * scrollSpeed;
  // A step that would leave the range is dropped whole, not cut to the limit: from 5, an axis of
  // 0.3 at speed 10 would give 2, so the view stays at 5.
  if (f > 3 && f < 75) m_Camera->fieldOfView = f;
}

void RegisterCameraComponents() {
  engine::ComponentClasses::Register<CameraFOVAdjust>("CameraFOVAdjust");
  engine::ComponentClasses::Register<CameraFit>("CameraFit");
  engine::ComponentClasses::Register<CameraController>("CameraController");
}
