#include "engine/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/object.h"
#include "engine/raster.h"

namespace engine {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

float TanHalfFov(float fieldOfView) { return std::tan(std::clamp(fieldOfView, 1e-3f, 179.0f) * 0.5f * kDegToRad); }

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth)
    : image_(std::clamp(width, 1, Image::kMaxSide), std::clamp(height, 1, Image::kMaxSide)), depth_(depth) {}

// --- camera ---

int Camera::TargetWidth() const { return target_ ? target_->Width() : Screen::Width(GetEngine()); }
int Camera::TargetHeight() const { return target_ ? target_->Height() : Screen::Height(GetEngine()); }

// Clamps the edges rather than the size, so a rectangle reaching past the target is trimmed: x =
// -0.25 with width 1 on a target 1000 pixels wide gives x 0 and width 750. A negative width or
// height ends as 0.
Rect Camera::PixelRect() const {
  const float w = static_cast<float>(TargetWidth()), h = static_cast<float>(TargetHeight());
  const float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
  const float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
  return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

float Camera::Aspect() const {
  if (aspect_ > 0) return aspect_;
  const Rect pixels = PixelRect();
  return pixels.height > 0 ? pixels.width / pixels.height : 1.0f;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform& t = GetTransform();
  const Vector3 p = t.Rotation().Inverse() * (world - t.Position());
  const float aspect = Aspect();
  if (orthographic) {
    const float size = orthographicSize != 0 ? orthographicSize : 1e-6f;
    return {0.5f + p.x / (2 * size * aspect), 0.5f + p.y / (2 * size), p.z};
  }
  const float tanHalf = TanHalfFov(fieldOfView);
  // Only the divisor is replaced near z = 0; the returned z stays the true one. Points behind the
  // camera come out mirrored with a negative z, so callers have to test z before using x and y.
  // With 60 degrees, a point 10 ahead and 5.77 up gives y = 0.5 + 5.77 / (2 * 10 * 0.577) = 1, the
  // top edge.
  const float z = std::fabs(p.z) > 1e-12f ? p.z : 1e-12f;
  return {0.5f + p.x / (2 * z * tanHalf * aspect), 0.5f + p.y / (2 * z * tanHalf), p.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Vector3 v = WorldToViewportPoint(world);
  const Rect pixels = PixelRect();
  return {pixels.x + v.x * pixels.width, pixels.y + v.y * pixels.height, v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  const Transform& t = GetTransform();
  const float aspect = Aspect();
  Vector3 p;
  if (orthographic) {
    p = {(viewport.x - 0.5f) * 2 * orthographicSize * aspect, (viewport.y - 0.5f) * 2 * orthographicSize, viewport.z};
  } else {
    const float tanHalf = TanHalfFov(fieldOfView);
    // Here viewport.z is depth along the forward axis, not distance along the ray. The offset
    // grows with it, so at z = 0 every viewport point lands on the camera itself.
    p = {(viewport.x - 0.5f) * 2 * viewport.z * tanHalf * aspect, (viewport.y - 0.5f) * 2 * viewport.z * tanHalf,
         viewport.z};
  }
  return t.Position() + t.Rotation() * p;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  const Rect pixels = PixelRect();
  // An empty viewport divides by 1 instead of 0.
  const float w = pixels.width > 0 ? pixels.width : 1, h = pixels.height > 0 ? pixels.height : 1;
  return {(screen.x - pixels.x) / w, (screen.y - pixels.y) / h, screen.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

// The ray starts on the near plane. In perspective it points from the camera through that start,
// which needs a non-zero nearClipPlane to give a direction; orthographic rays are all parallel to
// the forward axis.
Ray Camera::ViewportPointToRay(Vector3 viewport) const {
  const Vector3 onNear = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
  if (orthographic) return {onNear, GetTransform().Forward().Normalized()};
  return {onNear, (onNear - GetTransform().Position()).Normalized()};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

bool Camera::Render() {
  if (!target_) return false;
  DrawCamera(*this, target_->GetImage(), DrawOptions{});
  return true;
}

std::vector<Camera*> Camera::AllCameras(const Engine& engine) {
  std::vector<Camera*> cameras;
  for (Object* object : engine.AllObjects()) {
    if (object->IsDestroying() || !object->ActiveInHierarchy()) continue;
    for (Component* c : object->Components()) {
      if (auto* camera = dynamic_cast<Camera*>(c); camera && camera->Enabled()) cameras.push_back(camera);
    }
  }
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return cameras;
}

// The list comes sorted, so among several tagged cameras the one with the lowest depth wins.
Camera* Camera::Main(const Engine& engine) {
  for (Camera* camera : AllCameras(engine)) {
    if (camera->GetObject().CompareTag("MainCamera")) return camera;
  }
  return nullptr;
}

void Camera::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  const FieldValues values(*this, fields);
  values.Read("fieldOfView", fieldOfView);
  values.Read("orthographic", orthographic);
  values.Read("orthographicSize", orthographicSize);
  values.Read("nearClipPlane", nearClipPlane);
  values.Read("farClipPlane", farClipPlane);
  values.Read("rect", rect);
  values.Read("cullingMask", cullingMask);
  values.Read("backgroundColor", backgroundColor);
  values.Read("depth", depth);
  values.Read("aspect", aspect_);
  if (const nlohmann::json* flags = values.Raw("clearFlags")) {
    if (*flags == "solidColor") {
      clearFlags = CameraClearFlags::SolidColor;
    } else if (*flags == "depth") {
      clearFlags = CameraClearFlags::Depth;
    } else if (*flags == "nothing") {
      clearFlags = CameraClearFlags::Nothing;
    } else {
      // An unknown value is reported and leaves clearFlags as it was.
      values.Problem("clearFlags", "is not \"solidColor\", \"depth\" or \"nothing\"");
    }
  }
}

// --- screen ---

int Screen::Width(const Engine& engine) { return const_cast<Engine&>(engine).GetDevice().Screen().width; }
int Screen::Height(const Engine& engine) { return const_cast<Engine&>(engine).GetDevice().Screen().height; }

Rect Screen::SafeArea(const Engine& engine) {
  const ScreenState& s = const_cast<Engine&>(engine).GetDevice().Screen();
  if (s.safeWidth <= 0 || s.safeHeight <= 0) return {0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
  return {static_cast<float>(s.safeX), static_cast<float>(s.safeY), static_cast<float>(s.safeWidth),
          static_cast<float>(s.safeHeight)};
}

}  // namespace engine
