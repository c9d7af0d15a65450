#pragma once

// An engine on a virtual clock (1/60 s frames) over a fresh root whose
// package holds one bundle of tone clips, built by the real content build
// and listed by a registered manifest, so the sound manager loads them
// through the resource manager and the asset package exactly as in the
// product. Tones have distinct pitches, so a test can follow each one
// through a mix.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_component.h"
#include "audio/sound_manager.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "platform/engine/engine_fixture.h"
#include "support/log_recorder.h"

namespace soundtest {

// The clips of the bundle, by the path the manager is given, and their pitch.
inline constexpr const char* kDawn = "Music/Dawn";  // .mp3, 300 Hz, 3 s loop
inline constexpr const char* kDusk = "Music/Dusk";  // .mp3, 1200 Hz, 3 s loop
inline constexpr const char* kHit = "Sfx/Hit";      // .ogg, 700 Hz, 2 s
inline constexpr const char* kClick = "UI/Click";   // .ogg, 2000 Hz, 2 s
inline constexpr double kDawnHz = 300, kDuskHz = 1200, kHitHz = 700, kClickHz = 2000;
inline constexpr double kFrame = 1.0 / 60;

// A clip made in memory: a tone of `seconds` at `frequency`.
std::unique_ptr<engine::AudioClip> ToneClip(double seconds, double frequency, double amplitude = 0.5);

class SoundTest : public ::testing::Test {
 protected:
  // Without the bundle: an engine only, for tests that make their clips.
  explicit SoundTest(bool withBundle = true);
  ~SoundTest() override;

  engine::Engine& E() { return *engine_; }
  void Frames(int count);
  void Seconds(double seconds) { Frames(static_cast<int>(std::lround(seconds / kFrame))); }
  // The manager on "GameManager", started (which builds the default groups).
  Tarnwell::SoundManager& Manager();
  // A sound component on "Sound" with these groups, built.
  Tarnwell::SoundComponent& Component(std::vector<Tarnwell::SoundGroup> groups);
  // A new engine on the same root, as the next launch of the application.
  void Relaunch();
  // What the listener heard while `run` stepped frames (stereo, 48 kHz).
  std::vector<float> Record(const std::function<void()>& run);

  enginetest::TempRoot root_;
  testsupport::LogRecorder log_;
  std::unique_ptr<engine::Engine> engine_;
  Tarnwell::SoundManager* manager_ = nullptr;

 private:
  void Launch();
  bool withBundle_;
};

}  // namespace soundtest
