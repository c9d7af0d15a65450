#pragma once

// An engine on a virtual clock (1/60 s frames) over a fresh root whose
// package holds one bundle of clips made by FFmpeg's encoder, built by the
// real content build and listed by a registered manifest, so the video
// manager loads them through the resource manager and the asset package
// exactly as in the product.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "devtools/video_maker.h"
#include "engine/engine.h"
#include "platform/engine/engine_fixture.h"
#include "support/log_recorder.h"
#include "video/video_component.h"
#include "video/video_manager.h"

namespace videotest {

inline constexpr double kFrame = 1.0 / 60;
// Clips of the bundle, by the path the manager is given.
inline constexpr const char* kTwelve = "Video/Twelve";  // 12 s, 32x18, 5 fps, one colour a second
inline constexpr const char* kTwo = "Video/Two";        // 2 s, 48x32, 10 fps: red, then blue
inline constexpr const char* kBroken = "Video/Broken";  // not a video at all
inline constexpr const char* kCut = "Video/Cut";        // the first half of kTwo's file

inline constexpr Tarnwell::devtools::Rgb kRed{220, 30, 30};
inline constexpr Tarnwell::devtools::Rgb kBlue{30, 30, 220};

// The recipe of kTwo: ten red frames, then ten blue ones.
Tarnwell::devtools::VideoClipRecipe TwoSecondSpec();
std::string MakeClip(const Tarnwell::devtools::VideoClipRecipe& recipe);

class VideoTest : public ::testing::Test {
 protected:
  VideoTest();
  ~VideoTest() override;

  engine::Engine& E() { return *engine_; }
  void Frames(int count);
  // Frames stepped until `done`, at most `maxFrames`.
  int FramesUntil(const std::function<bool()>& done, int maxFrames);
  Tarnwell::VideoManager& Manager();
  Tarnwell::VideoComponent& Component() { return *Tarnwell::VideoComponent::Instance(); }
  engine::VideoPlayer& Player() { return *Component().Player(); }

  enginetest::TempRoot root_;
  testsupport::LogRecorder log_;
  std::unique_ptr<engine::Engine> engine_;

 private:
  Tarnwell::VideoManager* manager_ = nullptr;
};

}  // namespace videotest
