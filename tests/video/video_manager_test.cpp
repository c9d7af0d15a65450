// Video playback through the manager, on clips loaded from a real bundle.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera.h"
#include "engine/raster.h"
#include "engine/renderer.h"
#include "video_fixture.h"

namespace videotest {
namespace {

using Tarnwell::devtools::Rgb;

// When each notification came, in frames since the test started stepping.
struct Calls {
  int starts = 0;
  int finishes = 0;
  int prepares = 0;
  // Stays -1 until the notification comes.
  int startFrame = -1;
  int finishFrame = -1;
};

class VideoPlayback : public VideoTest {
 protected:
  Tarnwell::VideoManager::Callback Start() {
    return [this] {
      ++calls_.starts;
      calls_.startFrame = frame_;
    };
  }
  Tarnwell::VideoManager::Callback Finish() {
    return [this] {
      ++calls_.finishes;
      calls_.finishFrame = frame_;
    };
  }
  Tarnwell::VideoManager::Callback Prepare() {
    return [this] { ++calls_.prepares; };
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) {
      // Counted before the step, so a callback that runs inside the step records this frame's
      // number.
      ++frame_;
      E().Step();
    }
  }
  // Steps until the finish function ran once more, at most `seconds`.
  void StepUntilFinished(double seconds) {
    const int before = calls_.finishes;
    // Rounding is needed because 1/60 is not exact: 3 s give 180 frames. Running out of time is
    // not reported here, so callers check the counts themselves.
    for (int i = 0; i < std::lround(seconds / kFrame) && calls_.finishes == before; ++i) Step(1);
  }
  // Means something only once both notifications have come.
  double SecondsFromStartToFinish() const { return (calls_.finishFrame - calls_.startFrame) * kFrame; }

  Calls calls_;
  int frame_ = 0;
};

TEST_F(VideoPlayback, LoadsClipsWithTheirFactsAndCachesThem) {
  engine::VideoClip* clip = Manager().LoadVideoClip(kTwelve);
  ASSERT_NE(clip, nullptr);
  EXPECT_NEAR(clip->Length(), 12.0, 1e-6);
  EXPECT_EQ(clip->Width(), 32);
  EXPECT_EQ(clip->Height(), 18);
  EXPECT_NEAR(clip->FrameRate(), 5.0, 1e-6);
  // The same pointer shows that the second load came from the cache. A missing clip gives null and
  // a warning, and takes no place in the cache.
  EXPECT_EQ(Manager().LoadVideoClip(kTwelve), clip);
  EXPECT_EQ(Manager().LoadVideoClip("Video/Missing"), nullptr);
  EXPECT_TRUE(log_.Has("Not found Video Clip 【Video/Missing】", engine::LogType::Warning));
  EXPECT_EQ(Manager().CachedClipCount(), 1u);
}

TEST_F(VideoPlayback, AnUnloadedClipLoadsAfreshAndPlays) {
  ASSERT_NE(Manager().LoadVideoClip(kTwo), nullptr);
  Manager().UnLoadVideoClip(kTwo);
  EXPECT_EQ(Manager().CachedClipCount(), 0u);
  // The first clip's pointer is not kept, as it may be gone after the unloading. Two frames pass
  // before the clip is asked for again.
  Step(2);
  engine::VideoClip* again = Manager().LoadVideoClip(kTwo);
  ASSERT_NE(again, nullptr);
  EXPECT_NEAR(again->Length(), 2.0, 1e-6);
  // The return value is the time the video will play; here it is the clip's own length, as full
  // screen ignores the playTime of 0.
  EXPECT_FLOAT_EQ(Manager().PlayVideo(kTwo, Start(), Finish(), 0, false), 2.0f);
  StepUntilFinished(3);
  EXPECT_EQ(calls_.finishes, 1);
}

// A full-screen video plays its own length, whatever playTime says and
// whatever the game's time scale is: the countdown runs in game time, but
// the video is over at its real end.
TEST_F(VideoPlayback, AFullScreenVideoFinishesAtItsRealEndAtAnyTimeScale) {
  // At scale 0 the countdown in game time never moves, so only the video's own end can finish it.
  // At 0.5 the countdown would take 24 s, longer than the 20 s allowed.
  for (const float scale : {1.0f, 0.0f, 0.5f}) {
    SCOPED_TRACE("time scale " + std::to_string(scale));
    // Only the counts start afresh; the frame number runs on, which is fine because only
    // differences are used.
    calls_ = {};
    E().GetTime().SetTimeScale(scale);
    EXPECT_FLOAT_EQ(Manager().PlayVideo(kTwelve, Start(), Finish(), 3, false), 12.0f);
    Step(1);
    EXPECT_EQ(calls_.starts, 1);
    StepUntilFinished(20);
    ASSERT_EQ(calls_.finishes, 1);
    EXPECT_NEAR(SecondsFromStartToFinish(), 12.0, 3 * kFrame);
    // One more second would show a second finish, for example from a countdown that was left
    // running.
    Step(60);
    EXPECT_EQ(calls_.finishes, 1);
    EXPECT_FALSE(Component().PlayTag());
    EXPECT_EQ(Player().Clip(), nullptr);
  }
}

TEST_F(VideoPlayback, AMaterialVideoCountsItsPlayTimeInUnscaledTime) {
  engine::Object* screen = E().CreateObject("Screen");
  auto* quad = screen->AddComponent<engine::MeshRenderer>();
  E().GetTime().SetTimeScale(0);
  // Unlike full screen, this mode takes the play time as given: 3 s of a clip of 12 s.
  EXPECT_FLOAT_EQ(Manager().PlayVideoMaterialOverride(kTwelve, Start(), Finish(), 3, false), 3.0f);
  Step(5);
  EXPECT_EQ(calls_.starts, 0) << "prepared only, until Play";
  // Passing null functions keeps those given when the video was prepared, so the finish is still
  // counted below.
  Manager().Play(quad, nullptr, nullptr, 3, false);
  StepUntilFinished(20);
  ASSERT_EQ(calls_.finishes, 1);
  EXPECT_NEAR(SecondsFromStartToFinish(), 3.0, 3 * kFrame);
}

TEST_F(VideoPlayback, AMaterialVideoCountsLongFramesAsATenthOfASecond) {
  E().GetVirtualClock()->SetFrameSeconds(0.5);
  Manager().PlayVideoMaterialOverride(kTwelve, Start(), Finish(), 1, false);
  Manager().Play(nullptr, nullptr);
  Step(1);
  ASSERT_EQ(calls_.starts, 1);
  // Each frame of 0.5 s counts as 0.1 s, so the play time of 1 s is not used up yet. Four more
  // frames take it past 1 s.
  Step(8);  // 4 s of frames count 0.8 s
  EXPECT_EQ(calls_.finishes, 0);
  Step(4);
  EXPECT_EQ(calls_.finishes, 1);
}

TEST_F(VideoPlayback, ALoopingVideoFinishesOnlyWhenStopped) {
  Manager().PlayVideo(kTwo, Start(), Finish(), 0, true);
  // Seven seconds are three and a half rounds of the clip, so the player's time must have gone
  // back to its start and stays below 2 s.
  Step(static_cast<int>(7 / kFrame));
  EXPECT_EQ(calls_.finishes, 0);
  EXPECT_TRUE(Player().IsPlaying());
  EXPECT_LT(Player().Time(), 2.0);
  // The finish comes within the call itself, without another step. A second stop finds nothing to
  // end and calls nothing.
  Manager().Stop();
  EXPECT_EQ(calls_.finishes, 1);
  Manager().Stop();
  EXPECT_EQ(calls_.finishes, 1);
}

TEST_F(VideoPlayback, AnInterruptedVideoNeverFinishes) {
  int firstFinished = 0;
  Manager().PlayVideo(
      kTwelve, nullptr, [&] { ++firstFinished; }, 0, false);
  Step(30);
  // Replaces the first video after half a second. Its finish function must be dropped, not called.
  Manager().PlayVideo(kTwo, Start(), Finish(), 0, false);
  StepUntilFinished(15);
  EXPECT_EQ(firstFinished, 0);
  EXPECT_EQ(calls_.finishes, 1);
  EXPECT_NEAR(SecondsFromStartToFinish(), 2.0, 3 * kFrame);
  // Goes on past the moment at which the first video would have ended, in case its countdown had
  // survived.
  Step(static_cast<int>(12 / kFrame));
  EXPECT_EQ(firstFinished, 0);
}

TEST_F(VideoPlayback, EachPlayFinishesOnceAlsoAfterAReplayAndASeekToTheEnd) {
  Manager().PlayVideo(kTwo, Start(), Finish(), 0, false);
  StepUntilFinished(3);
  Manager().PlayVideo(kTwo, Start(), Finish(), 0, false);
  StepUntilFinished(3);
  EXPECT_EQ(calls_.starts, 2);
  EXPECT_EQ(calls_.finishes, 2);
  EXPECT_NEAR(SecondsFromStartToFinish(), 2.0, 3 * kFrame);

  Manager().PlayVideo(kTwelve, Start(), Finish(), 0, false);
  Step(2);
  // A seek to the very end must finish the video within two frames, long before its countdown is
  // over.
  Player().SetTime(12);
  Step(2);
  EXPECT_EQ(calls_.finishes, 3);
  // Thirteen seconds go beyond the full length of the clip, so a countdown left over from before
  // the seek would show as a fourth finish.
  Step(static_cast<int>(13 / kFrame));
  EXPECT_EQ(calls_.finishes, 3);
}

TEST_F(VideoPlayback, PausingHoldsTheVideoAndItsCountdown) {
  Manager().PlayVideo(kTwo, Start(), Finish(), 0, false);
  // About half a second into a clip of 2 s.
  Step(31);
  Manager().Pause();
  const double heldAt = Player().Time();
  const float leftAt = Component().TotalPlayTime();
  Step(120);
  // Compared exactly: while paused, neither the time nor the countdown may move at all.
  EXPECT_EQ(Player().Time(), heldAt);
  EXPECT_EQ(Component().TotalPlayTime(), leftAt);
  EXPECT_EQ(calls_.finishes, 0);
  // Play without functions resumes the paused video and keeps the finish function it was started
  // with.
  Manager().Play(nullptr, nullptr);
  StepUntilFinished(3);
  EXPECT_EQ(calls_.finishes, 1);
  // The 120 paused frames add 2 s, so about 4 s pass between start and finish.
  EXPECT_NEAR(SecondsFromStartToFinish(), 2.0 + 120 * kFrame, 3 * kFrame);
}

TEST_F(VideoPlayback, PrepareCallsItsFunctionOnceAndStartsNothing) {
  EXPECT_FLOAT_EQ(Manager().PrepareVideo(kTwo, Prepare(), 0, false), 2.0f);
  Step(3);
  EXPECT_EQ(calls_.prepares, 1);
  EXPECT_TRUE(Player().IsPrepared());
  EXPECT_FALSE(Player().IsPlaying());
  // Preparing took only its own function; start and finish are handed over here, and playing must
  // not call the prepare function again.
  Manager().Play(Start(), Finish());
  StepUntilFinished(3);
  EXPECT_EQ(calls_.starts, 1);
  EXPECT_EQ(calls_.finishes, 1);
  EXPECT_EQ(calls_.prepares, 1);
}

// A file that cannot be read is reported with a clear line and ends the
// video, in either mode; nothing hangs waiting for it.
TEST_F(VideoPlayback, ADamagedFileIsAnErrorThenFinished) {
  for (const char* path : {kBroken, kCut}) {
    for (const bool material : {false, true}) {
      SCOPED_TRACE(std::string(path) + (material ? " on a material" : " full screen"));
      calls_ = {};
      log_.Clear();
      if (material) {
        // This mode returns the time asked for, even though the file cannot be read. Full screen
        // returns the clip's length, which is 0 for a damaged file.
        EXPECT_FLOAT_EQ(Manager().PlayVideoMaterialOverride(path, Start(), Finish(), 4, false), 4.0f);
        Manager().Play(nullptr, nullptr);
      } else {
        EXPECT_FLOAT_EQ(Manager().PlayVideo(path, Start(), Finish(), 4, false), 0.0f);
      }
      Step(3);
      // The video never started, yet it finishes once, so a caller waiting for the end can go on.
      EXPECT_EQ(calls_.starts, 0);
      EXPECT_EQ(calls_.finishes, 1);
      const auto errors = log_.Messages(engine::LogType::Error);
      ASSERT_EQ(errors.size(), 1u);
      // Searching backwards from position 0 matches only at the beginning, so this checks the
      // prefix and leaves the reason after it open.
      EXPECT_EQ(errors[0].rfind("Error:Cannot play video Assets/ResSource/" + std::string(path) + ".mp4: ", 0), 0u)
          << errors[0];
      EXPECT_FALSE(Component().PlayTag());
    }
  }
}

// ---- pictures ----

void ExpectColor(engine::Color seen, Rgb wanted, double tolerance, const std::string& where) {
  EXPECT_NEAR(seen.r * 255, wanted.r, tolerance) << where;
  EXPECT_NEAR(seen.g * 255, wanted.g, tolerance) << where;
  EXPECT_NEAR(seen.b * 255, wanted.b, tolerance) << where;
}

TEST_F(VideoPlayback, AFullScreenVideoShowsBehindTheSceneOnTheVideoCamera) {
  // A main camera over the video that clears only depth and shows a box.
  engine::Object* eye = E().CreateObject("Main Camera");
  auto* camera = eye->AddComponent<engine::Camera>();
  // Clearing only depth leaves the picture already drawn in place, and the higher depth makes this
  // camera draw after the video's.
  camera->clearFlags = engine::CameraClearFlags::Depth;
  camera->depth = 1;
  eye->GetTransform().SetPosition({0, 0, -10});
  engine::Object* box = E().CreateObject("Box");
  box->AddComponent<engine::MeshRenderer>();  // a white box
  Manager().PlayVideo(kTwo, nullptr, nullptr, 0, false);
  const int w = engine::Screen::Width(E()), h = engine::Screen::Height(E());
  // Steps by the player's own time, with a small allowance for rounding. It cannot go back, so the
  // times must be asked for in rising order and lie within the clip.
  const auto at = [&](double seconds) {
    while (Player().Time() + 1e-9 < seconds) Step(1);
    return engine::DrawScreen(E(), {});
  };
  const engine::Image early = at(0.5);
  // A quarter of the way across lies beside the box, where the video shows through.
  ExpectColor(early.GetPixel(w / 4, h / 2), kRed, 30, "the video at 0.5 s");
  // Green tells the two apart: the red video has only about 30 of 255, while the white box has
  // much more.
  EXPECT_GT(early.GetPixel(w / 2, h / 2).g, 0.5f) << "the box is drawn over the video";
  ExpectColor(at(1.5).GetPixel(w / 4, h / 2), kBlue, 30, "the video at 1.5 s");
}

TEST_F(VideoPlayback, AMaterialVideoShowsOnItsRenderersQuad) {
  engine::Object* eye = E().CreateObject("Main Camera");
  auto* camera = eye->AddComponent<engine::Camera>();
  camera->backgroundColor = engine::Color::Black();
  eye->GetTransform().SetPosition({0, 0, -5});
  engine::Object* screen = E().CreateObject("Screen");
  auto* quad = screen->AddComponent<engine::MeshRenderer>();
  engine::RenderProxy proxy;
  proxy.shape = engine::ProxyShape::Quad;
  proxy.size = {4, 3, 1};
  quad->SetProxy(proxy);
  const int w = engine::Screen::Width(E()), h = engine::Screen::Height(E());
  const engine::Color before = engine::DrawScreen(E(), {}).GetPixel(w / 2, h / 2);
  // Equal red and blue show that the quad has no tint yet, however brightly it is drawn.
  EXPECT_FLOAT_EQ(before.r, before.b) << "a white quad before the video";
  Manager().PlayVideoMaterialOverride(kTwo, nullptr, nullptr, 2, false);
  Manager().Play(quad, nullptr, nullptr, 2, false);
  // After 20 frames, a third of a second, the clip is in its red half.
  Step(20);
  const engine::Image red = engine::DrawScreen(E(), {});
  const engine::Color centre = red.GetPixel(w / 2, h / 2);
  // The channels are compared with each other and not with kRed, so the brightness of the quad
  // does not matter.
  EXPECT_GT(centre.r, 2 * centre.b) << "red on the quad";
  EXPECT_EQ(red.GetPixel(2, 2), engine::Color::Black()) << "nothing beside the quad";
  // Together 80 frames, about 1.33 s: in the blue half and before the 2 s are over.
  Step(60);
  const engine::Color later = engine::DrawScreen(E(), {}).GetPixel(w / 2, h / 2);
  EXPECT_GT(later.b, 2 * later.r) << "blue on the quad";
}

}  // namespace
}  // namespace videotest
