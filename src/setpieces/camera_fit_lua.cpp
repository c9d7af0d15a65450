// The camera components as the scripts reach them.

#include <vector>

#include "engine/object.h"
#include "lua/binding.h"
#include "setpieces/camera_fit.h"
#include "setpieces/setpieces.h"

void RegisterCameraLua(lua::State& state) {
  using engine::Camera;
  using engine::Handle;
  // OnStart is what reads IsStart, so setting it later has no effect; scripts then call
  // SetCamaraFov themselves, and each call scales the values it finds.
  lua::ClassBuilder<CameraFOVAdjust>(state, "CameraFOVAdjust")
      .Inherits<engine::Component>()
      .Field("mainCamera", &CameraFOVAdjust::mainCamera)
      .Field("IsMainScene", &CameraFOVAdjust::IsMainScene)
      .Field("IsStart", &CameraFOVAdjust::IsStart)
      .Method("SetCamaraFov", &CameraFOVAdjust::SetCamaraFov);
  // After adding cameras, call GetCameras and then Fit, since Fit works from the stored list.
  lua::ClassBuilder<CameraFit>(state, "CameraFit")
      .Inherits<engine::Component>()
      .Field("Cameras", &CameraFit::Cameras)
      .Method("GetCameras", &CameraFit::GetCameras)
      .Method("Fit", &CameraFit::Fit);
  // Scripts steer through fields alone. m_Camera should be set before the component starts: the
  // helper object is created under the camera known then and does not move to a later one.
  lua::ClassBuilder<CameraController>(state, "CameraController")
      .Inherits<engine::Component>()
      .Field("p_IsCameraControll", &CameraController::p_IsCameraControll)
      .Field("incRadian", &CameraController::incRadian)
      .Field("camMinHeight", &CameraController::camMinHeight)
      .Field("camMaxHeight", &CameraController::camMaxHeight)
      .Field("moveSpeed", &CameraController::moveSpeed)
      .Field("rotateSpeed", &CameraController::rotateSpeed)
      .Field("scrollSpeed", &CameraController::scrollSpeed)
      .Field("WindowEventTrigger", &CameraController::WindowEventTrigger)
      .Field("m_Camera", &CameraController::m_Camera);
}
