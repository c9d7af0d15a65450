// The engine's sound: clips decoded from WAV, Ogg and MP3, sources mixed by
// OpenAL Soft on its loopback device at the engine clock's pace, the
// listener, the mixer groups, and a WAV file of what was heard.

#include "engine/audio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/asset_decoding.h"
#include "engine/engine_lua.h"
#include "lua/binding.h"
#include "engine/engine.h"
#include "engine_fixture.h"
#include "support/sound_signal.h"

namespace {

using engine::AudioClip;
using engine::AudioOutput;
using engine::AudioSource;
using testsupport::ToneLevel;

// Taken from the output itself, so the measurements below keep to the format in which the mix is
// delivered.
constexpr int kRate = AudioOutput::kFrequency;
constexpr int kChannels = AudioOutput::kChannels;

// The caller owns the clip and has to keep it while it should be heard, because sources refer to
// it by plain pointer.
std::unique_ptr<AudioClip> Tone(double seconds, double frequency, double amplitude = 0.5, int channels = 1) {
  auto pcm = testsupport::TonePcm(seconds, frequency, 24000, amplitude, channels);
  // The samples of all channels lie in one vector, so its size is divided by the channel count.
  // This is worked out before the vector is moved from.
  const auto frames = static_cast<std::int64_t>(pcm.size() / channels);
  return std::make_unique<AudioClip>("tone", frames, channels, 24000, std::move(pcm));
}

class AudioTest : public enginetest::EngineTest {
 protected:
  // Every test starts with one enabled listener, as nothing is audible without one.
  AudioTest() {
    listenerObject_ = E().CreateObject("Ears");
    listenerObject_->AddComponent<engine::AudioListener>();
  }
  // Each call makes a new object, so two sources can play the same clip independently.
  AudioSource& Source(AudioClip& clip) {
    AudioSource* source = E().CreateObject("Speaker")->AddComponent<AudioSource>();
    source->SetClip(&clip);
    return *source;
  }
  // Runs frames for `seconds` of clock time and returns what was heard.
  std::vector<float> Record(double seconds) {
    E().GetAudio().StartRecording();
    // The clock runs at 60 frames a second, so 0.3 s is 18 frames. Rounding keeps a product just
    // below a whole number from losing a frame.
    StepFrames(static_cast<int>(std::lround(seconds * 60)));
    return E().GetAudio().StopRecording();
  }
  // The start and length are seconds within the recording; tests begin a little after 0 to leave
  // out the onset of the sound.
  double Level(const std::vector<float>& mix, double frequency, double from, double length) {
    return ToneLevel(mix, kChannels, kRate, frequency, from, length);
  }

  engine::Object* listenerObject_ = nullptr;
};

TEST_F(AudioTest, ThePacedMixerRendersExactlyTheClockTime) {
  ASSERT_TRUE(E().GetAudio().Ready()) << E().GetAudio().Problem();
  // One frame goes by before the count is taken, so the difference covers just the 60 frames that
  // follow.
  StepFrames(1);
  const std::int64_t before = E().GetAudio().RenderedFrames();
  StepFrames(60);
  // 60 frames of 1/60 s: one second of sample frames, without drift.
  EXPECT_EQ(E().GetAudio().RenderedFrames() - before, kRate);
}

TEST_F(AudioTest, APlayingSourceIsHeardAtItsPitchAndVolume) {
  auto clip = Tone(2, 440);
  AudioSource& source = Source(*clip);
  source.Play();
  const auto loud = Record(0.5);
  source.SetVolume(0.25f);
  // The second recording goes on where the first ended; together they use one second of the
  // two-second clip, so it cannot run out.
  const auto quiet = Record(0.5);
  const double full = Level(loud, 440, 0.1, 0.3);
  EXPECT_GT(full, 0.2);
  // A tone that was never played serves as the check for noise and distortion.
  EXPECT_LT(Level(loud, 1000, 0.1, 0.3), full / 50) << "only the clip's tone is heard";
  // The ratio of the two recordings is compared, so the test does not depend on the mixer's
  // absolute gain.
  EXPECT_NEAR(Level(quiet, 440, 0.1, 0.3) / full, 0.25, 0.02);
}

TEST_F(AudioTest, AClipThatDoesNotLoopEndsAndOneThatLoopsGoesOn) {
  auto clip = Tone(0.5, 440);
  AudioSource& once = Source(*clip);
  AudioSource& looping = Source(*clip);
  looping.SetLoop(true);
  once.Play();
  looping.Play();
  StepFrames(24);  // 0.4 s
  EXPECT_TRUE(once.IsPlaying());
  EXPECT_GT(once.Time(), 0.3f);
  // At 0.6 s the half-second clip is over. The source that does not loop is back at 0, while the
  // looping one is about 0.1 s into its second round.
  StepFrames(12);  // 0.6 s
  EXPECT_FALSE(once.IsPlaying());
  EXPECT_EQ(once.Time(), 0.0f);
  EXPECT_TRUE(looping.IsPlaying());
  EXPECT_LT(looping.Time(), 0.2f) << "went round to the start";
}

TEST_F(AudioTest, PauseKeepsThePlayHeadAndStopRewinds) {
  auto clip = Tone(2, 440);
  AudioSource& source = Source(*clip);
  source.Play();
  StepFrames(30);
  source.Pause();
  const float at = source.Time();
  const auto paused = Record(0.5);
  EXPECT_TRUE(source.IsPaused());
  EXPECT_FALSE(source.IsPlaying());
  // Half a second was recorded since the pause, so an unchanged time shows that the play head
  // stood still.
  EXPECT_FLOAT_EQ(source.Time(), at);
  EXPECT_LT(testsupport::PeakLevel(paused, kChannels, kRate, 0, 0.5), 1e-4);
  source.UnPause();
  StepFrames(6);
  EXPECT_GT(source.Time(), at);
  // Unlike Pause, Stop gives up the position, and the time reads 0 at once, without a further
  // frame.
  source.Stop();
  EXPECT_FALSE(source.IsPlaying());
  EXPECT_EQ(source.Time(), 0.0f);
}

TEST_F(AudioTest, WithoutAListenerNothingIsHeard) {
  auto clip = Tone(2, 440);
  Source(*clip).Play();
  // The component is disabled rather than removed, and a disabled listener no longer counts as
  // one.
  listenerObject_->GetComponent<engine::AudioListener>()->SetEnabled(false);
  const auto deaf = Record(0.3);
  EXPECT_EQ(E().GetAudio().ListenerCount(), 0);
  EXPECT_LT(testsupport::PeakLevel(deaf, kChannels, kRate, 0, 0.3), 1e-6);
}

TEST_F(AudioTest, MixerGroupsScaleAndMuteWhatIsRoutedThroughThem) {
  engine::AudioMixer mixer;
  engine::AudioMixerGroup* music = mixer.AddGroup("Music");
  engine::AudioMixerGroup* voices = mixer.AddGroup("Master/Music/Voices");
  ASSERT_NE(voices, nullptr);
  // "Music" and "Master/Music" name the same group, since paths start at the master whether or not
  // it is written. The existing group is reused, so Voices becomes its child.
  EXPECT_EQ(voices->Parent(), music);
  EXPECT_EQ(mixer.FindMatchingGroups("Music").front(), music);
  EXPECT_EQ(mixer.FindMatchingGroups("Master").front(), &mixer.Master());
  EXPECT_EQ(mixer.AddGroup("Master"), &mixer.Master());
  EXPECT_EQ(mixer.AddGroup("Music//Voices"), nullptr) << "an empty part names nothing";
  EXPECT_TRUE(mixer.FindMatchingGroups("usic").empty()) << "whole names only";

  // Two different pitches, so the routed and the direct source can be measured separately in one
  // recording.
  auto low = Tone(2, 300);
  auto high = Tone(2, 1200);
  AudioSource& routed = Source(*low);
  AudioSource& direct = Source(*high);
  routed.SetOutputAudioMixerGroup(voices);
  routed.Play();
  direct.Play();
  // The volume is set on the parent of the group the source is routed to, which shows that gains
  // multiply down the tree: 0.5 for Music times 1 for Voices.
  music->SetVolume(0.5f);
  const auto half = Record(0.3);
  // Even the master's mute reaches just what is routed into this mixer; the direct source has no
  // group.
  mixer.Master().SetMute(true);
  const auto muted = Record(0.3);
  const double directLevel = Level(half, 1200, 0.05, 0.2);
  EXPECT_NEAR(Level(half, 300, 0.05, 0.2) / directLevel, 0.5, 0.03) << "a parent's volume counts";
  EXPECT_LT(Level(muted, 300, 0.05, 0.2), 1e-4);
  EXPECT_NEAR(Level(muted, 1200, 0.05, 0.2), directLevel, 0.01) << "what is not routed is not muted";
}

TEST_F(AudioTest, PanningMovesAMonoClipBetweenTheChannels) {
  auto clip = Tone(2, 440);
  AudioSource& source = Source(*clip);
  source.SetPanStereo(-1);
  source.Play();
  const auto left = Record(0.3);
  std::vector<float> leftChannel, rightChannel;
  // The mix interleaves the two channels, left first, so even places are left and odd ones right.
  for (std::size_t i = 0; i + 1 < left.size(); i += 2) {
    leftChannel.push_back(left[i]);
    rightChannel.push_back(left[i + 1]);
  }
  EXPECT_GT(ToneLevel(leftChannel, 1, kRate, 440, 0.05, 0.2), 10 * ToneLevel(rightChannel, 1, kRate, 440, 0.05, 0.2));
}

TEST_F(AudioTest, AClipDestroyedUnderAPlayingSourceFallsSilent) {
  auto clip = Tone(2, 440);
  AudioSource& source = Source(*clip);
  source.Play();
  StepFrames(6);
  // The source is still playing here and has to let go of the clip itself, so Clip() gives null
  // afterwards and not a dangling pointer.
  clip.reset();  // as a bundle unload destroys its clips
  const auto after = Record(0.3);
  EXPECT_EQ(source.Clip(), nullptr);
  EXPECT_FALSE(source.IsPlaying());
  // The first 0.05 s are left out of the measurement, so it covers the time after the source has
  // fallen silent.
  EXPECT_LT(testsupport::PeakLevel(after, kChannels, kRate, 0.05, 0.25), 1e-6);
}

TEST_F(AudioTest, AFrozenGameStillSounds) {
  auto clip = Tone(2, 440);
  AudioSource& source = Source(*clip);
  source.Play();
  E().GetTime().SetTimeScale(0);
  const auto mix = Record(0.3);
  EXPECT_GT(Level(mix, 440, 0.05, 0.2), 0.2);
  // With the time scale at 0 the play head still moved through the 0.3 s recorded, so sound
  // follows the unscaled clock.
  EXPECT_GT(source.Time(), 0.25f);
}

TEST_F(AudioTest, TheMixIsWrittenAsAWavFileThatReadsBack) {
  auto clip = Tone(2, 440);
  Source(*clip).Play();
  const auto mix = Record(0.5);
  const auto file = root_.Path() / "mix.wav";
  // An empty text means success; otherwise it holds the problem, which the failed assertion
  // prints.
  ASSERT_EQ(engine::WriteWav(file, mix, kChannels, kRate), "");
  const auto back = testsupport::ReadSound(file);
  EXPECT_EQ(back.channels, kChannels);
  EXPECT_EQ(back.rate, kRate);
  // Fatal on purpose: with a different length, the levels compared below would not cover the same
  // stretch of sound.
  ASSERT_EQ(back.samples.size(), mix.size());
  EXPECT_NEAR(ToneLevel(back.samples, kChannels, kRate, 440, 0.1, 0.3), Level(mix, 440, 0.1, 0.3), 1e-3);
}

TEST_F(AudioTest, ScriptsPlayAClipOnASourceAndReadItsClampedProperties) {
  engine::ComponentClasses::Register<AudioSource>("AudioSource");
  std::vector<std::string> errors;
  lua::State lua(
      {.errorSink = [&](std::string_view text) { errors.emplace_back(text); }, .loader = {}, .openCModules = false});
  engine::RegisterEngineLua(lua);
  auto clip = Tone(2, 440);
  lua.SetGlobal("tone", engine::Handle<AudioClip>(clip.get()));
  ASSERT_TRUE(lua.DoString(R"(
      local source = Object.Create('Speaker'):AddComponent('AudioSource')
      source.clip = tone
      source.volume = 3
      source.panStereo = -7
      source.loop = true
      source:Play()
      speaker = source)"))
      << (errors.empty() ? "" : errors.back());
  StepFrames(30);
  const auto state = lua.DoString<std::string>(R"(
      return string.format('%.1f %.1f %s %s %.1f', speaker.volume, speaker.panStereo, tostring(speaker.isPlaying),
                           speaker.clip.Name, speaker.time))");
  ASSERT_TRUE(state) << (errors.empty() ? "" : errors.back());
  EXPECT_EQ(*state, "1.0 -1.0 true tone 0.5");
  ASSERT_TRUE(lua.DoString("speaker:Stop(); AudioListener.volume = 0.5"));
  EXPECT_FALSE(E().Find("Speaker")->GetComponent<AudioSource>()->IsPlaying());
  EXPECT_FLOAT_EQ(E().GetAudio().ListenerVolume(), 0.5f);
}

struct DecodeCase {
  const char* name;
  int format;
  int channels;
};

// Joins the engine fixture with a test parameter, so each decoding case gets its own engine and
// its own directory.
class SoundDecoding : public enginetest::EngineTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(SoundDecoding, ClipsCarryTheirSamples) {
  const DecodeCase& c = GetParam();
  // Writes the file and gives back its bytes; empty bytes mean that the sound library could not
  // write this format.
  const std::string bytes = testsupport::ToneFile(root_.Path() / c.name, c.format, 0.5, 440, 22050, 0.5, c.channels);
  ASSERT_FALSE(bytes.empty()) << "libsndfile writes " << c.name;
  std::string problem;
  auto asset = engine::DecodeAsset(std::string("Assets/") + c.name, engine::AssetType::AudioClip, bytes, &problem);
  ASSERT_NE(asset, nullptr) << problem;
  // The cast relies on the asset type asked for above, and is reached only when decoding gave a
  // result.
  const auto& clip = static_cast<const AudioClip&>(*asset);
  EXPECT_EQ(clip.Channels(), c.channels);
  EXPECT_EQ(clip.Frequency(), 22050);
  // Lossy coders add a little lead-in and padding.
  EXPECT_NEAR(clip.Length(), 0.5, 0.1);
  // Samples() counts per channel, while Pcm() holds all channels: half a second of stereo at 22050
  // Hz is 11025 samples each and 22050 values.
  EXPECT_EQ(clip.Pcm().size(), static_cast<std::size_t>(clip.Samples() * c.channels));
  std::vector<float> floats(clip.Pcm().begin(), clip.Pcm().end());
  // Brings 16-bit values to the range from -1 to 1, so the level can be compared with the
  // amplitude 0.5 the file was written with.
  for (float& f : floats) f /= 32767.0f;
  EXPECT_NEAR(ToneLevel(floats, c.channels, 22050, 440, 0.1, 0.3), 0.5, 0.05);
}

INSTANTIATE_TEST_SUITE_P(, SoundDecoding,
                         ::testing::Values(DecodeCase{"tone.wav", testsupport::kWav, 1},
                                           DecodeCase{"stereo.wav", testsupport::kWav, 2},
                                           DecodeCase{"tone.ogg", testsupport::kOgg, 1},
                                           DecodeCase{"tone.mp3", testsupport::kMp3, 1}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

// A plain test on the parameterised fixture, run once; it must not call GetParam, as it has no
// parameter.
TEST_F(SoundDecoding, MoreThanTwoChannelsAreRefusedClearly) {
  const std::string bytes = testsupport::ToneFile(root_.Path() / "six.wav", testsupport::kWav, 0.1, 440, 22050, 0.5, 6);
  std::string problem;
  EXPECT_EQ(engine::DecodeAsset("Assets/six.wav", engine::AssetType::AudioClip, bytes, &problem), nullptr);
  // The whole text is compared, because it is what tells the user which channel count was found
  // and what is supported.
  EXPECT_EQ(problem, "the sound has 6 channels; the engine plays mono and stereo");
}

}  // namespace
