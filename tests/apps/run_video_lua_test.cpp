// Video from the scripts of a running client (`tarnwell run`'s start-up): the
// video manager the start-up registered loads a clip through the resource
// manager, plays it full screen to its end, and reports a damaged file as an
// error followed by the finish function.

#include <gtest/gtest.h>

#include <string>

#include "devtools/video_maker.h"
#include "engine/log.h"
#include "support/log_recorder.h"
#include "support/shipped_runtime.h"

namespace {

using testsupport::ShippedRuntime;

TEST(RunVideoLua, ScriptsPlayAClipToItsEndAndHearOfADamagedOne) {
  ShippedRuntime client;
  std::string problem;
  const std::string clip = tarnwell::devtools::MakeVideoClip({.width = 32, .height = 18, .frameRate = 10, .frames = 15},
                                                             &problem);
  ASSERT_EQ(problem, "");
  client.WritePackageFile("Assets/ResSource/Video/Intro.mp4", clip);
  client.WritePackageFile("Assets/ResSource/Video/Broken.mp4", "not a video");
  client.WriteScript("Main.lua.txt", R"lua(
function Main()
  local videos = LuaHelper.GetVideoManager()
  local clip = ResourceMgrEx.Instance:LoadVideoClip("Video/Intro")
  facts = string.format("%.2f %dx%d %.1f", clip.length, clip.width, clip.height, clip.frameRate)
  starts, finishes = 0, 0
  returned = videos:PlayVideo("Video/Intro", function()
    starts = starts + 1
    startedAt = Time.UnscaledTime
  end, function()
    finishes = finishes + 1
    finishedAt = Time.UnscaledTime
    brokenReturned = videos:PlayVideo("Video/Broken", nil, function() brokenFinished = true end, 0, false)
  end, 0, false)
end
)lua");
  testsupport::LogRecorder log;
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.StartScripts());
  EXPECT_EQ(client.Global<std::string>("facts").value_or(""), "1.50 32x18 10.0");
  EXPECT_NEAR(client.Global<double>("returned").value_or(0), 1.5, 1e-6);
  client.StepUntil([&] { return client.Global<bool>("brokenFinished").value_or(false); }, 400);
  EXPECT_EQ(client.Global<int>("starts").value_or(0), 1);
  EXPECT_EQ(client.Global<int>("finishes").value_or(0), 1);
  EXPECT_NEAR(client.Global<double>("finishedAt").value_or(0) - client.Global<double>("startedAt").value_or(0), 1.5,
              0.1);
  EXPECT_EQ(client.Global<double>("brokenReturned").value_or(-1), 0);
  EXPECT_TRUE(client.Global<bool>("brokenFinished").value_or(false));
  EXPECT_TRUE(log.Contains("Error:Cannot play video Assets/ResSource/Video/Broken.mp4: not a video the engine reads"));
}

}  // namespace
