#pragma once

// Sounds for tests: pure tones as samples or encoded files (WAV, Ogg, MP3
// through libsndfile), and the level of one tone in a rendered mix, measured
// with the Goertzel filter, so a test can follow two tracks through a
// cross-fade by their pitches.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "support/files.h"

namespace testsupport {

// `seconds` of a sine at `frequency`, peak `amplitude` (0 ... 1), the same
// in every channel, interleaved.
inline std::vector<std::int16_t> TonePcm(double seconds, double frequency, int rate, double amplitude,
                                         int channels = 1) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  std::vector<std::int16_t> pcm(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    const double value = amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) pcm[i * channels + c] = static_cast<std::int16_t>(std::lround(value * 32767));
  }
  return pcm;
}

// The samples encoded as `format` (e.g. SF_FORMAT_OGG | SF_FORMAT_VORBIS),
// written through `scratch`; empty when libsndfile cannot write it.
inline std::string EncodeSound(const std::filesystem::path& scratch, const std::vector<std::int16_t>& pcm, int channels,
                               int rate, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sound = sf_open(scratch.c_str(), SFM_WRITE, &info);
  if (!sound) return {};
  sf_writef_short(sound, pcm.data(), static_cast<sf_count_t>(pcm.size() / channels));
  sf_close(sound);
  return ReadFile(scratch);
}

inline std::string ToneFile(const std::filesystem::path& scratch, int format, double seconds, double frequency,
                            int rate = 22050, double amplitude = 0.5, int channels = 1) {
  return EncodeSound(scratch, TonePcm(seconds, frequency, rate, amplitude, channels), channels, rate, format);
}

inline constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
inline constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
inline constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// The peak amplitude of the `frequency` component in the window
// [fromSeconds, fromSeconds + seconds) of interleaved samples, over the mean
// of the channels. A full-scale sine reads about 1.
inline double ToneLevel(const std::vector<float>& samples, int channels, int rate, double frequency, double fromSeconds,
                        double seconds) {
  const auto first = static_cast<std::size_t>(std::max(0.0, fromSeconds) * rate);
  const auto count = static_cast<std::size_t>(seconds * rate);
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  if (first >= frames || count == 0) return 0;
  const std::size_t n = std::min(count, frames - first);
  const double w = 2 * std::numbers::pi * frequency / rate;
  const double coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double mono = 0;
    for (int c = 0; c < channels; ++c) mono += samples[(first + i) * channels + c];
    const double s0 = mono / channels + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(n);
}

// The loudest sample (absolute) in a window, in any channel.
inline double PeakLevel(const std::vector<float>& samples, int channels, int rate, double fromSeconds, double seconds) {
  const auto first = static_cast<std::size_t>(std::max(0.0, fromSeconds) * rate) * channels;
  const auto last = std::min(samples.size(), first + static_cast<std::size_t>(seconds * rate) * channels);
  double peak = 0;
  for (std::size_t i = first; i < last; ++i) peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
  return peak;
}

struct DecodedSound {
  std::vector<float> samples;  // interleaved
  int channels = 0;
  int rate = 0;
};

// A sound file read back as floats; empty when it cannot be read.
inline DecodedSound ReadSound(const std::filesystem::path& file) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
  if (!sound) return {};
  DecodedSound decoded{std::vector<float>(static_cast<std::size_t>(info.frames * info.channels)), info.channels,
                       info.samplerate};
  const sf_count_t read = sf_readf_float(sound, decoded.samples.data(), info.frames);
  decoded.samples.resize(static_cast<std::size_t>(read * info.channels));
  sf_close(sound);
  return decoded;
}

}  // namespace testsupport
