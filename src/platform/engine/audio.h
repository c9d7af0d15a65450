#pragma once

// Sound: audio sources that play clips, the listener that hears them, and a
// mixer whose groups scale and mute what is routed to them. Behind them a
// real mixer renders the listener's output into memory, paced by the engine
// clock: at the end of every frame it mixes exactly the frame's unscaled
// seconds, so a run on the virtual clock gives the same samples every time,
// and a paused game (time scale 0) still sounds. What was rendered can be
// recorded (AudioOutput::StartRecording) and written as a WAV file.
//
// Sources are two-dimensional: a mono clip is panned by PanStereo, a stereo
// clip plays its channels as they are. The distance and spatial properties
// are kept for the code that sets them; the stand-in's mixer does not apply
// them. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset_types.h"
#include "engine/component.h"
#include "engine/tracked.h"

namespace engine {

class AudioOutput;
class AudioMixer;

// A group of a mixer, addressed by its path from the root ("Master/Music").
// Its volume and mute apply to every source routed to it and to its
// sub-groups.
class AudioMixerGroup final : public Tracked {
 public:
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  AudioMixerGroup* Parent() const { return parent_; }
  AudioMixer& Mixer() const { return *mixer_; }

  float Volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to 0 ... 1
  bool Mute() const { return mute_; }
  void SetMute(bool mute) { mute_ = mute; }
  // The product of the volumes up to the root; 0 when any of them is muted.
  float EffectiveGain() const;

 private:
  friend class AudioMixer;
  AudioMixerGroup(AudioMixer& mixer, AudioMixerGroup* parent, std::string name, std::string path)
      : mixer_(&mixer), parent_(parent), name_(std::move(name)), path_(std::move(path)) {}
  AudioMixer* mixer_;
  AudioMixerGroup* parent_;
  std::string name_;
  std::string path_;
  float volume_ = 1;
  bool mute_ = false;
};

// A tree of groups under the root group "Master".
class AudioMixer final : public Tracked {
 public:
  explicit AudioMixer(std::string name = "Mixer");
  const std::string& Name() const { return name_; }
  AudioMixerGroup& Master() { return *groups_.front(); }

  // The group at a slash path below "Master" ("Music", "Music/Voices"; a
  // leading "Master/" is allowed), made with any missing parents. An empty
  // path, or one with an empty part, gives null.
  AudioMixerGroup* AddGroup(std::string_view path);
  // Groups whose path is `subPath` or ends with "/" + `subPath`, in creation
  // order ("Master" finds the root, "Music" finds "Master/Music").
  std::vector<AudioMixerGroup*> FindMatchingGroups(std::string_view subPath) const;
  const std::vector<std::unique_ptr<AudioMixerGroup>>& Groups() const { return groups_; }

 private:
  std::string name_;
  std::vector<std::unique_ptr<AudioMixerGroup>> groups_;  // the root first
};

enum class AudioRolloffMode { Logarithmic, Linear, Custom };

// Plays one clip at a time through a voice of the engine's mixer.
class AudioSource final : public Component {
 public:
  AudioSource() = default;
  ~AudioSource() override;

  AudioClip* Clip() const { return clip_.Get(); }
  // Stops the source when the clip changes, as a player does.
  void SetClip(AudioClip* clip);

  float Volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to 0 ... 1
  float Pitch() const { return pitch_; }
  void SetPitch(float pitch);  // clamped to 0.01 ... 3 (the mixer cannot play backwards)
  bool Loop() const { return loop_; }
  void SetLoop(bool loop);
  bool Mute() const { return mute_; }
  void SetMute(bool mute);
  // 0 is the most important, 256 the least; clamped to that range.
  int Priority() const { return priority_; }
  void SetPriority(int priority);
  float PanStereo() const { return panStereo_; }
  void SetPanStereo(float pan);  // clamped to -1 ... 1
  bool PlayOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool play) { playOnAwake_ = play; }
  AudioMixerGroup* OutputAudioMixerGroup() const { return group_.Get(); }
  void SetOutputAudioMixerGroup(AudioMixerGroup* group) { group_ = group; }

  // Kept for the code that sets them; not applied by the stand-in's mixer.
  float SpatialBlend() const { return spatialBlend_; }
  void SetSpatialBlend(float blend);  // 0 ... 1
  float MaxDistance() const { return maxDistance_; }
  void SetMaxDistance(float distance);  // at least 0.01
  float MinDistance() const { return minDistance_; }
  void SetMinDistance(float distance);  // at least 0
  float DopplerLevel() const { return dopplerLevel_; }
  void SetDopplerLevel(float level);  // 0 ... 5
  float Spread() const { return spread_; }
  void SetSpread(float spread);  // 0 ... 360
  float ReverbZoneMix() const { return reverbZoneMix_; }
  void SetReverbZoneMix(float mix);  // 0 ... 1.1
  AudioRolloffMode RolloffMode() const { return rolloffMode_; }
  void SetRolloffMode(AudioRolloffMode mode) { rolloffMode_ = mode; }

  // Starts the clip from Time() (a paused source restarts from there too);
  // nothing without a clip or while the object is inactive.
  void Play();
  void Pause();
  void UnPause();
  // Stops and rewinds to 0.
  void Stop();
  // Playing and not paused. Becomes false when a clip that does not loop
  // ends; the mixer decides that as it renders, at the end of each frame.
  bool IsPlaying() const;
  bool IsPaused() const;
  // The play head in seconds; set it to seek (clamped to the clip).
  float Time() const;
  void SetTime(float seconds);

  // The gain the mixer applies: volume, mute and the mixer groups.
  float EffectiveGain() const;

 protected:
  void OnAwake() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnApplicationQuit() override;
  void ApplyFields(const nlohmann::json& fields) override;

 private:
  friend class AudioOutput;
  // Pushes the settings to the voice; stops the voice when its clip was
  // destroyed meanwhile. Called by the mixer before it renders.
  void Sync();
  void ApplyToVoice();
  // Reads the voice's play state after a render.
  void ReadState();
  bool EnsureVoice();
  void ReleaseVoice();
  AudioOutput* Output() const;

  Handle<AudioClip> clip_;
  std::uint64_t voiceClip_ = 0;  // instance id of the clip on the voice, 0 for none
  Handle<AudioMixerGroup> group_;
  unsigned voice_ = 0;  // the mixer's voice, 0 before the first play
  AudioOutput* output_ = nullptr;
  float volume_ = 1;
  float pitch_ = 1;
  bool loop_ = false;
  bool mute_ = false;
  int priority_ = 128;
  float panStereo_ = 0;
  bool playOnAwake_ = false;
  float spatialBlend_ = 0;
  float maxDistance_ = 500;
  float minDistance_ = 1;
  float dopplerLevel_ = 1;
  float spread_ = 0;
  float reverbZoneMix_ = 1;
  AudioRolloffMode rolloffMode_ = AudioRolloffMode::Logarithmic;
  float pendingTime_ = 0;  // the play head while the voice is not started
  // The voice's play state as of the last render or call, and what was last
  // pushed to it: a voice whose settings are set again re-mixes its
  // parameters, so only changes are pushed.
  int state_ = 0;
  float sentGain_ = -1;
  float sentPitch_ = -1;
  float sentPan_ = -2;
  int sentLoop_ = -1;
};

// The ears of the scene: the mixer renders what sources play only while an
// enabled listener exists; without one it renders silence.
class AudioListener final : public Component {
 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// The engine's mixer (Engine::GetAudio): an OpenAL Soft loopback device that
// renders into memory. Created on first use; when the device cannot be made
// the sources stay silent and Problem() says why.
class AudioOutput {
 public:
  static constexpr int kFrequency = 48000;
  static constexpr int kChannels = 2;

  AudioOutput();
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  bool Ready() const { return context_ != nullptr; }
  const std::string& Problem() const { return problem_; }

  // Mixes `seconds` more of output (the engine calls this at the end of
  // every frame with the frame's unscaled time).
  void Advance(double seconds);
  // Sample frames rendered since the mixer was made.
  std::int64_t RenderedFrames() const { return rendered_; }

  // Keeps everything rendered from now on (interleaved stereo floats,
  // -1 ... 1) until StopRecording hands it over.
  void StartRecording();
  std::vector<float> StopRecording();
  bool Recording() const { return recording_; }

  // The number of enabled listeners.
  int ListenerCount() const { return listeners_; }
  // The listener's master volume, 0 ... 1.
  float ListenerVolume() const { return listenerVolume_; }
  void SetListenerVolume(float volume);

 private:
  friend class AudioSource;
  friend class AudioListener;
  struct ClipBuffer {
    Handle<AudioClip> clip;
    unsigned buffer;
  };
  void Use() const;  // makes the context current
  unsigned CreateVoice();
  void DestroyVoice(unsigned voice);
  // The mixer's buffer of a clip, made on first use; 0 when it cannot.
  unsigned BufferFor(AudioClip& clip);
  void ReleaseDeadBuffers();
  void Render(std::int64_t frames);
  void AddSource(AudioSource& source);
  void RemoveSource(AudioSource& source);
  void ListenerEnabled(bool enabled);

  void* device_ = nullptr;   // ALCdevice
  void* context_ = nullptr;  // ALCcontext
  std::string problem_;
  std::vector<AudioSource*> sources_;  // with a voice
  std::vector<ClipBuffer> buffers_;
  std::vector<float> scratch_;
  std::vector<float> recorded_;
  double renderedSeconds_ = 0;
  std::int64_t rendered_ = 0;
  bool recording_ = false;
  int listeners_ = 0;
  float listenerVolume_ = 1;
  float sentListenerGain_ = -1;  // what the mixer's listener was last given
};

// Writes interleaved float samples as a 16-bit PCM WAV file, through a
// temporary file and a rename. Returns an empty string, or what failed.
std::string WriteWav(const std::filesystem::path& file, const std::vector<float>& samples, int channels, int frequency);

}  // namespace engine
