// The sound manager: clips through the resource manager, music cross-fades,
// effects and interface sounds, and the volumes and mute flags it keeps in
// stored settings.

#include "audio/sound_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "assets/asset.h"
#include "sound_fixture.h"

namespace soundtest {
namespace {

using SC = Tarnwell::SoundComponent;
using Tarnwell::SoundAgent;
using Tarnwell::SoundManager;

// `name` needs its extension: Res("Sfx/Hit.ogg") gives "Assets/ResSource/Sfx/Hit.ogg", the key
// under which the asset cache holds the clip.
std::string Res(const std::string& name) { return "Assets/ResSource/" + name; }

// The agent of a group that plays `serial`, or null.
SoundAgent* AgentPlaying(std::string_view group, int serial) {
  // The group must exist already, so tests call Manager() first. A paused agent still counts as
  // playing here, which the group test below relies on.
  for (SoundAgent* agent : SC::GetGroup(group)->Agents()) {
    if (agent->SerialId == serial && agent->IsPlaying()) return agent;
  }
  return nullptr;
}

class SoundManagerTest : public SoundTest {};

struct VolumeCase {
  float given;
  float kept;
};

class VolumeClamping : public SoundManagerTest, public ::testing::WithParamInterface<VolumeCase> {};

// Both sounds are started before the volumes are set, so the last two checks show that the setters
// reach agents already playing and not just later ones.
TEST_P(VolumeClamping, IsStoredAndAppliedClamped) {
  const VolumeCase& c = GetParam();
  SoundManager& m = Manager();
  // Started through the component and not by PlayMusic, whose fade could still be moving the
  // volume when it is compared.
  const int music = SC::PlaySound("Music", m.LoadAudioClip(kDawn, ".mp3"), {.priority = 64, .loop = true});
  const int effect = m.PlaySound(kHit, true);
  m.SetMusicVolume(c.given);
  m.SetSoundVolume(c.given);
  // The fallback of -1 lies outside the volume range, so a missing key cannot pass for a stored 0.
  EXPECT_FLOAT_EQ(E().GetSettings().GetFloat(SoundManager::MusicKey, -1), c.kept);
  EXPECT_FLOAT_EQ(E().GetSettings().GetFloat(SoundManager::SoundKey, -1), c.kept);
  EXPECT_FLOAT_EQ(SC::GlobalMusicVolume, c.kept);
  EXPECT_FLOAT_EQ(SC::GlobalSoundsVolume, c.kept);
  // SetSoundVolume drives the interface sounds as well as the effects; there is no separate call
  // for them here.
  EXPECT_FLOAT_EQ(SC::GlobalUISoundsVolume, c.kept);
  EXPECT_FLOAT_EQ(AgentPlaying("Music", music)->Volume(), c.kept);
  EXPECT_FLOAT_EQ(AgentPlaying("Sound", effect)->Volume(), c.kept);
}

// Near the ends the value snaps: 0.0005 becomes 0 and 0.9995 becomes 1, while 0.001 and 0.999 are
// kept as given. -3 and 7 show the plain clamp.
INSTANTIATE_TEST_SUITE_P(, VolumeClamping,
                         ::testing::Values(VolumeCase{0.0005f, 0}, VolumeCase{0.001f, 0.001f}, VolumeCase{0.5f, 0.5f},
                                           VolumeCase{0.999f, 0.999f}, VolumeCase{0.9995f, 1}, VolumeCase{-3, 0},
                                           VolumeCase{7, 1}));

// The values are written straight into the settings, past the setters, so the getters have to
// judge them. An out-of-range value is not clamped on reading: 1.5 gives the default 0.5, not 1.
TEST_F(SoundManagerTest, DamagedStoredValuesReadAsTheDefaults) {
  SoundManager& m = Manager();
  engine::Settings& stored = E().GetSettings();
  for (float damaged : {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
    stored.SetFloat(SoundManager::MusicKey, damaged);
    EXPECT_FLOAT_EQ(m.GetMusicValue(), 0.5f) << damaged;
  }
  stored.SetString(SoundManager::SoundKey, "loud");
  EXPECT_FLOAT_EQ(m.GetSoundValue(), 0.5f);
  stored.SetInt(SoundManager::MusicMuteKey, 7);
  EXPECT_EQ(m.GetMusicMuteValue(), 0);
  stored.SetInt(SoundManager::MusicMuteKey, 1);
  EXPECT_EQ(m.GetMusicMuteValue(), 1);
  // The loop above left NaN under this key, so a good 0.3 goes in first; otherwise a refused NaN
  // could not be told from a stored one.
  m.SetMusicVolume(0.3f);
  m.SetMusicVolume(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(stored.GetFloat(SoundManager::MusicKey, -1), 0.3f) << "NaN is refused, not stored";
  EXPECT_FLOAT_EQ(SC::GlobalMusicVolume, 0.3f);
}

TEST_F(SoundManagerTest, MuteFlagsHoldForTheNextLaunch) {
  Manager().SetMusicMute(true);
  Manager().SetUISoundMute(true);
  Manager().SetSoundVolume(0.4f);
  Frames(1);  // settings are written at the end of the frame
  Relaunch();
  SoundManager& m = Manager();
  EXPECT_FLOAT_EQ(SC::GlobalSoundsVolume, 0.4f);
  m.PlayMusic(kDawn);
  const int click = m.PlayUISound(kClick);
  // The same clip is played as an interface sound here and as an effect below. One is muted and
  // the other is not, so the flag belongs to the group and not to the clip.
  const int hit = m.PlayUISound(kHit);
  Frames(1);
  EXPECT_TRUE(AgentPlaying("Music", *SoundManager::MusicSerialId())->Mute());
  EXPECT_TRUE(AgentPlaying("UISound", click)->Mute()) << "the interface mute is read back";
  EXPECT_TRUE(AgentPlaying("UISound", hit)->Mute());
  const int effect = m.PlaySound(kHit);
  EXPECT_FALSE(AgentPlaying("Sound", effect)->Mute()) << "effects are not muted by the others' flags";

  m.SetSoundMute(true);
  Frames(1);
  Relaunch();
  SoundManager& next = Manager();
  EXPECT_TRUE(AgentPlaying("Sound", next.PlaySound(kHit))->Mute()) << "the sound mute holds for effects";
  // The interface mute was set before the first relaunch and never again, so it has lasted through
  // two.
  EXPECT_TRUE(AgentPlaying("UISound", next.PlayUISound(kClick))->Mute());
}

TEST_F(SoundManagerTest, PlaySoundAtVolumeZeroMakesNoResourceRequest) {
  SoundManager& m = Manager();
  // 0.0005 snaps to 0, so this is silence and not just a very low volume.
  m.SetSoundVolume(0.0005f);
  EXPECT_EQ(m.PlaySound(kHit), -1);
  EXPECT_EQ(m.PlayUISound(kClick), -1);
  EXPECT_EQ(m.CachedClipCount(), 0u);
  EXPECT_EQ(Strata::Asset::Cache().count(Res(std::string(kHit) + ".ogg")), 0u);
  EXPECT_EQ(Strata::Asset::Cache().count(Res(std::string(kClick) + ".ogg")), 0u);
  // A load that was tried and failed could leave the caches empty too; the absent warning shows
  // that none was tried.
  EXPECT_FALSE(log_.Contains("Not found Audip Clip"));
}

TEST_F(SoundManagerTest, ClipsAreLoadedOnceAndReleasedOnUnload) {
  SoundManager& m = Manager();
  const std::string path = Res(std::string(kHit) + ".ogg");
  engine::AudioClip* clip = m.LoadAudioClip(kHit, ".ogg");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(m.LoadAudioClip(kHit, ".ogg"), clip);
  // The second load was answered from the manager's own cache, so the asset still has a single
  // reference and one unload is enough to release it.
  EXPECT_EQ(Strata::Asset::Cache().at(path)->referenceCount(), 1);
  m.UnLoadAudioClip(kHit);
  EXPECT_EQ(m.CachedClipCount(), 0u);
  // The asset cache may drop the entry or keep it with no references; either counts as released.
  EXPECT_EQ(Strata::Asset::Cache().count(path) ? Strata::Asset::Cache().at(path)->referenceCount() : 0, 0);
  EXPECT_EQ(m.LoadAudioClip("Sfx/Missing", ".ogg"), nullptr);
  EXPECT_TRUE(log_.Has("Not found Audip Clip 【Sfx/Missing】", engine::LogType::Warning));
  EXPECT_EQ(m.PlaySound("Sfx/Missing"), -1);
}

TEST_F(SoundManagerTest, ACrossFadeLowersTheOldMusicWhileTheNewOneRises) {
  SoundManager& m = Manager();
  m.SetMusicVolume(0.8f);
  m.PlayMusic(kDawn);
  const int dawn = *SoundManager::MusicSerialId();
  Seconds(1);
  SoundAgent* old = AgentPlaying("Music", dawn);
  ASSERT_NE(old, nullptr);
  EXPECT_FLOAT_EQ(old->Volume(), 0.8f);
  m.PlayMusic(kDusk);
  const int dusk = *SoundManager::MusicSerialId();
  ASSERT_NE(dusk, dawn);
  SoundAgent* next = AgentPlaying("Music", dusk);
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next, old) << "two agents: a cross-fade, not a cut";
  float previousOld = old->Volume(), previousNew = next->Volume();
  // 40 frames are 0.667 s, just inside the 0.7 s fade; the 4 after the loop bring it to 0.733 s,
  // past its end.
  for (int frame = 0; frame < 40; ++frame) {
    Frames(1);
    ASSERT_LE(old->Volume(), previousOld + 1e-6f) << frame;
    ASSERT_GE(next->Volume(), previousNew - 1e-6f) << frame;
    // An even fade of 0.8 over 42 frames moves about 0.019 a frame, so the tolerance of 0.03 lets
    // the two fades be one frame apart but not two.
    EXPECT_NEAR(old->Volume() + next->Volume(), 0.8f, 0.03f) << "the same fade time both ways";
    previousOld = old->Volume();
    previousNew = next->Volume();
  }
  Frames(4);  // past 0.7 s
  EXPECT_FALSE(old->IsPlaying());
  EXPECT_FLOAT_EQ(next->Volume(), 0.8f);
  EXPECT_TRUE(next->Loop());
  EXPECT_EQ(next->Priority(), SoundManager::MusicPriority);
  m.StopMusic();
  // The music fades out instead of stopping at once, so the wait is longer than the 0.7 s fade.
  Seconds(0.8);
  EXPECT_FALSE(next->IsPlaying());
}

TEST_F(SoundManagerTest, StopMusicWithoutMusicDoesNothing) {
  SoundManager& m = Manager();
  // The effect is a witness: a stop that reached beyond the music would end it.
  const int effect = m.PlaySound(kHit, true);
  m.StopMusic();
  Frames(2);
  EXPECT_NE(AgentPlaying("Sound", effect), nullptr);
  EXPECT_FALSE(SoundManager::MusicSerialId());
}

TEST_F(SoundManagerTest, NextMusicSchedulesAPathOnceAndAgainAfterItPlayed) {
  SoundManager& m = Manager();
  m.NextMusic(kDusk, 0.5f);
  m.NextMusic(kDusk, 0.1f);  // already waiting
  // At 0.3 s a replaced schedule of 0.1 s would already have started the music; the first one, of
  // 0.5 s, is due only within the next wait.
  Seconds(0.3);
  EXPECT_FALSE(SoundManager::MusicSerialId());
  Seconds(0.3);
  ASSERT_TRUE(SoundManager::MusicSerialId());
  const int first = *SoundManager::MusicSerialId();
  m.PlayMusic(kDawn);
  Seconds(1);
  m.NextMusic(kDusk, 0.2f);  // the same track can come back after other music
  Seconds(0.3);
  ASSERT_TRUE(SoundManager::MusicSerialId());
  // Dawn took a serial after `first`, so a value above first + 1 shows that the music playing now
  // was started after Dawn.
  EXPECT_GT(*SoundManager::MusicSerialId(), first + 1);
  // A loaded clip is cached, so loading it again returns the same pointer and identifies the
  // track.
  EXPECT_EQ(AgentPlaying("Music", *SoundManager::MusicSerialId())->Clip(), m.LoadAudioClip(kDusk, ".mp3"));
}

TEST_F(SoundManagerTest, GroupOperationsReachEveryPlayingAgentOfTheGroup) {
  SoundManager& m = Manager();
  m.PlayMusic(kDawn);
  const int a = m.PlaySound(kHit, true);
  const int b = m.PlaySound(kClick, true);
  const int ui = m.PlayUISound(kClick);
  Seconds(1);
  m.PauseAllSounds();
  EXPECT_TRUE(AgentPlaying("Sound", a)->Source()->IsPaused());
  EXPECT_TRUE(AgentPlaying("Sound", b)->Source()->IsPaused());
  EXPECT_FALSE(AgentPlaying("UISound", ui)->Source()->IsPaused());
  m.ResumeAllSounds();
  EXPECT_TRUE(AgentPlaying("Sound", a)->Source()->IsPlaying());
  m.RefreshSoundMute(true);
  EXPECT_TRUE(AgentPlaying("Sound", b)->Mute());
  EXPECT_EQ(E().GetSettings().HasKey(SoundManager::SoundMuteKey), false) << "a refresh stores nothing";
  m.StopAllSounds();
  Frames(1);
  EXPECT_EQ(AgentPlaying("Sound", a), nullptr);
  EXPECT_NE(AgentPlaying("UISound", ui), nullptr);
  m.SetGlobalMute(true);
  EXPECT_TRUE(AgentPlaying("UISound", ui)->Mute());
  // Each flag reads as 0 or 1, so a sum of 3 means that all three were stored as muted.
  EXPECT_EQ(m.GetMusicMuteValue() + m.GetSoundMuteValue() + m.GetUISoundMuteValue(), 3);
  m.StopAll();
  Frames(1);
  EXPECT_EQ(AgentPlaying("UISound", ui), nullptr);
}

}  // namespace
}  // namespace soundtest
