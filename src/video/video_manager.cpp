/*
 * Loads video clips through the resource manager into a cache keyed by path and hands them to the
 * one video component. The path overloads find or load the clip and pass it to the clip overloads,
 * which first set up the component and then play or prepare. A clip leaving the cache is taken off
 * the player before its asset is released. No playback state is kept here: each call fetches the
 * component anew, and without one it does nothing, returning 0 where it has a result.
 */
#include "video/video_manager.h"

#include <fmt/format.h>

#include "assets/asset.h"
#include "engine/log.h"
#include "resources/resource_mgr_ex.h"

namespace Tarnwell {

engine::VideoClip* VideoManager::LoadVideoClip(const std::string& path) {
  if (auto cached = m_VideoClips.find(path); cached != m_VideoClips.end()) {
    if (engine::VideoClip* clip = cached->second.clip.Get()) return clip;
    // Its clip went away with its bundle: load it afresh.
    Forget(cached->second);
    m_VideoClips.erase(cached);
  }
  ResManager::ResourceMgrEx* resources = ResManager::ResourceMgrEx::Instance();
  // Without a resource manager the asset stays null and the call ends in the same warning as a
  // failed load.
  std::shared_ptr<Strata::Asset> asset =
      resources ? resources->LoadAsset(ResManager::ResourcePaths::VideoClip(path), engine::AssetType::VideoClip)
                : nullptr;
  engine::VideoClip* clip = asset ? asset->Get<engine::VideoClip>() : nullptr;
  // The asset may have loaded and still hold no video clip, so its reference is given back here.
  // Nothing is cached, and the next call for this path tries again.
  if (clip == nullptr) {
    ResManager::ReleaseUnlessFailed(asset);
    engine::Log::Warning(fmt::format("Not found Video Clip 【{}】", path));
    return nullptr;
  }
  // The entry takes over the reference from the load, and Forget gives it back later.
  m_VideoClips[path] = Cached{std::move(asset), clip};
  return clip;
}

// Takes the clip off the player, then releases the asset. The map entry is left to the caller to
// erase.
void VideoManager::Forget(Cached& cached) {
  // Testing cached.clip before comparing matters: a clip already gone resolves to null, which
  // would match a player that has no clip and stop it for nothing.
  VideoComponent* component = VideoComponent::Instance();
  // A clip about to go away must not stay on the player.
  if (component && cached.clip && component->Player()->Clip() == cached.clip.Get()) component->StopCurVideo();
  ResManager::ReleaseUnlessFailed(cached.asset);
}

void VideoManager::UnLoadVideoClip(const std::string& path) {
  const auto found = m_VideoClips.find(path);
  if (found == m_VideoClips.end()) return;
  Forget(found->second);
  m_VideoClips.erase(found);
}

void VideoManager::UnLoadAllVideoClip() {
  // Entries stay in the map until the loop is over, since erasing the current one would invalidate
  // the loop's iterator.
  for (auto& [path, cached] : m_VideoClips) Forget(cached);
  m_VideoClips.clear();
}

// ---- playback ----

float VideoManager::PlayVideo(engine::VideoClip* clip, Callback start, Callback finish, float, bool isLoop) {
  // Instance may create an object, so it is asked for only when there is a clip to play.
  VideoComponent* component = clip ? VideoComponent::Instance() : nullptr;
  if (component == nullptr) return 0;
  // The clip's length is both countdown and result. For a clip of 12.5 s, a call with playTime 3
  // still counts down 12.5 and returns 12.5.
  const auto length = static_cast<float>(clip->Length());
  component->InitVideo(clip, length, isLoop);
  component->PlayCurVideo(std::move(start), std::move(finish));
  return length;
}

float VideoManager::PlayVideo(const std::string& path, Callback start, Callback finish, float playTime, bool isLoop) {
  return PlayVideo(ClipOf(path), std::move(start), std::move(finish), playTime, isLoop);
}

float VideoManager::PrepareVideo(engine::VideoClip* clip, Callback prepare, float, bool isLoop) {
  VideoComponent* component = clip ? VideoComponent::Instance() : nullptr;
  if (component == nullptr) return 0;
  const auto length = static_cast<float>(clip->Length());
  component->InitVideo(clip, length, isLoop);
  component->PrepareCurVideo(std::move(prepare));
  return length;
}

float VideoManager::PrepareVideo(const std::string& path, Callback prepare, float playTime, bool isLoop) {
  return PrepareVideo(ClipOf(path), std::move(prepare), playTime, isLoop);
}

float VideoManager::PlayVideoMaterialOverride(engine::VideoClip* clip, Callback start, Callback finish, float playTime,
                                              bool isLoop) {
  VideoComponent* component = clip ? VideoComponent::Instance() : nullptr;
  if (component == nullptr) return 0;
  component->InitVideoMaterialOverride(clip, playTime, isLoop);
  // Unlike PlayVideo this ends in a prepare call, so a later Play has to start the video.
  component->PrepareCurVideo(std::move(start), std::move(finish));
  return playTime;
}

float VideoManager::PlayVideoMaterialOverride(const std::string& path, Callback start, Callback finish, float playTime,
                                              bool isLoop) {
  return PlayVideoMaterialOverride(ClipOf(path), std::move(start), std::move(finish), playTime, isLoop);
}

float VideoManager::PrepareVideoMaterialOverride(engine::VideoClip* clip, Callback prepare, float playTime,
                                                 bool isLoop) {
  VideoComponent* component = clip ? VideoComponent::Instance() : nullptr;
  if (component == nullptr) return 0;
  component->InitVideoMaterialOverride(clip, playTime, isLoop);
  component->PrepareCurVideo(std::move(prepare));
  return playTime;
}

float VideoManager::PrepareVideoMaterialOverride(const std::string& path, Callback prepare, float playTime,
                                                 bool isLoop) {
  return PrepareVideoMaterialOverride(ClipOf(path), std::move(prepare), playTime, isLoop);
}

// Changes neither clip, renderer, countdown nor loop flag: what the last setup left is what plays.
void VideoManager::Play(Callback start, Callback finish) {
  if (VideoComponent* component = VideoComponent::Instance()) {
    component->PlayCurVideo(std::move(start), std::move(finish));
  }
}

// Sets no clip, so one must have been set up by an earlier call. Renderer, countdown and loop flag
// are in place before the player starts.
void VideoManager::Play(engine::Renderer* renderer, Callback start, Callback finish, float playTime, bool isLoop) {
  VideoComponent* component = VideoComponent::Instance();
  if (component == nullptr) return;
  component->SetVideoMaterialRenderer(renderer);
  component->SetVideoPlayTime(playTime);
  component->SetVideoLoop(isLoop);
  component->PlayCurVideo(std::move(start), std::move(finish));
}

void VideoManager::Stop() {
  if (VideoComponent* component = VideoComponent::Instance()) component->StopCurVideo();
}

void VideoManager::Pause() {
  if (VideoComponent* component = VideoComponent::Instance()) component->PauseCurVideo();
}

}  // namespace Tarnwell
