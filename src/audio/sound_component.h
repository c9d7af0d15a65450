#pragma once

// Sound plays through a fixed set of playback agents in named groups.
// `SoundComponent` sits on an object of the start-up scene; when it starts
// it builds, under "Sound Instances", one group object per configured group
// and inside each a fixed number of agents, each owning one engine audio
// source. A play request names a group; the group picks an agent for it (a
// free one, or one playing something less important) and the request gets a
// serial id by which it can later be stopped, paused or resumed. Fades are
// per-agent staged tasks stepped once per frame, at the end of the frame, on
// unscaled time, so a paused game (time scale 0) still finishes them.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/task.h"
#include "engine/tracked.h"

namespace engine {
class Transform;
}

namespace Tarnwell {

// One group to build, as configured with the scene.
struct SoundGroup {
  std::string m_Name;
  bool m_AvoidBeingReplacedBySamePriority = false;
  bool m_Mute = false;  // recorded on the group; playback takes mutes per request
  float m_Volume = 1;   // recorded on the group; playback takes volumes per request
  int m_AgentHelperCount = 1;
};

// One playing sound's slot: an audio source and its fades.
class SoundAgent final : public engine::Component {
 public:
  int SerialId = 0;

  // Starts the source; with a fade-in above 0 from silence up to its volume.
  void Play(float fadeInSeconds = 0);
  // With a fade-out above 0 (and the object active) the volume falls to 0
  // first; the agent is then idle at once.
  void Stop(float fadeOutSeconds = 0);
  void Pause(float fadeOutSeconds = 0);
  // Only a paused (or pausing) agent resumes, to the volume it had before
  // the pause; a playing agent is left as it is.
  void Resume(float fadeInSeconds = 0);
  // Back to idle: no clip, every property at its default.
  void Reset();
  // False without a clip.
  bool SetSoundAsset(engine::AudioClip* clip);
  void SetWorldPosition(float x, float y, float z);
  void RefreshMute(bool mute) { SetMute(mute); }
  void RefreshVolume(float volume) { SetVolume(volume); }

  // Holds a started clip that was not stopped and has not ended; a paused
  // agent counts, so that it keeps its clip and can be resumed.
  bool IsPlaying() const;
  bool IsFading() const { return fade_.Running(); }
  float Length() const;
  float Time() const;
  void SetTime(float seconds);
  bool Mute() const;
  void SetMute(bool mute);
  bool Loop() const;
  void SetLoop(bool loop);
  // Higher is more important: stored on the source as 128 - priority.
  int Priority() const;
  void SetPriority(int priority);
  float Volume() const;
  void SetVolume(float volume);
  float Pitch() const;
  void SetPitch(float pitch);
  float PanStereo() const;
  void SetPanStereo(float pan);
  float StereoPan() const { return PanStereo(); }
  void SetStereoPan(float pan) { SetPanStereo(pan); }
  float SpatialBlend() const;
  void SetSpatialBlend(float blend);
  float MaxDistance() const;
  void SetMaxDistance(float distance);
  float Max3DDistance() const { return MaxDistance(); }
  void SetMax3DDistance(float distance) { SetMaxDistance(distance); }
  float Min3DDistance() const;
  void SetMin3DDistance(float distance);
  float DopplerLevel() const;
  void SetDopplerLevel(float level);
  engine::AudioRolloffMode RolloffMode() const;
  void SetRolloffMode(engine::AudioRolloffMode mode);
  float ReverbZoneMix() const;
  void SetReverbZoneMix(float mix);
  float Spread() const;
  void SetSpread(float spread);
  engine::AudioClip* Clip() const;
  void SetClip(engine::AudioClip* clip);
  engine::AudioMixerGroup* AudioMixerGroup() const;
  void SetAudioMixerGroup(engine::AudioMixerGroup* group);

  engine::AudioSource* Source() const { return m_AudioSource.Get(); }
  float VolumeWhenPause() const { return m_VolumeWhenPause; }

 protected:
  void OnAwake() override;
  void OnUpdate() override;
  void OnApplicationPause(bool paused) override { m_ApplicationPauseFlag = paused; }

 private:
  enum class AfterFade { Nothing, Stop, Pause };
  engine::Task Fade(float target, float duration, AfterFade after);
  void StartFade(float target, float duration, AfterFade after);
  void StopFade();

  engine::Handle<engine::AudioSource> m_AudioSource;
  engine::TaskHandle fade_;
  // The volume a running fade-in heads for, so a pause in the middle of it
  // remembers the full volume, not the partial one.
  std::optional<float> fadeTarget_;
  bool pausing_ = false;  // a fade that ends in a pause is running
  bool finishingFade_ = false;
  float m_VolumeWhenPause = 0;
  bool m_ApplicationPauseFlag = false;
};

// One built group: its agents in creation order.
class SoundGroupHelper final : public engine::Component {
 public:
  // Takes the object's name; false (with an error line) when it is empty.
  bool Init(float volume, int agentCount, bool avoidBeingReplacedBySamePriority, bool mute);
  void AddSoundAgentHelper(SoundAgent& agent);

  // Picks an agent and starts the clip on it; false when none is free or
  // replaceable, or without a clip.
  bool PlaySound(int serialId, engine::AudioClip* clip, int priority, float volume, bool mute, bool loop,
                 float fadeInSeconds);
  // The agent that holds this serial; false when none does.
  bool StopSound(int serialId, float fadeOutSeconds);
  bool PauseSound(int serialId, float fadeOutSeconds);
  bool ResumeSound(int serialId, float fadeInSeconds);
  // Every playing agent.
  void StopAllLoadedSounds(float fadeOutSeconds);
  void PauseAllLoadedSounds(float fadeOutSeconds);
  void ResumeAllLoadedSounds(float fadeInSeconds);
  void RefreshAllVolume(float volume);
  void RefreshAllMute(bool mute);

  const std::string& Name() const { return m_Name; }
  bool AvoidBeingReplacedBySamePriority() const { return m_AvoidBeingReplacedBySamePriority; }
  engine::AudioMixerGroup* AudioMixerGroup() const { return m_AudioMixerGroup.Get(); }
  void SetAudioMixerGroup(engine::AudioMixerGroup* group) { m_AudioMixerGroup = group; }
  std::vector<SoundAgent*> Agents() const;

 private:
  SoundAgent* AgentOf(int serialId) const;
  SoundAgent* ChooseAgent(int priority) const;

  engine::Handle<engine::AudioMixerGroup> m_AudioMixerGroup;
  std::string m_Name;
  bool m_AvoidBeingReplacedBySamePriority = false;
  bool m_Mute = false;
  float m_Volume = 1;
  int m_AgentHelperCount = 1;
  std::vector<engine::Handle<SoundAgent>> m_SoundAgents;
};

// A play request's options beyond group and clip.
struct SoundPlayOptions {
  int priority = 0;
  float volume = 1;
  bool loop = false;
  bool mute = false;
  float fadeInSeconds = 0;  // 0 or less: no fade
};

class SoundComponent final : public engine::Component {
 public:
  static constexpr int DefaultPriority = 0;
  // The groups a component builds when the scene configured none.
  static std::vector<SoundGroup> DefaultGroups();

  // The component of the current engine, or null.
  static SoundComponent* Instance();

  // Serial id, or -1 when the group is unknown, no agent could take the
  // request or there is no clip.
  static int PlaySound(std::string_view group, engine::AudioClip* clip, const SoundPlayOptions& options = {});
  static void StopSound(std::string_view group, int serialId, float fadeOutSeconds = 0);
  static void PauseSound(std::string_view group, int serialId, float fadeOutSeconds = 0);
  static void ResumeSound(std::string_view group, int serialId, float fadeInSeconds = 0);
  static void StopGroupAll(std::string_view group, float fadeOutSeconds = 0);
  static void PauseGroupAll(std::string_view group, float fadeOutSeconds = 0);
  static void ResumeGroupAll(std::string_view group, float fadeInSeconds = 0);
  // Every group, no fade.
  static void StopAll();
  static void PauseAll();
  static void ResumeAll();
  static void SetSoundVolume(std::string_view group, float volume);
  static void SetSoundMute(std::string_view group, bool mute);
  // The built group, or null (with an error line naming it).
  static SoundGroupHelper* GetGroup(std::string_view group);
  static std::vector<std::string> GroupNames();

  // Recorded values the sound manager reads and writes.
  static inline float AudioPitch = 1;
  static inline float GlobalVolume = 1;
  static inline bool GlobalMute = false;
  static inline float GlobalMusicVolume = 1;
  static inline float GlobalSoundsVolume = 1;
  static inline float GlobalUISoundsVolume = 1;
  static inline bool GlobalMusicMute = false;
  static inline bool GlobalSoundsMute = false;
  static inline bool GlobalUISoundsMute = false;
  static int LastSerial() { return m_Serial; }

  bool AddSoundGroup(const std::string& name, bool avoidBeingReplacedBySamePriority, bool mute, float volume,
                     int agentCount);
  bool AddSoundAgentHelper(const std::string& groupName, SoundGroupHelper& group, int index);
  engine::AudioMixer* AudioMixer() const { return m_AudioMixer.get(); }
  void SetAudioMixer(std::shared_ptr<engine::AudioMixer> mixer) { m_AudioMixer = std::move(mixer); }
  int SoundGroupCount() const { return static_cast<int>(m_SoundGroups.size()); }
  void SetSoundGroups(std::vector<SoundGroup> groups) { m_SoundGroups = std::move(groups); }
  engine::AudioListener* Listener() const { return m_AudioListener.Get(); }

  // Builds the groups now if the start has not yet done so (the sound
  // manager relies on them when it starts). Runs once.
  void EnsureBuilt();

  // Scene fields: "groups": [{"name", "avoidBeingReplacedBySamePriority",
  // "mute", "volume", "agentHelperCount"}], and "mixerGroups": ["Music", ...]
  // to route the groups through a mixer with these groups under "Master".
  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnAwake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnStart() override { EnsureBuilt(); }

 private:
  void OnSceneLoaded();

  static inline int m_Serial = 0;
  engine::Handle<engine::AudioListener> m_AudioListener;
  engine::Handle<engine::Object> m_InstanceRoot;
  std::shared_ptr<engine::AudioMixer> m_AudioMixer;
  std::vector<SoundGroup> m_SoundGroups;
  std::uint64_t sceneLoaded_ = 0;  // the engine's scene-loaded listener
  bool built_ = false;
};

}  // namespace Tarnwell
