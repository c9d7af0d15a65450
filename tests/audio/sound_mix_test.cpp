// What the listener hears: a mix rendered by the engine's mixer, written as
// a WAV file and read back, measured by the level of each track's pitch in
// short windows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio.h"
#include "sound_fixture.h"
#include "support/sound_signal.h"

namespace soundtest {
namespace {

using SC = Tarnwell::SoundComponent;
using Tarnwell::SoundManager;
using testsupport::DecodedSound;

class SoundMixTest : public SoundTest {
 protected:
  // The recording written as a WAV file and read back, as a person would
  // listen to it.
  DecodedSound ThroughWav(const std::vector<float>& mix) {
    const auto file = root_.Path() / "mix.wav";
    EXPECT_EQ(engine::WriteWav(file, mix, engine::AudioOutput::kChannels, engine::AudioOutput::kFrequency), "");
    return testsupport::ReadSound(file);
  }
  static double Level(const DecodedSound& sound, double frequency, double from, double length = 0.05) {
    return testsupport::ToneLevel(sound.samples, sound.channels, sound.rate, frequency, from, length);
  }
};

TEST_F(SoundMixTest, TheCrossFadeIsHeardAsTheFirstMusicFallingAndTheSecondRising) {
  SoundManager& m = Manager();
  m.SetMusicVolume(1);
  const DecodedSound mix = ThroughWav(Record([&] {
    m.PlayMusic(kDawn);
    Seconds(1.5);
    m.PlayMusic(kDusk);
    Seconds(1.5);
  }));
  ASSERT_EQ(mix.rate, engine::AudioOutput::kFrequency);
  const double fadeStart = 1.5;
  const double fade = SoundManager::FadeVolumeDuration;
  const double full = Level(mix, kDawnHz, 1.0, 0.2);
  ASSERT_GT(full, 0.1) << "the first music is heard";
  EXPECT_LT(Level(mix, kDuskHz, 1.0, 0.2), full / 50) << "the second is not yet";
  // Through the fade: the first falls and the second rises, window by window.
  std::vector<double> dawn, dusk;
  for (double t = fadeStart + 0.05; t < fadeStart + fade - 0.05; t += 0.1) {
    dawn.push_back(Level(mix, kDawnHz, t));
    dusk.push_back(Level(mix, kDuskHz, t));
  }
  for (std::size_t i = 1; i < dawn.size(); ++i) {
    EXPECT_LT(dawn[i], dawn[i - 1]) << "window " << i;
    EXPECT_GT(dusk[i], dusk[i - 1]) << "window " << i;
  }
  // Halfway, both are about half as loud as at full volume.
  const double middle = fadeStart + fade / 2 - 0.025;
  EXPECT_NEAR(Level(mix, kDawnHz, middle) / full, 0.5, 0.1);
  EXPECT_NEAR(Level(mix, kDuskHz, middle) / Level(mix, kDuskHz, 2.6, 0.2), 0.5, 0.1);
  // After the fade time only the second is heard.
  EXPECT_LT(Level(mix, kDawnHz, fadeStart + fade + 0.05, 0.2), full / 50);
  EXPECT_GT(Level(mix, kDuskHz, fadeStart + fade + 0.05, 0.2), 0.1);
}

TEST_F(SoundMixTest, AMutedGroupIsSilentWhileTheOthersAreHeard) {
  SoundManager& m = Manager();
  m.SetMusicVolume(0.6f);
  m.SetSoundVolume(0.6f);
  m.SetSoundMute(true);
  const DecodedSound mix = ThroughWav(Record([&] {
    m.PlayMusic(kDawn);
    m.PlaySound(kHit, true);
    Seconds(1);
    // The mixer group muted as well: the interface sound routed through it
    // falls silent at once.
    SC::Instance()->AudioMixer()->FindMatchingGroups("UISound").front()->SetMute(true);
    m.PlayUISound(kClick);
    Seconds(0.5);
  }));
  EXPECT_GT(Level(mix, kDawnHz, 0.8, 0.2), 0.05);
  EXPECT_LT(Level(mix, kHitHz, 0.1, 1.3), 1e-4);
  EXPECT_LT(Level(mix, kClickHz, 1.0, 0.5), 1e-4);
  EXPECT_GT(Level(mix, kDawnHz, 1.1, 0.3), 0.05) << "music goes on";
}

}  // namespace
}  // namespace soundtest
