#pragma once

// Playback of one video at a time: the component that owns the engine's
// video player and keeps the playback state. Full-screen videos are drawn on
// the far plane of the camera of the child object "VideoCamera" and count
// down in game time; material videos are drawn on a renderer's material and
// count down in unscaled time, at most 0.1 s a frame. Setting up a new video
// interrupts the current one without calling its finish function.
//
// Each callback is called at most once and then dropped. The finish function
// is called when the video ends: its countdown ran out, it was stopped, the
// player reported an error, or the clip reached its real end (a video that
// does not loop is over then even when its countdown is not: the game's time
// scale may stand at 0, or the countdown may lag behind long frames).
//
// Main thread only.

#include <functional>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/renderer.h"
#include "engine/tracked.h"
#include "engine/video_player.h"

namespace Tarnwell {

class VideoComponent final : public engine::Component {
 public:
  using Callback = std::function<void()>;
  static constexpr const char* kCameraName = "VideoCamera";
  // Longest step a material video's countdown takes in one frame.
  static constexpr float kMaxUnscaledStep = 0.1f;

  // The component of the current engine: the one known, else the first found
  // on any object, else a new persistent object "VideoComponent" holding it.
  // Null when no engine runs.
  static VideoComponent* Instance();

  void InitVideo(engine::VideoClip* clip, float playTime, bool isLoop);
  void InitVideoMaterialOverride(engine::VideoClip* clip, float playTime, bool isLoop);
  void SetVideoMaterialRenderer(engine::Renderer* renderer);
  void SetVideoPlayTime(float seconds) { m_TotalPlayTime = seconds; }
  void SetVideoLoop(bool loop);
  // Stores each function given (an empty one leaves the stored one), then
  // starts the player.
  void PlayCurVideo(Callback start, Callback finish);
  void PrepareCurVideo(Callback prepare);
  void PrepareCurVideo(Callback start, Callback finish);
  void PauseCurVideo();
  void StopCurVideo();

  bool PlayTag() const { return m_PlayTag; }
  bool LoopPlay() const { return m_LoopPlay; }
  bool UnScaleTime() const { return m_UnScaleTime; }
  float TotalPlayTime() const { return m_TotalPlayTime; }
  engine::VideoPlayer* Player();
  engine::Camera* VideoCamera();

 protected:
  void OnAwake() override;
  void OnStart() override;
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  void SetUp(engine::VideoClip* clip, float playTime, bool isLoop, bool unscaled, engine::VideoRenderMode mode);
  void EnsurePlayer();
  void EnsureCamera();
  void OnStarted();
  void OnPrepared();
  void OnEnded();
  void OnError(const std::string& message);
  // Stops the player, removes its clip and ends playback.
  void EndPlayback();
  void CallFinish();

  engine::Handle<engine::VideoPlayer> m_VideoPlayer;
  engine::Handle<engine::Camera> m_VideoCamera;
  bool m_PlayTag = false;
  bool m_LoopPlay = false;
  float m_TotalPlayTime = 0;
  bool m_UnScaleTime = false;
  Callback m_PrepareCallback;
  Callback m_StartCallback;
  Callback m_FinishCallback;
};

}  // namespace Tarnwell
