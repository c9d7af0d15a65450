/*
 * Prepares the world the video tests run in. It encodes clips in memory, writes them as content
 * source, builds a bundle from them into a package folder and lists the result in the player
 * settings. Only then does it start an engine on that root and step it until the versions are
 * initialised. The helpers step that engine and create the video manager on first use.
 */
#include "video_fixture.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "assets/player_settings.h"
#include "assets/updater.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "devtools/content_build.h"
#include "video/video_components.h"
#include "support/frames.h"

namespace videotest {

namespace fs = std::filesystem;
using Tarnwell::devtools::Rgb;
using Tarnwell::devtools::VideoClipRecipe;

VideoClipRecipe TwoSecondSpec() {
  VideoClipRecipe recipe{.width = 48, .height = 32, .frameRate = 10, .frames = 20};
  recipe.colors.assign(10, kRed);
  // At 10 frames a second the colour changes at exactly 1 s.
  recipe.colors.insert(recipe.colors.end(), 10, kBlue);
  return recipe;
}

std::string MakeClip(const VideoClipRecipe& recipe) {
  std::string problem;
  std::string bytes = Tarnwell::devtools::MakeVideoClip(recipe, &problem);
  // An encoding problem fails the test that asked, but the bytes are still returned.
  EXPECT_EQ(problem, "");
  return bytes;
}

VideoTest::VideoTest() {
  engine::Log::SetConsoleOutput(false);
  Tarnwell::RegisterVideoComponents();
  // Versions is reached through static calls and outlives a fixture, so what an earlier test
  // registered is cleared first.
  Strata::Versions::Reset();
  const std::string two = MakeClip(TwoSecondSpec());
  const std::map<std::string, std::string> clips = {
      {std::string(kTwelve) + ".mp4", MakeClip({.width = 32, .height = 18, .frameRate = 5, .frames = 60})},
      {std::string(kTwo) + ".mp4", two},
      {std::string(kBroken) + ".mp4", "this is not a video"},
      {std::string(kCut) + ".mp4", two.substr(0, two.size() / 2)},
  };
  for (const auto& [name, bytes] : clips) root_.Write("source/res/" + name, bytes);
  // The clips lie under "res" in the source and get asset paths below Assets/ResSource, for
  // example Assets/ResSource/Video/Two.mp4.
  const nlohmann::json build = {
      {"manifest", "qv"},
      {"version", 1},
      {"bundles", {{{"name", "video.bundle"}, {"folders", {{{"from", "res"}, {"as", "Assets/ResSource"}}}}}}}};
  root_.Write("source/" + std::string(Tarnwell::devtools::kBuildFileName), build.dump());
  const auto built = Tarnwell::devtools::BuildContent((root_.Path() / "source").string(),
                                                      (root_.Path() / "package" / "Bundles").string());
  EXPECT_EQ(built.error, "");
  Strata::PlayerSettings settings;
  // The names are taken from the build's result, so the settings always match what was really
  // built.
  settings.manifests = {built.manifestName};
  for (const auto& bundle : built.bundles) settings.assets.push_back(bundle.name);
  root_.Write("package/PlayerSettings.json", settings.ToJson());

  engine_ =
      std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_.Path(), .virtualFrameSeconds = kFrame});
  Strata::Updater::EnsureCreated(*engine_);
  auto initialize = Strata::Versions::InitializeAsync();
  // Only the manifest's reading on a worker is awaited, with a bound.
  testsupport::StepUntil(
      *engine_, [&] { return initialize->isDone(); }, std::chrono::seconds(20));
  EXPECT_EQ(initialize->status, Strata::OperationStatus::Success) << initialize->error;
}

VideoTest::~VideoTest() {
  // The engine is shut down and destroyed before the versions are reset, so nothing in it runs on
  // a cleared registry.
  engine_->Shutdown();
  engine_.reset();
  Strata::Versions::Reset();
}

void VideoTest::Frames(int count) {
  for (int i = 0; i < count; ++i) engine_->Step();
}

int VideoTest::FramesUntil(const std::function<bool()>& done, int maxFrames) {
  int frames = 0;
  // The condition is tested before each step, so it returns 0 when already met. A result of
  // maxFrames alone does not tell whether it was met in the end.
  while (!done() && frames < maxFrames) {
    engine_->Step();
    ++frames;
  }
  return frames;
}

Tarnwell::VideoManager& VideoTest::Manager() {
  if (!manager_) {
    engine::Object* host = E().Find("GameManager");
    if (!host) host = E().CreateObject("GameManager");
    // The engine's object owns the component; the pointer is kept so that later calls get the same
    // manager.
    manager_ = host->AddComponent<Tarnwell::VideoManager>();
  }
  return *manager_;
}

}  // namespace videotest
