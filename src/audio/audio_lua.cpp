/*
 * Binds SoundManager and SoundComponent to a Lua state, so that scripts can drive the sound
 * subsystem by class and method name. Most entries forward straight to the C++ method; a lambda
 * stands in where Lua values need adapting, so that nil becomes a default, a handle becomes a raw
 * pointer and positional arguments become a SoundPlayOptions. No state is kept here: each call
 * from a script goes through to the bound class at once. RegisterSoundLua is the single entry
 * point and runs both binders on the same state.
 */
#include "audio/audio_lua.h"

#include <optional>
#include <string>

#include "audio/sound_component.h"
#include "audio/sound_manager.h"
#include "engine/audio.h"
#include "engine/engine_lua.h"
#include "engine/transform.h"
#include "lua/binding.h"

namespace Tarnwell {
namespace {

using ClipHandle = engine::Handle<engine::AudioClip>;
using TransformHandle = engine::Handle<engine::Transform>;
using SC = SoundComponent;

// Lua numbers that become fade times: nil is "no fade".
float Seconds(std::optional<float> seconds) { return seconds.value_or(0); }

// Methods bound as plain member pointers take their arguments exactly as the C++ signature has
// them, so changing such a signature also changes what scripts must pass. The lambdas take
// std::optional where a script may leave an argument nil.
void BindSoundManager(lua::State& state) {
  using M = SoundManager;
  // The quoted names are what scripts call. Renaming a C++ method needs only its pointer changed
  // here, while changing a quoted name breaks every script that uses it.
  lua::ClassBuilder<M>(state, "SoundManager")
      .Inherits<engine::Component>()
      .Constant("FadeVolumeDuration", M::FadeVolumeDuration)
      .Method("LoadAudioClip", [](M& m, const std::string& path,
                                  const std::string& suffix) { return ClipHandle(m.LoadAudioClip(path, suffix)); })
      .Method("UnLoadAudioClip", &M::UnLoadAudioClip)
      .Method("UnLoadAllAudioClip", &M::UnLoadAllAudioClip)
      .Method("PlayMusic", &M::PlayMusic)
      .Method("NextMusic", &M::NextMusic)
      .Method("StopMusic", &M::StopMusic)
      .Method("PlaySound",
              [](M& m, const std::string& path, std::optional<bool> loop, std::optional<bool> mute,
                 TransformHandle source) {
                // A nil loop or mute counts as false. The handle is resolved to a pointer only
                // now, at the call, so a transform destroyed since the script obtained it arrives
                // as null.
                return m.PlaySound(path, loop.value_or(false), mute.value_or(false), source.Get());
              })
      .Method("PlayUISound", &M::PlayUISound)
      .Method("StopSound", [](M& m, int serial, std::optional<float> fade) { m.StopSound(serial, Seconds(fade)); })
      .Method("StopUISound", [](M& m, int serial, std::optional<float> fade) { m.StopUISound(serial, Seconds(fade)); })
      .Method("StopAll", &M::StopAll)
      .Method("PauseAll", &M::PauseAll)
      .Method("ResumeAll", &M::ResumeAll)
      .Method("StopAllMusic", [](M& m, std::optional<float> fade) { m.StopAllMusic(Seconds(fade)); })
      .Method("StopAllSounds", &M::StopAllSounds)
      .Method("StopAllUISounds", &M::StopAllUISounds)
      .Method("PauseAllMusic", &M::PauseAllMusic)
      .Method("PauseAllSounds", &M::PauseAllSounds)
      .Method("PauseAllUISounds", &M::PauseAllUISounds)
      .Method("ResumeAllMusic", &M::ResumeAllMusic)
      .Method("ResumeAllSounds", &M::ResumeAllSounds)
      .Method("ResumeAllUI", &M::ResumeAllUI)
      .Method("RefreshMusicMute", &M::RefreshMusicMute)
      .Method("RefreshSoundMute", &M::RefreshSoundMute)
      .Method("RefreshUISoundMute", &M::RefreshUISoundMute)
      .Method("SetMusicVolume", &M::SetMusicVolume)
      .Method("SetSoundVolume", &M::SetSoundVolume)
      .Method("SetGlobalVolume", &M::SetGlobalVolume)
      .Method("SetMusicMute", &M::SetMusicMute)
      .Method("SetSoundMute", &M::SetSoundMute)
      .Method("SetUISoundMute", &M::SetUISoundMute)
      .Method("SetGlobalMute", &M::SetGlobalMute)
      .Method("SetSoundPitch", &M::SetSoundPitch)
      .Method("SetMusicValue", &M::SetMusicValue)
      .Method("SetSoundValue", &M::SetSoundValue)
      .Method("GetMusicValue", &M::GetMusicValue)
      .Method("GetSoundValue", &M::GetSoundValue)
      .Method("SetMusicMuteValue", &M::SetMusicMuteValue)
      .Method("SetSoundMuteValue", &M::SetSoundMuteValue)
      .Method("SetUISoundMuteValue", &M::SetUISoundMuteValue)
      .Method("GetMusicMuteValue", &M::GetMusicMuteValue)
      .Method("GetSoundMuteValue", &M::GetSoundMuteValue)
      .Method("GetUISoundMuteValue", &M::GetUISoundMuteValue)
      .Property("CachedClipCount", [](const M& m) { return static_cast<double>(m.CachedClipCount()); })
      .StaticProperty("MusicSerialId", [] { return M::MusicSerialId(); });
}

// The common end of all the PlaySound overloads. The clip handle is resolved here; a dead one
// becomes a null clip, which the agent refuses, so the script receives -1 instead of a serial.
int Play(const std::string& group, ClipHandle clip, SoundPlayOptions options) {
  return SC::PlaySound(group, clip.Get(), options);
}

// Group operations are static, so scripts name the group and need no instance. The global volume,
// mute and pitch entries are given a getter alone; each reads the current static value when asked,
// not a copy taken at binding time.
void BindSoundComponent(lua::State& state) {
  // StopAllSounds, PauseAllSounds and ResumeAllSounds are second names for the GroupAll functions
  // and still take a group name. StopAll, PauseAll and ResumeAll are the ones that cover every
  // group.
  lua::ClassBuilder<SC>(state, "SoundComponent")
      .Inherits<engine::Component>()
      .Constant("DefaultPriority", SC::DefaultPriority)
      .StaticProperty("Instance", [] { return engine::Handle<SC>(SC::Instance()); })
      // The overloads by their parameters; the full form takes mute before loop.
      .Static(
          "PlaySound", [](const std::string& g, ClipHandle c) { return Play(g, c, {}); },
          [](const std::string& g, ClipHandle c, int priority) { return Play(g, c, {.priority = priority}); },
          [](const std::string& g, ClipHandle c, int priority, float volume, bool loop) {
            // Options not listed, here mute and the fade, keep the defaults that SoundPlayOptions
            // declares.
            return Play(g, c, {.priority = priority, .volume = volume, .loop = loop});
          },
          [](const std::string& g, ClipHandle c, int priority, float volume, bool loop, bool mute) {
            // Loop comes before mute in this form: a call ending in `true, false` loops and is
            // audible.
            return Play(g, c, {.priority = priority, .volume = volume, .loop = loop, .mute = mute});
          },
          [](const std::string& g, ClipHandle c, int priority, float volume, bool loop, bool mute, float fadeIn) {
            // A number in seventh place is the fade-in time in seconds.
            return Play(g, c,
                        {.priority = priority, .volume = volume, .loop = loop, .mute = mute, .fadeInSeconds = fadeIn});
          },
          [](const std::string& g, ClipHandle c, int priority, float volume, bool loop, bool mute, TransformHandle) {
            // The type of the seventh argument tells this form from the one above: a transform
            // selects this one, and the fade-in keeps its default.
            return Play(g, c, {.priority = priority, .volume = volume, .loop = loop, .mute = mute});
          },
          [](const std::string& g, ClipHandle c, int priority, float volume, bool mute, bool loop, float fadeIn,
             TransformHandle) {
            // With eight arguments, `true, false, 0.5` after the volume means muted, not looping,
            // with a half-second fade-in; the shorter forms would read the same two flags as
            // looping and audible. The initialiser still lists loop before mute, because
            // designated initialisers must follow the order in which the struct declares its
            // members.
            return Play(g, c,
                        {.priority = priority, .volume = volume, .loop = loop, .mute = mute, .fadeInSeconds = fadeIn});
          })
      .Static("StopSound", [](const std::string& g, int serial,
                              std::optional<float> fade) { SC::StopSound(g, serial, Seconds(fade)); })
      .Static("PauseSound", [](const std::string& g, int serial,
                               std::optional<float> fade) { SC::PauseSound(g, serial, Seconds(fade)); })
      .Static("ResumeSound", [](const std::string& g, int serial,
                                std::optional<float> fade) { SC::ResumeSound(g, serial, Seconds(fade)); })
      .Static("StopGroupAll",
              [](const std::string& g, std::optional<float> fade) { SC::StopGroupAll(g, Seconds(fade)); })
      .Static("StopAllSounds",
              [](const std::string& g, std::optional<float> fade) { SC::StopGroupAll(g, Seconds(fade)); })
      .Static("PauseGroupAll",
              [](const std::string& g, std::optional<float> fade) { SC::PauseGroupAll(g, Seconds(fade)); })
      .Static("PauseAllSounds",
              [](const std::string& g, std::optional<float> fade) { SC::PauseGroupAll(g, Seconds(fade)); })
      .Static("ResumeGroupAll",
              [](const std::string& g, std::optional<float> fade) { SC::ResumeGroupAll(g, Seconds(fade)); })
      .Static("ResumeAllSounds",
              [](const std::string& g, std::optional<float> fade) { SC::ResumeGroupAll(g, Seconds(fade)); })
      .Static("StopAll", &SC::StopAll)
      .Static("PauseAll", &SC::PauseAll)
      .Static("ResumeAll", &SC::ResumeAll)
      .Static("SetSoundVolume", [](const std::string& g, float volume) { SC::SetSoundVolume(g, volume); })
      .Static("SetSoundMute", [](const std::string& g, bool mute) { SC::SetSoundMute(g, mute); })
      .Static("GroupNames", &SC::GroupNames)
      .Property("SoundGroupCount", &SC::SoundGroupCount)
      .StaticProperty("LastSerial", [] { return SC::LastSerial(); })
      .StaticProperty("GlobalMusicVolume", [] { return SC::GlobalMusicVolume; })
      .StaticProperty("GlobalSoundsVolume", [] { return SC::GlobalSoundsVolume; })
      .StaticProperty("GlobalUISoundsVolume", [] { return SC::GlobalUISoundsVolume; })
      .StaticProperty("GlobalMusicMute", [] { return SC::GlobalMusicMute; })
      .StaticProperty("GlobalSoundsMute", [] { return SC::GlobalSoundsMute; })
      .StaticProperty("GlobalUISoundsMute", [] { return SC::GlobalUISoundsMute; })
      .StaticProperty("GlobalVolume", [] { return SC::GlobalVolume; })
      .StaticProperty("GlobalMute", [] { return SC::GlobalMute; })
      .StaticProperty("AudioPitch", [] { return SC::AudioPitch; });
}

}  // namespace

// Call it once the Lua state is open and before any script that uses these classes runs.
void RegisterSoundLua(lua::State& state) {
  // Without an underlying Lua state there is nothing to bind to, so the call does nothing.
  if (!state.L()) return;
  BindSoundManager(state);
  BindSoundComponent(state);
}

}  // namespace Tarnwell
