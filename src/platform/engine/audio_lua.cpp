// What the scripts see of the engine's sound: `AudioSource` and
// `AudioListener` components, the clips they play (`AudioClip`), and mixers
// with their groups. Everything reaches Lua as a handle, so a destroyed
// source or an unloaded clip reads as nil or a clear error, never a crash.

#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/engine_lua.h"
#include "lua/binding.h"

namespace engine {
namespace {

using ClipHandle = Handle<AudioClip>;
using GroupHandle = Handle<AudioMixerGroup>;

// Looks the engine up on each call instead of keeping a reference, and turns its absence into a
// script error.
AudioOutput& CurrentAudio() {
  Engine* engine = Engine::Current();
  if (!engine) throw lua::Error("no engine is running");
  return engine->GetAudio();
}

void RegisterMixer(lua::State& state) {
  lua::ClassBuilder<AudioMixerGroup>(state, "AudioMixerGroup")
      .Property("name", [](const AudioMixerGroup& g) { return g.Name(); })
      .Property("path", [](const AudioMixerGroup& g) { return g.Path(); })
      .Property("volume", &AudioMixerGroup::Volume, &AudioMixerGroup::SetVolume)
      .Property("mute", &AudioMixerGroup::Mute, &AudioMixerGroup::SetMute);
  // Scripts can search a mixer for groups but get no method here to add them; AddGroup is left to
  // C++ code.
  lua::ClassBuilder<AudioMixer>(state, "AudioMixer")
      .Property("name", [](const AudioMixer& m) { return m.Name(); })
      .Method("FindMatchingGroups", [](const AudioMixer& m, const std::string& subPath) {
        // The raw pointers are wrapped in handles before they reach Lua, because a script may keep
        // the list longer than the mixer lives. An empty path gives an empty list.
        std::vector<GroupHandle> groups;
        for (AudioMixerGroup* group : m.FindMatchingGroups(subPath)) groups.emplace_back(group);
        return groups;
      });
}

void RegisterSource(lua::State& state) {
  lua::RegisterEnum(state, "AudioRolloffMode",
                    {{"Logarithmic", AudioRolloffMode::Logarithmic},
                     {"Linear", AudioRolloffMode::Linear},
                     {"Custom", AudioRolloffMode::Custom}});
  // Most properties bind straight to the C++ accessors, so scripts get the same clamping: a volume
  // of 2 is stored as 1. The clip and group properties go through lambdas that convert between raw
  // pointers and handles, and an empty handle clears the setting. A new group is not pushed to the
  // voice at once; its gain arrives with the Sync before the next render. isPlaying and isPaused
  // have no setter, so scripts change them through the playback methods.
  lua::ClassBuilder<AudioSource>(state, "AudioSource")
      .Inherits<Component>()
      .Property(
          "clip", [](const AudioSource& s) { return ClipHandle(s.Clip()); },
          [](AudioSource& s, ClipHandle clip) { s.SetClip(clip.Get()); })
      .Property("volume", &AudioSource::Volume, &AudioSource::SetVolume)
      .Property("pitch", &AudioSource::Pitch, &AudioSource::SetPitch)
      .Property("loop", &AudioSource::Loop, &AudioSource::SetLoop)
      .Property("mute", &AudioSource::Mute, &AudioSource::SetMute)
      .Property("priority", &AudioSource::Priority, &AudioSource::SetPriority)
      .Property("panStereo", &AudioSource::PanStereo, &AudioSource::SetPanStereo)
      .Property("playOnAwake", &AudioSource::PlayOnAwake, &AudioSource::SetPlayOnAwake)
      .Property("spatialBlend", &AudioSource::SpatialBlend, &AudioSource::SetSpatialBlend)
      .Property("maxDistance", &AudioSource::MaxDistance, &AudioSource::SetMaxDistance)
      .Property("minDistance", &AudioSource::MinDistance, &AudioSource::SetMinDistance)
      .Property("dopplerLevel", &AudioSource::DopplerLevel, &AudioSource::SetDopplerLevel)
      .Property("spread", &AudioSource::Spread, &AudioSource::SetSpread)
      .Property("reverbZoneMix", &AudioSource::ReverbZoneMix, &AudioSource::SetReverbZoneMix)
      .Property("rolloffMode", &AudioSource::RolloffMode, &AudioSource::SetRolloffMode)
      .Property(
          "outputAudioMixerGroup", [](const AudioSource& s) { return GroupHandle(s.OutputAudioMixerGroup()); },
          [](AudioSource& s, GroupHandle group) { s.SetOutputAudioMixerGroup(group.Get()); })
      .Property("time", &AudioSource::Time, &AudioSource::SetTime)
      .Property("isPlaying", &AudioSource::IsPlaying)
      .Property("isPaused", &AudioSource::IsPaused)
      .Method("Play", &AudioSource::Play)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause)
      .Method("Stop", &AudioSource::Stop);
  // volume is static because it belongs to the engine's one output and not to a listener
  // component. It can be set while no listener is enabled: Advance keeps the gain at 0 until one
  // is, then applies the stored volume.
  lua::ClassBuilder<AudioListener>(state, "AudioListener")
      .Inherits<Component>()
      .StaticProperty(
          "volume", [] { return CurrentAudio().ListenerVolume(); },
          [](float volume) { CurrentAudio().SetListenerVolume(volume); });
}

}  // namespace

// The code here asks for the running engine only when a script reads or sets AudioListener.volume,
// not while the classes are being registered.
void RegisterAudioLua(lua::State& state) {
  RegisterMixer(state);
  RegisterSource(state);
}

}  // namespace engine
