// Mixing 32 voices for 10 s of audio through the sound manager's stack
// beside OpenAL Soft mixing the same voices with nothing above it, in the
// same run:
// - Managed: an engine on the virtual clock (1/60 s frames) with a sound
//   component whose group holds 32 agents; the 32 looping clips (tones of
//   different pitches, 2 s each) are started through SoundComponent.PlaySound,
//   then 600 frames are stepped: every frame the agents check their state,
//   the engine's mixer pushes each source's settings and renders the frame's
//   800 sample frames;
// - Raw OpenAL (the baseline): a loopback device of the same format with the
//   same 32 buffers on 32 looping sources, rendered in the same 800-frame
//   pieces, 600 times.
// Each reports the real-time factor ("realtime_x": seconds of audio mixed per
// second of wall time). A closing note gives both and their ratio (goal: the
// managed stack within 1.1x of the raw mixer's time).

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "closing_note.h"
#include "audio/sound_component.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;

constexpr int kVoices = 32;
constexpr double kAudioSeconds = 10;
constexpr int kFramesPerSecond = 60;
constexpr int kClipRate = 24000;
constexpr int kMixRate = engine::AudioOutput::kFrequency;
constexpr int kPiece = kMixRate / kFramesPerSecond;  // 800 sample frames per engine frame
constexpr int kPieces = static_cast<int>(kAudioSeconds * kFramesPerSecond);

std::vector<std::int16_t> TonePcm(int voice) {
  const double frequency = 220.0 * std::pow(2.0, voice / 12.0);
  std::vector<std::int16_t> pcm(2 * kClipRate);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<std::int16_t>(std::lround(1000 * std::sin(2 * std::numbers::pi * frequency * i / kClipRate)));
  }
  return pcm;
}

fs::path ScratchRoot() {
  std::random_device seed;
  return fs::temp_directory_path() / ("tw_sound_bench_" + std::to_string(seed()));
}

void ReportRate(benchmark::State& state) {
  state.counters["realtime_x"] =
      benchmark::Counter(kAudioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Managed(benchmark::State& state) {
  const fs::path root = ScratchRoot();
  fs::create_directories(root / "package");
  {
    engine::Engine engine(engine::EngineOptions{.root = root, .virtualFrameSeconds = 1.0 / kFramesPerSecond});
    std::vector<std::unique_ptr<engine::AudioClip>> clips;
    for (int v = 0; v < kVoices; ++v) {
      auto pcm = TonePcm(v);
      const auto frames = static_cast<std::int64_t>(pcm.size());
      clips.push_back(std::make_unique<engine::AudioClip>("tone", frames, 1, kClipRate, std::move(pcm)));
    }
    auto* component = engine.CreateObject("Sound")->AddComponent<Tarnwell::SoundComponent>();
    component->SetSoundGroups({Tarnwell::SoundGroup{.m_Name = "Bench", .m_AgentHelperCount = kVoices}});
    component->EnsureBuilt();
    for (const auto& clip : clips) {
      if (Tarnwell::SoundComponent::PlaySound("Bench", clip.get(), {.volume = 0.5f, .loop = true}) < 0) {
        state.SkipWithError("a voice did not start");
        break;
      }
    }
    engine.Step();
    if (!engine.GetAudio().Ready()) state.SkipWithError(engine.GetAudio().Problem().c_str());
    for (auto _ : state) {
      for (int frame = 0; frame < kPieces; ++frame) engine.Step();
    }
    engine.Shutdown();
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  ReportRate(state);
}

void BM_RawOpenAL(benchmark::State& state) {
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               kMixRate,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT,
                               ALC_FALSE,
                               0};
  ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
  if (context == nullptr) {
    state.SkipWithError("no OpenAL loopback device");
    if (device) alcCloseDevice(device);
    return;
  }
  alcMakeContextCurrent(context);
  alDistanceModel(AL_NONE);
  ALuint buffers[kVoices], sources[kVoices];
  alGenBuffers(kVoices, buffers);
  alGenSources(kVoices, sources);
  for (int v = 0; v < kVoices; ++v) {
    const auto pcm = TonePcm(v);
    alBufferData(buffers[v], AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), kClipRate);
    alSourcei(sources[v], AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(sources[v], AL_ROLLOFF_FACTOR, 0);
    alSource3f(sources[v], AL_POSITION, 0, 0, -1);
    alSourcei(sources[v], AL_BUFFER, static_cast<ALint>(buffers[v]));
    alSourcei(sources[v], AL_LOOPING, AL_TRUE);
    alSourcef(sources[v], AL_GAIN, 0.5f);
    alSourcePlay(sources[v]);
  }
  std::vector<float> piece(static_cast<std::size_t>(kPiece) * 2);
  for (auto _ : state) {
    for (int i = 0; i < kPieces; ++i) {
      alcRenderSamplesSOFT(device, piece.data(), kPiece);
      benchmark::DoNotOptimize(piece.data());
    }
  }
  alDeleteSources(kVoices, sources);
  alDeleteBuffers(kVoices, buffers);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  ReportRate(state);
}

// The closing note: the managed stack's speed beside the raw mixer's, as
// multiples of real time.
void WriteNote(std::ostream& out, const bench::Figures& figures) {
  const double managed = figures.Counter("Managed", "realtime_x");
  const double raw = figures.Counter("RawOpenAL", "realtime_x");
  out << fmt::format("\nClosing note: {} looping voices mixed for {} s of 48 kHz stereo, in 1/60 s pieces\n", kVoices,
                     kAudioSeconds);
  out << fmt::format("{:<12}{:>22}\n", "", "x real time");
  out << fmt::format("{:<12}{:>22.0f}\n", "Managed", managed);
  out << fmt::format("{:<12}{:>22.0f}\n", "RawOpenAL", raw);
  if (managed > 0 && raw > 0) {
    out << fmt::format("The managed stack takes {:.2f}x the raw mixer's time (goal: within 1.1x).\n", raw / managed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  engine::Log::SetEnabled(false);
  for (auto* b :
       {benchmark::RegisterBenchmark("Managed", BM_Managed), benchmark::RegisterBenchmark("RawOpenAL", BM_RawOpenAL)}) {
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
  }
  bench::ClosingNoteReporter reporter(WriteNote);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
