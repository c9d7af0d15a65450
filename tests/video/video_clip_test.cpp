// The engine's clip facts and decoding, on clips encoded in memory.

#include <gtest/gtest.h>

#include "engine/video_clip.h"
#include "video_fixture.h"

namespace videotest {
namespace {

using Tarnwell::devtools::Rgb;

// Decoded colours are near the encoded ones, not equal: the encoding is lossy.
void ExpectNear(engine::Color seen, Rgb wanted, const std::string& where) {
  // The engine's channels run from 0 to 1 and are scaled to 0 to 255 for comparison. Each may be
  // off by 24, while alpha must be fully opaque.
  EXPECT_NEAR(seen.r * 255, wanted.r, 24) << where;
  EXPECT_NEAR(seen.g * 255, wanted.g, 24) << where;
  EXPECT_NEAR(seen.b * 255, wanted.b, 24) << where;
  EXPECT_FLOAT_EQ(seen.a, 1) << where;
}

TEST(VideoClip, ReadsTheFactsOfTheFile) {
  const engine::VideoClip clip("two.mp4", MakeClip(TwoSecondSpec()));
  ASSERT_TRUE(clip.Readable()) << clip.Problem();
  // Twenty frames at 10 per second make 2 s.
  EXPECT_NEAR(clip.Length(), 2.0, 1e-6);
  EXPECT_EQ(clip.Width(), 48);
  EXPECT_EQ(clip.Height(), 32);
  EXPECT_NEAR(clip.FrameRate(), 10.0, 1e-6);
  EXPECT_EQ(clip.FrameCount(), 20);
}

TEST(VideoClip, GivesThePictureShownAtAnyTimeInAnyOrder) {
  const engine::VideoClip clip("two.mp4", MakeClip(TwoSecondSpec()));
  engine::VideoDecoder decoder(clip);
  ASSERT_TRUE(decoder.Open()) << decoder.Problem();
  // Forward, back across the colour change, far ahead and past the end.
  const std::vector<std::pair<double, Rgb>> visits = {{0.0, kRed},   {0.95, kRed}, {1.0, kBlue}, {0.2, kRed},
                                                      {1.55, kBlue}, {0.0, kRed},  {5.0, kBlue}};
  // One decoder serves all visits, so it must go back as well as forward. Frame 9 covers 0.9 to
  // 1.0 s and is the last red one; 1.0 s is already blue. A time past the end gives the last
  // picture.
  for (const auto& [seconds, color] : visits) {
    const engine::Image* frame = decoder.FrameAt(seconds);
    ASSERT_NE(frame, nullptr) << decoder.Problem();
    ASSERT_EQ(frame->Width(), 48);
    ExpectNear(frame->GetPixel(24, 16), color, "at " + std::to_string(seconds) + " s");
  }
  // The last visit was at 5 s, so the decoder rests on the last of the 20 frames.
  EXPECT_EQ(decoder.FrameIndex(), 19);
  ExpectNear(clip.FrameAt(1.2)->GetPixel(0, 0), kBlue, "a frame decoded afresh");
}

TEST(VideoClip, ADamagedFileLoadsWithAProblemAndDecodesNothing) {
  const std::string whole = MakeClip(TwoSecondSpec());
  // Plain text, a file cut in half and an empty one must all fail in the same way.
  for (const std::string& bytes :
       {std::string("this is not a video"), whole.substr(0, whole.size() / 2), std::string()}) {
    const engine::VideoClip clip("bad.mp4", bytes);
    EXPECT_FALSE(clip.Readable());
    EXPECT_NE(clip.Problem(), "");
    EXPECT_EQ(clip.Length(), 0);
    std::string problem;
    // No picture comes back, and the reason handed out is the one the clip found when it was
    // loaded.
    EXPECT_FALSE(clip.FrameAt(0, &problem));
    EXPECT_EQ(problem, clip.Problem());
  }
}

}  // namespace
}  // namespace videotest
