/*
 * Plays a clip by moving time_ forward and asking the decoder for the picture at that time.
 * Prepare, Play and Pause act at once on the state but only mark notifications as due; OnUpdate
 * delivers those and then advances time_ once running_ is set. A decoding failure passes through
 * ReportError, which closes the decoder and leaves errorDue_ for the next delivery. The static
 * functions at the end find the players whose pictures belong on a given camera or renderer.
 */
#include "engine/video_player.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/object.h"

namespace engine {

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::SetClip(VideoClip* clip) {
  // Setting the same live clip again does not interrupt it. Null always goes on, which also clears
  // up after a clip that was destroyed.
  if (clip == clip_.Get() && clip) return;
  Stop();
  prepareDue_ = startDue_ = false;
  errorDue_.reset();
  clip_ = clip;
}

Renderer* VideoPlayer::MaterialRenderer() const {
  if (Renderer* target = targetRenderer_.Get()) return target;
  return GetObject().GetComponent<Renderer>();
}

bool VideoPlayer::OpenDecoder() {
  if (decoder_) return true;
  VideoClip* clip = clip_.Get();
  if (!clip) return false;
  auto decoder = std::make_unique<VideoDecoder>(*clip);
  if (!decoder->Open()) {
    ReportError(decoder->Problem());
    return false;
  }
  decoder_ = std::move(decoder);
  return true;
}

// The message is taken by value because callers pass the decoder's own Problem(), and the decoder
// is destroyed here. Due prepare and start notifications are dropped, so listeners hear only the
// error.
void VideoPlayer::ReportError(std::string message) {
  VideoClip* clip = clip_.Get();
  errorDue_ = (clip ? "Cannot play video " + clip->Name() + ": " : std::string()) + message;
  decoder_.reset();
  prepared_ = playing_ = paused_ = running_ = false;
  prepareDue_ = startDue_ = false;
}

void VideoPlayer::Prepare() {
  if (!clip_ || prepared_) return;
  if (!OpenDecoder()) return;
  prepared_ = true;
  prepareDue_ = true;
}

void VideoPlayer::Play() {
  if (!clip_ || playing_) return;
  if (!prepared_) {
    Prepare();
    if (!prepared_) return;
  }
  if (time_ >= Length()) time_ = 0;
  playing_ = true;
  paused_ = false;
  // Time stands still until the update that delivers started sets this.
  running_ = false;
  startDue_ = true;
}

void VideoPlayer::Pause() {
  if (!playing_) return;
  playing_ = running_ = false;
  paused_ = true;
  // Pausing before the next update means started is not sent for that Play.
  startDue_ = false;
}

// errorDue_ is left alone, so an error already found is still delivered; SetClip is what discards
// it.
void VideoPlayer::Stop() {
  playing_ = paused_ = running_ = prepared_ = false;
  startDue_ = prepareDue_ = false;
  time_ = 0;
  decoder_.reset();
}

void VideoPlayer::SetTime(double seconds) { time_ = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, Length()); }

std::int64_t VideoPlayer::Frame() const {
  VideoClip* clip = clip_.Get();
  if (!clip || clip->FrameCount() == 0) return 0;
  // Rounds as VideoDecoder::FrameAt does, so both name the same frame. At 30 frames per second
  // with 300 frames, time 10 gives 300, clamped to 299.
  const auto index = static_cast<std::int64_t>(std::floor(time_ * clip->FrameRate() + 1e-6));
  return std::clamp<std::int64_t>(index, 0, clip->FrameCount() - 1);
}

const Image* VideoPlayer::CurrentFrame() {
  if (!prepared_ || !decoder_ || !clip_) return nullptr;
  const Image* frame = decoder_->FrameAt(time_);
  // This also clears prepared_, so later calls return null at once instead of trying the broken
  // clip again.
  if (!frame) ReportError(decoder_->Problem());
  return frame;
}

void VideoPlayer::OnAwake() {
  if (playOnAwake_) Play();
}

void VideoPlayer::OnDisable() {
  // A phone's player stops when its object goes away; nothing is reported.
  Stop();
}

// Each flag is cleared before its callback runs, so a callback may call Prepare or Play and have
// the new notification kept. playing_ is tested after prepareCompleted because that callback may
// have stopped or paused the player.
void VideoPlayer::DeliverNotifications() {
  if (errorDue_) {
    const std::string message = std::move(*errorDue_);
    errorDue_.reset();
    if (errorReceived) errorReceived(*this, message);
    return;
  }
  if (prepareDue_) {
    prepareDue_ = false;
    if (prepareCompleted) prepareCompleted(*this);
  }
  if (startDue_ && playing_) {
    startDue_ = false;
    running_ = true;
    // The first picture is up when playback starts.
    CurrentFrame();
    if (errorDue_) return DeliverNotifications();
    if (started) started(*this);
  }
}

void VideoPlayer::ReachEnd() {
  if (looping_) {
    const double length = Length();
    // Keeps the overshoot so that loops stay in time: 10.02 in a 10 second clip becomes 0.02.
    time_ = length > 0 ? std::fmod(time_, length) : 0;
  } else {
    time_ = Length();
    playing_ = running_ = false;
  }
  if (loopPointReached) loopPointReached(*this);
}

void VideoPlayer::Advance(double seconds) {
  time_ += seconds;
  if (time_ >= Length()) {
    ReachEnd();
    // The loopPointReached callback may have removed the clip.
    if (!clip_) return;
  }
  // Decoding as it plays is what finds a damaged stream.
  if (playing_) CurrentFrame();
}

void VideoPlayer::OnUpdate() {
  const bool wasRunning = running_;
  DeliverNotifications();
  // Playback runs from the frame after it started.
  if (wasRunning && running_ && playing_) Advance(GetEngine().GetTime().UnscaledDeltaTime());
  // Sends an error found while advancing in this same update.
  if (errorDue_) DeliverNotifications();
}

void VideoPlayer::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  if (!fields.is_object()) return;
  if (auto found = fields.find("isLooping"); found != fields.end() && found->is_boolean()) looping_ = *found;
  if (auto found = fields.find("playOnAwake"); found != fields.end() && found->is_boolean()) playOnAwake_ = *found;
  // An unknown mode name or a value of the wrong type leaves the current mode as it is.
  if (auto found = fields.find("renderMode"); found != fields.end() && found->is_string()) {
    const std::string mode = *found;
    if (mode == "cameraFarPlane")
      renderMode_ = VideoRenderMode::CameraFarPlane;
    else if (mode == "cameraNearPlane")
      renderMode_ = VideoRenderMode::CameraNearPlane;
    else if (mode == "materialOverride")
      renderMode_ = VideoRenderMode::MaterialOverride;
    else if (mode == "apiOnly")
      renderMode_ = VideoRenderMode::APIOnly;
  }
}

namespace {

template <class Visit>
void ForEachShowingPlayer(const Engine& engine, Visit visit) {
  for (Object* object : engine.AllObjects()) {
    if (object->IsDestroying() || !object->ActiveInHierarchy()) continue;
    for (Component* component : object->Components()) {
      auto* player = dynamic_cast<VideoPlayer*>(component);
      // Tests for prepared, not playing, so a paused or finished player keeps showing its picture.
      if (player && player->IsActiveAndEnabled() && player->IsPrepared() && player->Clip()) visit(*player);
    }
  }
}

}  // namespace

std::vector<VideoPlayer*> VideoPlayer::OnCamera(const Engine& engine, const Camera& camera, VideoRenderMode plane) {
  std::vector<VideoPlayer*> players;
  ForEachShowingPlayer(engine, [&](VideoPlayer& player) {
    if (player.RenderMode() == plane && player.TargetCamera() == &camera) players.push_back(&player);
  });
  return players;
}

const Image* VideoPlayer::FrameOnRenderer(const Engine& engine, const Renderer& renderer) {
  const Image* frame = nullptr;
  ForEachShowingPlayer(engine, [&](VideoPlayer& player) {
    // The first player that yields a picture wins; if its decoding fails, the next match is tried.
    if (!frame && player.RenderMode() == VideoRenderMode::MaterialOverride && player.MaterialRenderer() == &renderer) {
      frame = player.CurrentFrame();
    }
  });
  return frame;
}

}  // namespace engine
