/*
 * Binds the video manager and the video component to Lua. The bound lambdas turn script arguments
 * into C++ ones: script functions pass through Once to become one-shot callbacks, times and loop
 * flags left out become 0 and false, and clips and renderers arrive as handles resolved at the
 * call. Where a playback method has two lambdas, they differ in the first parameter, such as a
 * path or a clip. Results come straight from the manager, so its rules on countdowns and return
 * values hold for scripts too.
 */
#include "video/video_lua.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/engine_lua.h"
#include "engine/renderer.h"
#include "engine/video_clip.h"
#include "lua/binding.h"
#include "scripthost/script_call.h"
#include "video/video_component.h"
#include "video/video_manager.h"

namespace Tarnwell {
namespace {

using ClipHandle = engine::Handle<engine::VideoClip>;
using RendererHandle = engine::Handle<engine::Renderer>;
using Callback = VideoComponent::Callback;

// A script function called at most once, then released; nil gives none.
Callback Once(lua::FunctionRef function) {
  // Nil must give an empty callback, not a wrapper that does nothing: PlayCurVideo keeps the
  // function it has stored when given an empty one, and a wrapper would replace it.
  if (!function) return {};
  return [function = std::move(function)]() mutable {
    CallWhileOpen(function);
    // Released as soon as it has run, so the script function does not have to wait for the closure
    // itself to be destroyed.
    function.Dispose();
  };
}

// A material video gets this 0 as its countdown and the manager returns it, so such a result looks
// the same as the 0 for a missing clip.
float Seconds(std::optional<float> seconds) { return seconds.value_or(0); }
bool Flag(std::optional<bool> flag) { return flag.value_or(false); }

void BindVideoManager(lua::State& state) {
  using M = VideoManager;
  using F = lua::FunctionRef;
  using T = std::optional<float>;
  using B = std::optional<bool>;
  lua::ClassBuilder<M>(state, "VideoManager")
      .Inherits<engine::Component>()
      .Method("LoadVideoClip", [](M& m, const std::string& path) { return ClipHandle(m.LoadVideoClip(path)); })
      .Method("UnLoadVideoClip", &M::UnLoadVideoClip)
      .Method("UnLoadAllVideoClip", &M::UnLoadAllVideoClip)
      .Method(
          "PlayVideo",
          [](M& m, const std::string& path, F start, F finish, T playTime, B loop) {
            return m.PlayVideo(path, Once(std::move(start)), Once(std::move(finish)), Seconds(playTime), Flag(loop));
          },
          [](M& m, ClipHandle clip, F start, F finish, T playTime, B loop) {
            // A handle whose clip is gone resolves to null; the manager then returns 0 and neither
            // callback is called.
            return m.PlayVideo(clip.Get(), Once(std::move(start)), Once(std::move(finish)), Seconds(playTime),
                               Flag(loop));
          })
      .Method(
          "PrepareVideo",
          [](M& m, const std::string& path, F prepare, T playTime, B loop) {
            return m.PrepareVideo(path, Once(std::move(prepare)), Seconds(playTime), Flag(loop));
          },
          [](M& m, ClipHandle clip, F prepare, T playTime, B loop) {
            return m.PrepareVideo(clip.Get(), Once(std::move(prepare)), Seconds(playTime), Flag(loop));
          })
      .Method(
          "PlayVideoMaterialOverride",
          [](M& m, const std::string& path, F start, F finish, T playTime, B loop) {
            return m.PlayVideoMaterialOverride(path, Once(std::move(start)), Once(std::move(finish)), Seconds(playTime),
                                               Flag(loop));
          },
          [](M& m, ClipHandle clip, F start, F finish, T playTime, B loop) {
            return m.PlayVideoMaterialOverride(clip.Get(), Once(std::move(start)), Once(std::move(finish)),
                                               Seconds(playTime), Flag(loop));
          })
      .Method(
          "PrepareVideoMaterialOverride",
          [](M& m, const std::string& path, F prepare, T playTime, B loop) {
            return m.PrepareVideoMaterialOverride(path, Once(std::move(prepare)), Seconds(playTime), Flag(loop));
          },
          [](M& m, ClipHandle clip, F prepare, T playTime, B loop) {
            return m.PrepareVideoMaterialOverride(clip.Get(), Once(std::move(prepare)), Seconds(playTime), Flag(loop));
          })
      .Method(
          "Play",
          [](M& m, RendererHandle renderer, F start, F finish, T playTime, B loop) {
            // A null renderer keeps the earlier one, but the time and the loop flag are replaced
            // even when the script leaves them out, by 0 and false.
            m.Play(renderer.Get(), Once(std::move(start)), Once(std::move(finish)), Seconds(playTime), Flag(loop));
          },
          [](M& m, F start, F finish) { m.Play(Once(std::move(start)), Once(std::move(finish))); })
      .Method("Stop", &M::Stop)
      .Method("Pause", &M::Pause)
      .Property("CachedClipCount", [](const M& m) { return static_cast<double>(m.CachedClipCount()); });
}

void BindVideoComponent(lua::State& state) {
  using C = VideoComponent;
  // Playback state has getters only; scripts change it through the manager. Reading Instance can
  // create the component when the engine has none yet.
  lua::ClassBuilder<C>(state, "VideoComponent")
      .Inherits<engine::Component>()
      .StaticProperty("Instance", [] { return engine::Handle<C>(C::Instance()); })
      .Property("PlayTag", &C::PlayTag)
      .Property("LoopPlay", &C::LoopPlay)
      .Property("TotalPlayTime", &C::TotalPlayTime)
      .Property("UnScaleTime", &C::UnScaleTime)
      .Property("VideoPlayer", [](C& c) { return engine::Handle<engine::VideoPlayer>(c.Player()); });
}

}  // namespace

void RegisterVideoLua(lua::State& state) {
  BindVideoManager(state);
  BindVideoComponent(state);
}

}  // namespace Tarnwell
