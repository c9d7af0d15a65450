#pragma once

// Cameras, the screen and render textures: what decides where a world point
// shows on screen and what a picture of the scene holds.
//
// Screen points are in pixels from the lower-left corner of the camera's
// target (the screen, or its target texture), with z the distance in front
// of the camera along its forward axis; viewport points are the same with
// x, y from 0 to 1 over the camera's viewport rectangle.
//
// Camera fields in a template or scene (all optional):
//   {"fieldOfView": 60, "orthographic": false, "orthographicSize": 5,
//    "nearClipPlane": 0.3, "farClipPlane": 1000, "rect": [0, 0, 1, 1],
//    "cullingMask": -1, "backgroundColor": [0.19, 0.3, 0.47, 1],
//    "clearFlags": "solidColor" | "depth" | "nothing", "depth": 0,
//    "aspect": 0 (0: from the target's pixel size)}

#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/image.h"
#include "engine/math.h"
#include "engine/tracked.h"

namespace engine {

class Engine;

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A picture a camera draws into instead of the screen.
class RenderTexture final : public Tracked {
 public:
  // Sides are clamped to 1..Image::kMaxSide.
  RenderTexture(int width, int height, int depth = 24);

  int Width() const { return image_.Width(); }
  int Height() const { return image_.Height(); }
  int Depth() const { return depth_; }
  Image& GetImage() { return image_; }
  const Image& GetImage() const { return image_; }
  // x from the left, y from the bottom, as texture coordinates run.
  Color GetPixel(int x, int y) const { return image_.GetPixel(x, Height() - 1 - y); }
  std::string EncodeToPng() const { return image_.EncodePng(); }

 private:
  Image image_;
  int depth_;
};

enum class CameraClearFlags { SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera final : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  bool orthographic = false;
  float orthographicSize = 5;  // half the viewport's height in world units
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Rect rect{0, 0, 1, 1};  // normalised viewport
  int cullingMask = -1;   // bit n: layer n is drawn
  Color backgroundColor{0.192f, 0.302f, 0.475f, 1};
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  float depth = 0;  // cameras draw in rising depth order

  // Width over height of the viewport, or the value set.
  float Aspect() const;
  void SetAspect(float aspect) { aspect_ = aspect; }
  void ResetAspect() { aspect_ = 0; }

  std::shared_ptr<RenderTexture> TargetTexture() const { return target_; }
  void SetTargetTexture(std::shared_ptr<RenderTexture> texture) { target_ = std::move(texture); }

  // Pixel size of what it draws into, and its viewport there.
  int TargetWidth() const;
  int TargetHeight() const;
  Rect PixelRect() const;
  bool DrawsLayer(int layer) const { return layer >= 0 && layer < 32 && (cullingMask >> layer) & 1; }

  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  // Draws the camera's view now into its target texture; false (drawing
  // nothing) when it has none.
  bool Render();

  // The first enabled camera tagged "MainCamera", and all enabled cameras
  // on active objects in drawing order.
  static Camera* Main(const Engine& engine);
  static std::vector<Camera*> AllCameras(const Engine& engine);

  void ApplyFields(const nlohmann::json& fields) override;

 private:
  std::shared_ptr<RenderTexture> target_;
  float aspect_ = 0;
};

// The device's screen as the scripts see it.
struct Screen {
  static int Width(const Engine& engine);
  static int Height(const Engine& engine);
  // The part of the screen clear of notches and rounded corners, in pixels
  // from the lower-left corner; the whole screen unless the device facts say.
  static Rect SafeArea(const Engine& engine);
};

}  // namespace engine
