// What the scripts see of the engine's video: `VideoClip` (its facts) and the
// `VideoPlayer` component. Both reach Lua as handles, so an unloaded clip or a
// destroyed player reads as nil or a clear error, never a crash.

#include "engine/engine_lua.h"
#include "engine/video_player.h"
#include "lua/binding.h"

namespace engine {

// Where a property takes an object, its setter unwraps the handle with Get, so an empty handle or
// one to a destroyed target arrives as null and clears the property.
void RegisterVideoLua(lua::State& state) {
  // These facts have getters only, so scripts cannot change them, and they read 0 for a clip that
  // could not be opened. The 64-bit frame count goes out as a double, which is exact up to 2^53.
  lua::ClassBuilder<VideoClip>(state, "VideoClip")
      .Inherits<AssetObject>()
      .Property("length", &VideoClip::Length)
      .Property("width", &VideoClip::Width)
      .Property("height", &VideoClip::Height)
      .Property("frameRate", &VideoClip::FrameRate)
      .Property("frameCount", [](const VideoClip& c) { return static_cast<double>(c.FrameCount()); });
  // Scripts use these capitalised names, while VideoPlayer::ApplyFields reads "cameraFarPlane" and
  // the like from templates. A new mode has to be added in both places.
  lua::RegisterEnum(state, "VideoRenderMode",
                    {{"CameraFarPlane", VideoRenderMode::CameraFarPlane},
                     {"CameraNearPlane", VideoRenderMode::CameraNearPlane},
                     {"MaterialOverride", VideoRenderMode::MaterialOverride},
                     {"APIOnly", VideoRenderMode::APIOnly}});
  // Seeking is done through time, since frame can only be read. targetMaterialRenderer gives just
  // the explicit target, not the renderer on the player's own object that MaterialRenderer falls
  // back to. isPlaying is true as soon as Play succeeds, although time starts moving only after a
  // later update.
  lua::ClassBuilder<VideoPlayer>(state, "VideoPlayer")
      .Inherits<Component>()
      .Property(
          "clip", [](const VideoPlayer& p) { return Handle<VideoClip>(p.Clip()); },
          [](VideoPlayer& p, Handle<VideoClip> clip) { p.SetClip(clip.Get()); })
      .Property("isLooping", &VideoPlayer::IsLooping, &VideoPlayer::SetLooping)
      .Property("renderMode", &VideoPlayer::RenderMode, &VideoPlayer::SetRenderMode)
      .Property(
          "targetCamera", [](const VideoPlayer& p) { return Handle<Camera>(p.TargetCamera()); },
          [](VideoPlayer& p, Handle<Camera> camera) { p.SetTargetCamera(camera.Get()); })
      .Property(
          "targetMaterialRenderer", [](const VideoPlayer& p) { return Handle<Renderer>(p.TargetMaterialRenderer()); },
          [](VideoPlayer& p, Handle<Renderer> renderer) { p.SetTargetMaterialRenderer(renderer.Get()); })
      .Property("time", &VideoPlayer::Time, &VideoPlayer::SetTime)
      .Property("frame", [](const VideoPlayer& p) { return static_cast<double>(p.Frame()); })
      .Property("length", &VideoPlayer::Length)
      .Property("isPlaying", &VideoPlayer::IsPlaying)
      .Property("isPaused", &VideoPlayer::IsPaused)
      .Property("isPrepared", &VideoPlayer::IsPrepared)
      .Method("Prepare", &VideoPlayer::Prepare)
      .Method("Play", &VideoPlayer::Play)
      .Method("Pause", &VideoPlayer::Pause)
      .Method("Stop", &VideoPlayer::Stop);
}

}  // namespace engine
