/*
 * Plays one video at a time through a player component on its own object, and reports start,
 * preparation and end through callbacks that are each used once. An Init method interrupts the
 * current video and sets clip, mode and play time; Play or Prepare then stores callbacks and
 * drives the player. The player's notifications come back to the On methods, and OnStarted sets
 * m_PlayTag, which lets OnUpdate count the play time down. A video ends by its own end, an error,
 * a stop or the time running out, and these paths go through EndPlayback and then CallFinish.
 */
#include "video/video_component.h"

#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/transform.h"

namespace Tarnwell {

VideoComponent* VideoComponent::Instance() {
  static engine::Handle<VideoComponent> s_instance;
  engine::Engine* engine = engine::Engine::Current();
  if (engine == nullptr) return nullptr;
  // The static outlives any one engine, so a remembered component counts only if it belongs to the
  // current engine and is not being destroyed.
  if (VideoComponent* known = s_instance.Get(); known && &known->GetEngine() == engine && !known->IsDestroying()) {
    return known;
  }
  // A component that already exists in the engine is adopted before a new object is made for one.
  VideoComponent* found = nullptr;
  for (engine::Object* object : engine->AllObjects()) {
    if (object->IsDestroying()) continue;
    if ((found = object->GetComponent<VideoComponent>()) != nullptr) break;
  }
  if (found == nullptr) found = engine->CreateObject("VideoComponent")->AddComponent<VideoComponent>();
  s_instance = found;
  return found;
}

void VideoComponent::OnAwake() {
  EnsurePlayer();
  EnsureCamera();
}

void VideoComponent::OnStart() { GetObject().SetSurvivesSceneLoads(true); }

void VideoComponent::OnDestroy() {
  // The handlers capture this component as a raw pointer, and the player is a separate component
  // that may still notify after it is gone.
  if (engine::VideoPlayer* player = m_VideoPlayer.Get()) {
    player->started = {};
    player->prepareCompleted = {};
    player->loopPointReached = {};
    player->errorReceived = {};
  }
}

void VideoComponent::EnsurePlayer() {
  if (m_VideoPlayer) return;
  // A player already on the object is reused, but its four handlers are replaced.
  engine::VideoPlayer* player = GetObject().GetComponent<engine::VideoPlayer>();
  if (player == nullptr) player = GetObject().AddComponent<engine::VideoPlayer>();
  player->started = [this](engine::VideoPlayer&) { OnStarted(); };
  player->prepareCompleted = [this](engine::VideoPlayer&) { OnPrepared(); };
  player->loopPointReached = [this](engine::VideoPlayer&) { OnEnded(); };
  player->errorReceived = [this](engine::VideoPlayer&, const std::string& message) { OnError(message); };
  m_VideoPlayer = player;
}

void VideoComponent::EnsureCamera() {
  if (m_VideoCamera) return;
  // The child is looked up by name first, so a camera prepared there is used with its own
  // settings; the values below apply only to a newly added one.
  engine::Transform* child = GetTransform().Find(kCameraName);
  engine::Object* holder = child ? &child->GetObject() : GetEngine().CreateObject(kCameraName, &GetTransform());
  engine::Camera* camera = holder->GetComponent<engine::Camera>();
  if (camera == nullptr) {
    // Behind every other camera, drawing nothing but the video.
    camera = holder->AddComponent<engine::Camera>();
    camera->depth = -100;
    camera->cullingMask = 0;
    camera->backgroundColor = engine::Color::Black();
  }
  m_VideoCamera = camera;
}

engine::VideoPlayer* VideoComponent::Player() {
  EnsurePlayer();
  return m_VideoPlayer.Get();
}

engine::Camera* VideoComponent::VideoCamera() {
  EnsureCamera();
  return m_VideoCamera.Get();
}

// ---- set-up ----

void VideoComponent::SetUp(engine::VideoClip* clip, float playTime, bool isLoop, bool unscaled,
                           engine::VideoRenderMode mode) {
  // The current video is interrupted: its finish function is dropped first.
  m_StartCallback = {};
  m_FinishCallback = {};
  // Must come before the fields below are set, because EndPlayback resets the play time to 0 and
  // takes the clip away.
  StopCurVideo();
  m_UnScaleTime = unscaled;
  m_LoopPlay = isLoop;
  m_TotalPlayTime = playTime;
  engine::VideoPlayer* player = Player();
  player->SetRenderMode(mode);
  if (mode == engine::VideoRenderMode::CameraFarPlane) player->SetTargetCamera(VideoCamera());
  player->SetClip(clip);
  player->SetLooping(isLoop);
}

void VideoComponent::InitVideo(engine::VideoClip* clip, float playTime, bool isLoop) {
  // Play time is counted in scaled time here, but in unscaled time for the material override.
  SetUp(clip, playTime, isLoop, false, engine::VideoRenderMode::CameraFarPlane);
}

void VideoComponent::InitVideoMaterialOverride(engine::VideoClip* clip, float playTime, bool isLoop) {
  SetUp(clip, playTime, isLoop, true, engine::VideoRenderMode::MaterialOverride);
}

void VideoComponent::SetVideoMaterialRenderer(engine::Renderer* renderer) {
  if (renderer != nullptr) Player()->SetTargetMaterialRenderer(renderer);
}

void VideoComponent::SetVideoLoop(bool loop) {
  m_LoopPlay = loop;
  Player()->SetLooping(loop);
}

// ---- control ----

void VideoComponent::PlayCurVideo(Callback start, Callback finish) {
  // An empty argument keeps the callback stored earlier, so functions handed to PrepareCurVideo
  // survive a later PlayCurVideo without any.
  if (start) m_StartCallback = std::move(start);
  if (finish) m_FinishCallback = std::move(finish);
  Player()->Play();
}

void VideoComponent::PrepareCurVideo(Callback prepare) {
  if (prepare) m_PrepareCallback = std::move(prepare);
  Player()->Prepare();
}

void VideoComponent::PrepareCurVideo(Callback start, Callback finish) {
  if (start) m_StartCallback = std::move(start);
  if (finish) m_FinishCallback = std::move(finish);
  Player()->Prepare();
}

void VideoComponent::PauseCurVideo() {
  engine::VideoPlayer* player = Player();
  if (player->IsPlaying()) player->Pause();
  // Stops the countdown in OnUpdate; the remaining play time is kept until OnStarted sets the tag
  // again.
  m_PlayTag = false;
}

void VideoComponent::StopCurVideo() {
  // Playback is ended before the finish function runs; the other way round, a video started by
  // that function would lose its clip at once.
  EndPlayback();
  CallFinish();
}

void VideoComponent::EndPlayback() {
  engine::VideoPlayer* player = Player();
  if (player->IsPlaying()) player->Stop();
  player->SetClip(nullptr);
  m_PlayTag = false;
  m_TotalPlayTime = 0;
}

void VideoComponent::CallFinish() {
  // Moved out first: the function may start the next video.
  Callback finish = std::exchange(m_FinishCallback, {});
  if (finish) finish();
}

// ---- notifications ----

void VideoComponent::OnStarted() {
  // Set before the callback, so that a start function which pauses or stops the video has the last
  // word.
  m_PlayTag = true;
  Callback start = std::exchange(m_StartCallback, {});
  if (start) start();
}

void VideoComponent::OnPrepared() {
  Callback prepare = std::exchange(m_PrepareCallback, {});
  if (prepare) prepare();
}

void VideoComponent::OnEnded() {
  // A looping video reaches this point on every round, and its finish function must wait for a
  // real stop.
  if (m_LoopPlay) return;
  EndPlayback();
  CallFinish();
}

void VideoComponent::OnError(const std::string& message) {
  engine::Log::Error("Error:" + message);
  // Applies to looping videos as well, so whoever waits for the finish function is still told.
  EndPlayback();
  CallFinish();
}

void VideoComponent::OnUpdate() {
  if (!m_PlayTag) return;
  engine::VideoPlayer* player = Player();
  if (player->Clip() == nullptr) {
    m_TotalPlayTime = 0;
    m_PlayTag = false;
    return;
  }
  // Covers a player that has stopped with no play time left, looping or not; with time left, a
  // non-looping video keeps counting down first.
  if (!player->IsPlaying() && m_TotalPlayTime <= 0) {
    EndPlayback();
    CallFinish();
    return;
  }
  if (m_LoopPlay) return;
  // Checked before this frame's time is taken off: with 1 s and scaled frames of 0.4 s the rest is
  // 0.6, 0.2, -0.2, and the fourth update stops the video. A play time of 0 ends a non-looping
  // video at the first update after its start.
  if (m_TotalPlayTime <= 0) {
    StopCurVideo();
    return;
  }
  const engine::Time& time = GetEngine().GetTime();
  // The cap keeps one very long frame from using up the play time in a single unscaled step.
  m_TotalPlayTime -= m_UnScaleTime ? std::min(time.UnscaledDeltaTime(), kMaxUnscaledStep) : time.DeltaTime();
}

}  // namespace Tarnwell
