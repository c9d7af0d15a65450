#pragma once

// The scripts' interface to video ("VideoManager" in the manager registry):
// loads clips by path through the resource manager, caches them by path, and
// drives the video component (video_component.h). One video plays at a time.
//
// References: a cached clip holds one reference to its asset, given back by
// UnLoadVideoClip and UnLoadAllVideoClip; the asset package unloads the
// asset once nobody else holds it, and a later load of the path loads it
// afresh.
//
// Main thread only.

#include <map>
#include <memory>
#include <string>

#include "engine/renderer.h"
#include "engine/tracked.h"
#include "engine/video_clip.h"
#include "framework/base.h"
#include "video/video_component.h"

namespace Strata {
class Asset;
}

namespace Tarnwell {

class VideoManager final : public Manager {
 public:
  using Callback = VideoComponent::Callback;

  // The cached clip of the path (a short name below "Assets/ResSource/",
  // ".mp4" appended unless given), else loaded; null with the warning
  // "Not found Video Clip 【path】".
  engine::VideoClip* LoadVideoClip(const std::string& path);
  void UnLoadVideoClip(const std::string& path);
  void UnLoadAllVideoClip();
  std::size_t CachedClipCount() const { return m_VideoClips.size(); }

  // Full screen, counting down the clip's own length (playTime is not used:
  // a full-screen video plays to its end). The clip length, or 0 when there
  // is no clip.
  float PlayVideo(engine::VideoClip* clip, Callback start, Callback finish, float playTime, bool isLoop);
  float PlayVideo(const std::string& path, Callback start, Callback finish, float playTime, bool isLoop);
  float PrepareVideo(engine::VideoClip* clip, Callback prepare, float playTime, bool isLoop);
  float PrepareVideo(const std::string& path, Callback prepare, float playTime, bool isLoop);
  // On a material, counting down playTime in unscaled time; prepared only,
  // started by Play. playTime, or 0 when there is no clip.
  float PlayVideoMaterialOverride(engine::VideoClip* clip, Callback start, Callback finish, float playTime,
                                  bool isLoop);
  float PlayVideoMaterialOverride(const std::string& path, Callback start, Callback finish, float playTime,
                                  bool isLoop);
  float PrepareVideoMaterialOverride(engine::VideoClip* clip, Callback prepare, float playTime, bool isLoop);
  float PrepareVideoMaterialOverride(const std::string& path, Callback prepare, float playTime, bool isLoop);

  void Play(Callback start, Callback finish);
  // Onto `renderer` (kept when null), with a new countdown and loop flag.
  void Play(engine::Renderer* renderer, Callback start, Callback finish, float playTime, bool isLoop);
  void Stop();
  void Pause();

 private:
  struct Cached {
    std::shared_ptr<Strata::Asset> asset;
    engine::Handle<engine::VideoClip> clip;
  };
  engine::VideoClip* ClipOf(const std::string& path) { return LoadVideoClip(path); }
  void Forget(Cached& cached);

  std::map<std::string, Cached> m_VideoClips;
};

}  // namespace Tarnwell
