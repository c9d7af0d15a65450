/*
 * Plays music, effects and interface sounds by asset path and keeps the player's volumes and
 * mutes. A play call takes its clip from a cache keyed by path, makes sure the playback component
 * exists and is built, then requests an agent in the matching group, passing the component's
 * static global volume and mute. The setters for a group's volume or mute write three places: the
 * engine's settings for the next run, the static values for later requests, and the group itself
 * for what is already playing. On start the component comes first and the stored settings are
 * copied in after it.
 */
#include "audio/sound_manager.h"

#include <cmath>

#include <fmt/format.h>

#include "assets/asset.h"
#include "audio/sound_component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "framework/app_const.h"
#include "resources/resource_mgr_ex.h"

namespace Tarnwell {
namespace {

using SC = SoundComponent;

// Takes a const component yet returns mutable settings, so the const getters and the setters below
// can share it.
engine::Settings& StoredSettings(const engine::Component& component) { return component.GetEngine().GetSettings(); }

}  // namespace

// Snaps the ends of the range: 0.0005 becomes 0, 0.9995 becomes 1, 0.5 stays as it is. NaN fails
// both comparisons and would come back unchanged, which is why callers test with UsableVolume
// first.
float SoundManager::ClampVolume(float volume) {
  if (volume < 0.001f) return 0;
  if (volume > 0.999f) return 1;
  return volume;
}

void SoundManager::OnStart() {
  // A new manager is a new run of the application: the last run's music
  // serial names nothing here.
  s_MusicSerialId.reset();
  Component();
  ApplyStoredSettings();
}

SoundComponent* SoundManager::Component() {
  SoundComponent* component = SoundComponent::Instance();
  // A component set up by the scene is used as it stands. The defaults below apply when there is
  // none, and must be in place before EnsureBuilt, which runs once and would not pick up groups
  // set later.
  if (component == nullptr) {
    component = GetObject().AddComponent<SoundComponent>();
    component->SetSoundGroups(SoundComponent::DefaultGroups());
    auto mixer = std::make_shared<engine::AudioMixer>("Sound");
    for (const Tarnwell::SoundGroup& group : SoundComponent::DefaultGroups()) mixer->AddGroup(group.m_Name);
    component->SetAudioMixer(std::move(mixer));
  }
  // The component's own start resets every global value, so it must have
  // run before the stored settings are applied.
  component->EnsureBuilt();
  return component;
}

void SoundManager::ApplyStoredSettings() {
  SC::GlobalMusicVolume = GetMusicValue();
  // Effects and interface sounds share one stored volume, while their mutes are stored apart.
  SC::GlobalSoundsVolume = SC::GlobalUISoundsVolume = GetSoundValue();
  SC::GlobalMusicMute = GetMusicMuteValue() == 1;
  SC::GlobalSoundsMute = GetSoundMuteValue() == 1;
  // The interface mute the player set stays set after a restart; the sound
  // mute silences interface sounds as well.
  SC::GlobalUISoundsMute = SC::GlobalSoundsMute || GetUISoundMuteValue() == 1;
}

// ---- clips ----

engine::AudioClip* SoundManager::LoadAudioClip(const std::string& path, std::string_view suffix) {
  // The suffix is not part of the key: it matters when the asset is loaded, not on a cache hit.
  // Two maps work together here, path to asset handle and asset pointer to clip, and the clip's
  // handle tests false once the clip is gone.
  if (const auto cached = m_AudioAssets.find(path); cached != m_AudioAssets.end()) {
    const auto clip = m_AudioClips.find(cached->second.get());
    if (clip != m_AudioClips.end() && clip->second) return clip->second.Get();
    // Its clip went away with its bundle: load it afresh.
    ResManager::ReleaseUnlessFailed(cached->second);
    // The clip entry goes first because its key is read through the asset entry that the next line
    // erases.
    m_AudioClips.erase(cached->second.get());
    m_AudioAssets.erase(cached);
  }
  ResManager::ResourceMgrEx* resources = ResManager::ResourceMgrEx::Instance();
  AssetHandle asset = resources ? resources->LoadAudio(path, std::string(suffix)) : nullptr;
  engine::AudioClip* clip = asset ? asset->Get<engine::AudioClip>() : nullptr;
  if (clip == nullptr) {
    ResManager::ReleaseUnlessFailed(asset);
    engine::Log::Warning(fmt::format("Not found Audip Clip 【{}】", path));
    return nullptr;
  }
  // Both maps are filled after a successful load and not before, so a path that failed is tried
  // again on the next call.
  m_AudioAssets[path] = asset;
  m_AudioClips[asset.get()] = clip;
  return clip;
}

void SoundManager::UnLoadAudioClip(const std::string& path) {
  const auto found = m_AudioAssets.find(path);
  if (found == m_AudioAssets.end()) return;
  // Same order as in LoadAudioClip: the asset pointer is the key of the clip entry, so it is used
  // before its own entry is erased.
  m_AudioClips.erase(found->second.get());
  ResManager::ReleaseUnlessFailed(found->second);
  m_AudioAssets.erase(found);
}

void SoundManager::UnLoadAllAudioClip() {
  for (const auto& [path, asset] : m_AudioAssets) ResManager::ReleaseUnlessFailed(asset);
  m_AudioAssets.clear();
  m_AudioClips.clear();
}

// ---- music ----

void SoundManager::PlayMusic(const std::string& path) {
  // Loading comes before the stop, so a missing clip leaves the current music playing.
  engine::AudioClip* clip = LoadAudioClip(path, MusicSuffix);
  if (clip == nullptr) return;
  Component();
  // Must precede the new request: a group-wide stop issued afterwards would also fade out the
  // track just started.
  SC::StopGroupAll(MusicGroup, FadeVolumeDuration);
  const int serial = SC::PlaySound(MusicGroup, clip,
                                   {.priority = MusicPriority,
                                    .volume = SC::GlobalMusicVolume,
                                    .loop = true,
                                    .mute = SC::GlobalMusicMute,
                                    .fadeInSeconds = FadeVolumeDuration});
  // A refused request returns -1, which is kept as no serial, so a later StopMusic does nothing.
  s_MusicSerialId = serial > 0 ? std::optional<int>(serial) : std::nullopt;
}

void SoundManager::NextMusic(const std::string& path, float waitSecond) {
  // A path that is already waiting is not scheduled twice. A different path replaces nextPath and
  // adds one more wait to the count.
  if (path == nextPath) return;
  nextPath = path;
  ++pendingNextMusic_;
  StartTask(PlayNextMusicAfter(waitSecond));
}

engine::Task SoundManager::PlayNextMusicAfter(float seconds) {
  // The path is not captured here: PlayNextMusic reads nextPath when the wait is over.
  co_await engine::WaitSeconds(seconds);
  PlayNextMusic();
}

void SoundManager::PlayNextMusic() {
  // PlayMusic gets nextPath itself, so the string may be cleared after this call but not before
  // it.
  PlayMusic(nextPath);
  // Once nothing waits any more the path may be scheduled again, so the
  // same track can come back after other music.
  if (--pendingNextMusic_ <= 0) {
    // A direct call with no wait pending takes the count from 0 to -1; setting it back to 0 keeps
    // the next NextMusic counting from 1.
    pendingNextMusic_ = 0;
    nextPath.clear();
  }
}

void SoundManager::StopMusic() {
  if (!s_MusicSerialId) return;
  // Stops the one track by its serial, unlike StopAllMusic, which stops the whole group.
  SC::StopSound(MusicGroup, *s_MusicSerialId, FadeVolumeDuration);
  s_MusicSerialId.reset();
}

// ---- effects and interface sounds ----

int SoundManager::PlaySound(const std::string& path, bool loop, bool mute, engine::Transform*) {
  // Effects are gated on the effect volume, and the player's sound mute
  // holds for them as for interface sounds.
  if (SC::GlobalSoundsVolume <= 0) return -1;
  // The volume gate above returns before this, so at volume 0 no clip is loaded. A muted effect,
  // in contrast, still starts and gets a serial, so it can be unmuted while it plays.
  engine::AudioClip* clip = LoadAudioClip(path, SoundSuffix);
  if (clip == nullptr) return -1;
  Component();
  return SC::PlaySound(SoundGroup, clip,
                       {.priority = SC::DefaultPriority,
                        .volume = SC::GlobalSoundsVolume,
                        .loop = loop,
                        .mute = mute || SC::GlobalSoundsMute});
}

int SoundManager::PlayUISound(const std::string& path) {
  if (SC::GlobalUISoundsVolume <= 0) return -1;
  engine::AudioClip* clip = LoadAudioClip(path, SoundSuffix);
  if (clip == nullptr) return -1;
  Component();
  return SC::PlaySound(UISoundGroup, clip,
                       {.priority = SC::DefaultPriority,
                        .volume = SC::GlobalUISoundsVolume,
                        .loop = false,
                        .mute = SC::GlobalUISoundsMute});
}

void SoundManager::StopSound(int serialId, float fadeOutSeconds) {
  // Serials are looked up within one group, so an id from PlayUISound finds nothing here and
  // belongs to StopUISound.
  SC::StopSound(SoundGroup, serialId, fadeOutSeconds);
}

void SoundManager::StopUISound(int serialId, float fadeOutSeconds) {
  SC::StopSound(UISoundGroup, serialId, fadeOutSeconds);
}

// ---- groups ----

void SoundManager::StopAll() { SC::StopAll(); }
void SoundManager::PauseAll() { SC::PauseAll(); }
void SoundManager::ResumeAll() { SC::ResumeAll(); }
void SoundManager::StopAllMusic(float fadeOutSeconds) { SC::StopGroupAll(MusicGroup, fadeOutSeconds); }
void SoundManager::StopAllSounds() { SC::StopGroupAll(SoundGroup, 0); }
void SoundManager::StopAllUISounds() { SC::StopGroupAll(UISoundGroup, 0); }
void SoundManager::PauseAllMusic() { SC::PauseGroupAll(MusicGroup, 0); }
void SoundManager::PauseAllSounds() { SC::PauseGroupAll(SoundGroup, 0); }
void SoundManager::PauseAllUISounds() { SC::PauseGroupAll(UISoundGroup, 0); }
void SoundManager::ResumeAllMusic() { SC::ResumeGroupAll(MusicGroup, 0); }
void SoundManager::ResumeAllSounds() { SC::ResumeGroupAll(SoundGroup, 0); }
void SoundManager::ResumeAllUI() { SC::ResumeGroupAll(UISoundGroup, 0); }
// The three Refresh calls change the group alone. Neither the stored flag nor the static value
// moves, so the next play request still uses the old mute.
void SoundManager::RefreshMusicMute(bool mute) { SC::SetSoundMute(MusicGroup, mute); }
void SoundManager::RefreshSoundMute(bool mute) { SC::SetSoundMute(SoundGroup, mute); }
void SoundManager::RefreshUISoundMute(bool mute) { SC::SetSoundMute(UISoundGroup, mute); }

// ---- volumes and mutes ----

namespace {

// NaN has no place in a volume: the call is refused rather than stored.
bool UsableVolume(float volume, const char* operation) {
  // The operation name goes into the warning, so the log tells which setter refused the value.
  if (!std::isnan(volume)) return true;
  engine::Log::Warning(fmt::format("SoundManager.{}: the volume is not a number; nothing changed", operation));
  return false;
}

}  // namespace

void SoundManager::SetMusicVolume(float volume) {
  if (!UsableVolume(volume, "SetMusicVolume")) return;
  // Clamped once up front so that the settings, the static value and the group receive the same
  // number.
  const float clamped = ClampVolume(volume);
  SetMusicValue(clamped);
  SC::GlobalMusicVolume = clamped;
  SC::SetSoundVolume(MusicGroup, clamped);
}

void SoundManager::SetSoundVolume(float volume) {
  if (!UsableVolume(volume, "SetSoundVolume")) return;
  const float clamped = ClampVolume(volume);
  SetSoundValue(clamped);
  SC::GlobalSoundsVolume = SC::GlobalUISoundsVolume = clamped;
  SC::SetSoundVolume(SoundGroup, clamped);
  SC::SetSoundVolume(UISoundGroup, clamped);
}

void SoundManager::SetGlobalVolume(float volume) {
  if (!UsableVolume(volume, "SetGlobalVolume")) return;
  SC::GlobalVolume = ClampVolume(volume);
}

void SoundManager::SetMusicMute(bool mute) {
  SetMusicMuteValue(mute);
  SC::GlobalMusicMute = mute;
  SC::SetSoundMute(MusicGroup, mute);
}

void SoundManager::SetSoundMute(bool mute) {
  SetSoundMuteValue(mute);
  SC::GlobalSoundsMute = mute;
  SC::SetSoundMute(SoundGroup, mute);
}

void SoundManager::SetUISoundMute(bool mute) {
  SetUISoundMuteValue(mute);
  SC::GlobalUISoundsMute = mute;
  SC::SetSoundMute(UISoundGroup, mute);
}

void SoundManager::SetGlobalMute(bool mute) {
  SC::GlobalMute = mute;
  // Each of these also writes its stored flag, so a global mute or unmute overwrites the separate
  // mutes and carries over to the next start. GlobalMute itself is not stored.
  SetMusicMute(mute);
  SetSoundMute(mute);
  SetUISoundMute(mute);
}

void SoundManager::SetSoundPitch(float pitch) { SC::AudioPitch = pitch; }

// ---- stored values ----

float SoundManager::StoredVolume(std::string_view key) const {
  // An out-of-range value is replaced, not clamped: a stored 1.2 yields DefaultVolume rather than
  // 1.
  const float stored = StoredSettings(*this).GetFloat(key, DefaultVolume);
  // A damaged file (or a hand edit) must not blast or silence the game.
  if (std::isnan(stored) || stored < 0 || stored > 1) return DefaultVolume;
  return stored;
}

int SoundManager::StoredFlag(std::string_view key) const {
  const int stored = StoredSettings(*this).GetInt(key, 0);
  // Anything but 0 or 1 counts as not muted, so a stored 2 reads as 0.
  return stored == 0 || stored == 1 ? stored : 0;
}

void SoundManager::SetMusicValue(float value) {
  // Checks and clamps again for callers that come here directly. A value already clamped by
  // SetMusicVolume passes through unchanged.
  if (UsableVolume(value, "SetMusicValue")) StoredSettings(*this).SetFloat(MusicKey, ClampVolume(value));
}
void SoundManager::SetSoundValue(float value) {
  if (UsableVolume(value, "SetSoundValue")) StoredSettings(*this).SetFloat(SoundKey, ClampVolume(value));
}
float SoundManager::GetMusicValue() const { return StoredVolume(MusicKey); }
float SoundManager::GetSoundValue() const { return StoredVolume(SoundKey); }
// Written as exactly 0 or 1, the two values StoredFlag accepts.
void SoundManager::SetMusicMuteValue(bool mute) { StoredSettings(*this).SetInt(MusicMuteKey, mute ? 1 : 0); }
void SoundManager::SetSoundMuteValue(bool mute) { StoredSettings(*this).SetInt(SoundMuteKey, mute ? 1 : 0); }
void SoundManager::SetUISoundMuteValue(bool mute) { StoredSettings(*this).SetInt(UISoundMuteKey, mute ? 1 : 0); }
int SoundManager::GetMusicMuteValue() const { return StoredFlag(MusicMuteKey); }
int SoundManager::GetSoundMuteValue() const { return StoredFlag(SoundMuteKey); }
int SoundManager::GetUISoundMuteValue() const { return StoredFlag(UISoundMuteKey); }

}  // namespace Tarnwell

namespace Tarnwell {

// The framework's Base cannot see this class, so its getter lives here.
SoundManager* Base::GetSoundManager() { return Cached(m_SoundMgr, ManagerName::Sound); }

}  // namespace Tarnwell
