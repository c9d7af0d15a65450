#pragma once

// The engine's video player: plays a VideoClip on the engine clock and shows
// its pictures where its output goes: behind everything a camera draws
// (camera far plane), over it (near plane), or as the texture of a
// renderer's material (material override; the quad of the target renderer,
// or of a renderer on the player's own object).
//
// Playback runs in unscaled time, as a film does: pausing the game through
// the time scale does not stop it. Notifications arrive on the frame after
// the call that causes them, from the player's update, as a phone's player
// reports them once its decoder has done the work:
//   prepareCompleted  after Prepare (or Play) opened the clip
//   started           after Play, once playback runs
//   loopPointReached  each time playback reaches the clip's end; a player
//                     that does not loop stops there
//   errorReceived     the clip cannot be opened or decoded; playback stops
// Each is called at most once per cause.
//
// Fields in a template or scene (all optional):
//   {"isLooping": false, "playOnAwake": false,
//    "renderMode": "cameraFarPlane" | "cameraNearPlane" | "materialOverride" | "apiOnly"}

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/image.h"
#include "engine/renderer.h"
#include "engine/tracked.h"
#include "engine/video_clip.h"

namespace engine {

class Engine;

enum class VideoRenderMode { CameraFarPlane, CameraNearPlane, MaterialOverride, APIOnly };

class VideoPlayer final : public Component {
 public:
  using Notification = std::function<void(VideoPlayer&)>;
  using ErrorNotification = std::function<void(VideoPlayer&, const std::string& message)>;

  VideoPlayer();
  ~VideoPlayer() override;

  VideoClip* Clip() const { return clip_.Get(); }
  // A new clip stops the current one (no notification) and is not prepared.
  void SetClip(VideoClip* clip);

  bool IsLooping() const { return looping_; }
  void SetLooping(bool looping) { looping_ = looping; }
  bool PlayOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool play) { playOnAwake_ = play; }

  VideoRenderMode RenderMode() const { return renderMode_; }
  void SetRenderMode(VideoRenderMode mode) { renderMode_ = mode; }
  Camera* TargetCamera() const { return targetCamera_.Get(); }
  void SetTargetCamera(Camera* camera) { targetCamera_ = camera; }
  Renderer* TargetMaterialRenderer() const { return targetRenderer_.Get(); }
  void SetTargetMaterialRenderer(Renderer* renderer) { targetRenderer_ = renderer; }
  // The renderer material override draws on: the target, else one on this object.
  Renderer* MaterialRenderer() const;

  // Opens the clip for decoding (prepareCompleted or errorReceived follows).
  void Prepare();
  // Prepares when needed and starts playback from Time(); a player that
  // stood at the end starts over.
  void Play();
  // Keeps the position; Play resumes from it.
  void Pause();
  // Ends playback, back to the start; the clip stays set but is no longer prepared.
  void Stop();

  bool IsPrepared() const { return prepared_; }
  bool IsPlaying() const { return playing_; }
  bool IsPaused() const { return paused_; }
  // Seconds from the clip's start.
  double Time() const { return time_; }
  // Seeks, clamped to the clip; a position at the end ends playback on the
  // next update (loopPointReached), as playing there would.
  void SetTime(double seconds);
  // Index of the frame at Time().
  std::int64_t Frame() const;
  double Length() const { return clip_ ? clip_->Length() : 0.0; }

  // The picture at Time(), decoded now; null when not prepared or the clip
  // cannot be decoded.
  const Image* CurrentFrame();

  Notification prepareCompleted;
  Notification started;
  Notification loopPointReached;
  ErrorNotification errorReceived;

  void ApplyFields(const nlohmann::json& fields) override;

  // Players of the engine whose output shows on `camera` (its far or near
  // plane), for the rasteriser.
  static std::vector<VideoPlayer*> OnCamera(const Engine& engine, const Camera& camera, VideoRenderMode plane);
  // The picture to draw on `renderer`'s material, or null.
  static const Image* FrameOnRenderer(const Engine& engine, const Renderer& renderer);

 protected:
  void OnAwake() override;
  void OnUpdate() override;
  void OnDisable() override;

 private:
  bool OpenDecoder();
  void ReportError(std::string message);
  void DeliverNotifications();
  void Advance(double seconds);
  void ReachEnd();

  Handle<VideoClip> clip_;
  std::unique_ptr<VideoDecoder> decoder_;
  bool looping_ = false;
  bool playOnAwake_ = false;
  VideoRenderMode renderMode_ = VideoRenderMode::CameraFarPlane;
  Handle<Camera> targetCamera_;
  Handle<Renderer> targetRenderer_;

  bool prepared_ = false;
  bool playing_ = false;
  bool paused_ = false;
  bool running_ = false;  // started was delivered: time advances
  double time_ = 0;
  // Notifications due on the next update.
  bool prepareDue_ = false;
  bool startDue_ = false;
  std::optional<std::string> errorDue_;
};

}  // namespace engine
