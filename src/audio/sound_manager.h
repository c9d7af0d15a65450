#pragma once

// The scripts' interface to sound ("SoundManager" in the manager registry):
// background music with cross-fades, effects and interface sounds by asset
// path, a cache of the loaded clips by path, and the player's volumes and
// mute flags in stored settings. Playback itself goes through the sound
// component's groups "Music", "Sound" and "UISound" (sound_component.h).
//
// Stored settings: "Code/Tarnwell_Music" and "Code/Tarnwell_Sound" (floats,
// default 0.5), "Code/Tarnwell_MusicMute", "Code/Tarnwell_SoundMute" and
// "Code/Tarnwell_UISoundMute" (ints, 1 muted, default 0). Volumes are
// clamped before they are stored; a stored value out of its range reads as
// the default.
//
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/asset_types.h"
#include "engine/task.h"
#include "engine/tracked.h"
#include "framework/base.h"

namespace engine {
class Transform;
}
namespace Strata {
class Asset;
}

namespace Tarnwell {

class SoundComponent;

class SoundManager final : public Manager {
 public:
  static constexpr float FadeVolumeDuration = 0.7f;
  static constexpr int MusicPriority = 64;
  static constexpr std::string_view MusicGroup = "Music";
  static constexpr std::string_view SoundGroup = "Sound";
  static constexpr std::string_view UISoundGroup = "UISound";
  static constexpr std::string_view MusicSuffix = ".mp3";
  static constexpr std::string_view SoundSuffix = ".ogg";

  static constexpr std::string_view MusicKey = "Code/Tarnwell_Music";
  static constexpr std::string_view SoundKey = "Code/Tarnwell_Sound";
  static constexpr std::string_view MusicMuteKey = "Code/Tarnwell_MusicMute";
  static constexpr std::string_view SoundMuteKey = "Code/Tarnwell_SoundMute";
  static constexpr std::string_view UISoundMuteKey = "Code/Tarnwell_UISoundMute";
  static constexpr float DefaultVolume = 0.5f;

  // A value below 0.001 becomes 0, above 0.999 becomes 1.
  static float ClampVolume(float volume);

  // ---- clips ----
  // The cached clip of the path, else loaded through the resource manager
  // (one reference kept until unloaded); null with a warning line.
  engine::AudioClip* LoadAudioClip(const std::string& path, std::string_view suffix);
  void UnLoadAudioClip(const std::string& path);
  void UnLoadAllAudioClip();
  std::size_t CachedClipCount() const { return m_AudioAssets.size(); }

  // ---- music ----
  // Cross-fades to the looping track over FadeVolumeDuration.
  void PlayMusic(const std::string& path);
  // PlayMusic(path) after waitSecond seconds of game time; a path already
  // waiting is not scheduled again.
  void NextMusic(const std::string& path, float waitSecond);
  void StopMusic();
  static std::optional<int> MusicSerialId() { return s_MusicSerialId; }

  // ---- effects and interface sounds ----
  // Serial id, or -1 (volume 0, no clip, no agent).
  int PlaySound(const std::string& path, bool loop = false, bool mute = false, engine::Transform* source = nullptr);
  int PlayUISound(const std::string& path);
  void StopSound(int serialId, float fadeOutSeconds);
  void StopUISound(int serialId, float fadeOutSeconds);

  // ---- groups ----
  void StopAll();
  void PauseAll();
  void ResumeAll();
  void StopAllMusic(float fadeOutSeconds = 0);
  void StopAllSounds();
  void StopAllUISounds();
  void PauseAllMusic();
  void PauseAllSounds();
  void PauseAllUISounds();
  void ResumeAllMusic();
  void ResumeAllSounds();
  void ResumeAllUI();
  void RefreshMusicMute(bool mute);
  void RefreshSoundMute(bool mute);
  void RefreshUISoundMute(bool mute);

  // ---- volumes and mutes ----
  void SetMusicVolume(float volume);
  void SetSoundVolume(float volume);
  // Recorded on the sound component; playback does not read it.
  void SetGlobalVolume(float volume);
  void SetMusicMute(bool mute);
  void SetSoundMute(bool mute);
  void SetUISoundMute(bool mute);
  void SetGlobalMute(bool mute);
  // Recorded on the sound component; playback does not read it.
  void SetSoundPitch(float pitch);

  // ---- stored values only ----
  void SetMusicValue(float value);
  void SetSoundValue(float value);
  float GetMusicValue() const;
  float GetSoundValue() const;
  void SetMusicMuteValue(bool mute);
  void SetSoundMuteValue(bool mute);
  void SetUISoundMuteValue(bool mute);
  int GetMusicMuteValue() const;
  int GetSoundMuteValue() const;
  int GetUISoundMuteValue() const;

 protected:
  void OnStart() override;

 private:
  using AssetHandle = std::shared_ptr<Strata::Asset>;
  // The scene's sound component, or one made on this object with the
  // default groups; built before use.
  SoundComponent* Component();
  void ApplyStoredSettings();
  float StoredVolume(std::string_view key) const;
  int StoredFlag(std::string_view key) const;
  void PlayNextMusic();
  engine::Task PlayNextMusicAfter(float seconds);

  static inline std::optional<int> s_MusicSerialId;
  std::string nextPath;
  int pendingNextMusic_ = 0;  // scheduled PlayNextMusic calls still waiting
  std::map<std::string, AssetHandle, std::less<>> m_AudioAssets;
  std::map<const Strata::Asset*, engine::Handle<engine::AudioClip>> m_AudioClips;
};

}  // namespace Tarnwell
