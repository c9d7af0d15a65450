// Video from the scripts of a running client (`tarnwell run`'s start-up): the
// video manager the start-up registered loads a clip through the resource
// manager, plays it full screen to its end, and reports a damaged file as an
// error followed by the finish function.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.h"
#include "support/log_recorder.h"
#include "support/shipped_runtime.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ShippedRuntime;

TEST(RunVideoLua, ScriptsPlayAClipToItsEndAndHearOfADamagedOne) {
  namespace fs = std::filesystem;
  ShippedRuntime client;
  // The demo content, with a damaged clip beside its own, in built-in bundles.
  testsupport::TempFolder source("tw_video_content");
  fs::copy(ShippedRuntime::DemoContent(), source.Path(), fs::copy_options::recursive);
  std::ofstream(source.Path() / "package" / "Assets" / "ResSource" / "Video" / "Broken.mp4") << "not a video";
  ASSERT_EQ(client.InstallBuiltInBundles(source.Path()), "");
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
  EXPECT_EQ(client.Global<std::string>("facts").value_or(""), "3.00 320x180 10.0")
      << testing::PrintToString(log.Messages(engine::LogType::Error));
  EXPECT_NEAR(client.Global<double>("returned").value_or(0), 3.0, 1e-6);
  client.StepUntil([&] { return client.Global<bool>("brokenFinished").value_or(false); }, 600);
  EXPECT_EQ(client.Global<int>("starts").value_or(0), 1);
  EXPECT_EQ(client.Global<int>("finishes").value_or(0), 1);
  EXPECT_NEAR(client.Global<double>("finishedAt").value_or(0) - client.Global<double>("startedAt").value_or(0), 3.0,
              0.1);
  EXPECT_EQ(client.Global<double>("brokenReturned").value_or(-1), 0);
  EXPECT_TRUE(client.Global<bool>("brokenFinished").value_or(false));
  EXPECT_TRUE(log.Contains("Error:Cannot play video Assets/ResSource/Video/Broken.mp4: not a video the engine reads"));
}

}  // namespace
