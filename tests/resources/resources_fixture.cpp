/*
 * Builds a small content package on disk, starts an engine over it and waits until the asset
 * system is initialized, so each test begins with loadable assets. The order is fixed: files,
 * bundle and settings are written first, then the engine, the updater and the initialization
 * follow. Strata keeps static state, so it is reset both before and after each test.
 */
#include "resources_fixture.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <nlohmann/json.hpp>

#include "assets/asset.h"
#include "assets/download.h"
#include "assets/manifest.h"
#include "assets/player_settings.h"
#include "assets/updater.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "devtools/content_build.h"
#include "platform/engine/bundle_fixture.h"
#include "support/frames.h"

namespace resources_test {

namespace fs = std::filesystem;

namespace {

// Each step advances game time by this much, so Seconds(1) is 4 frames.
constexpr double kFrameSeconds = 0.25;

std::map<std::string, std::string> StandardAssets(const fs::path& scratch) {
  return {
      {"Effects/Hit.prefab",
       R"({"name": "Hit", "layer": 3, "position": [1, 2, 3], "children": [{"name": "Spark", "layer": 3}]})"},
      {"Effects/Other.prefab", R"({"name": "Other"})"},
      {"UI/Icon.png", enginetest::PngBytes(4, 2)},
      {"Mats/Stone.mat", "stone material"},
      {"Video/intro.mp4", "not really a video"},
      {"Sfx/boom.wav", enginetest::SoundBytes(scratch / "boom.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 800, 1, 8000)},
      {"Text/Note.txt", "a note"},
  };
}

}  // namespace

std::string Res(const std::string& name) { return "Assets/ResSource/" + name; }

// The listener captures this, so the destructor has to remove it. lines_ is declared before id_
// and is therefore ready when the listener is registered.
Problems::Problems()
    : id_(engine::Log::AddMainThreadListener([this](const engine::LogLine& line) {
        if (line.type != engine::LogType::Log) lines_.push_back(line.message);
      })) {}

Problems::~Problems() { engine::Log::RemoveListener(id_); }

bool Problems::Mention(const std::string& text) const {
  for (const std::string& line : lines_) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

ResourcesTest::ResourcesTest(std::map<std::string, std::string> extra) {
  engine::Log::SetConsoleOutput(false);
  Strata::Versions::Reset();
  const fs::path source = root_.Path() / "source";
  std::map<std::string, std::string> files = StandardAssets(root_.Path());
  // merge keeps entries that already exist, so an extra file with the name of a standard one is
  // ignored.
  files.merge(extra);
  for (const auto& [name, bytes] : files) root_.Write("source/res/" + name, bytes);
  // Maps the folder res to Assets/ResSource, which is why Res("Text/Note.txt") finds
  // source/res/Text/Note.txt.
  const nlohmann::json build = {
      {"manifest", "qv"},
      {"version", 1},
      {"bundles", {{{"name", "res.bundle"}, {"folders", {{{"from", "res"}, {"as", "Assets/ResSource"}}}}}}}};
  root_.Write("source/" + std::string(Tarnwell::devtools::kBuildFileName), build.dump());
  const fs::path bundles = root_.Path() / "package" / "Bundles";
  const auto built = Tarnwell::devtools::BuildContent(source.string(), bundles.string());
  EXPECT_EQ(built.error, "");
  Strata::PlayerSettings settings;
  settings.manifests = {built.manifestName};
  for (const auto& bundle : built.bundles) settings.assets.push_back(bundle.name);
  root_.Write("package/PlayerSettings.json", settings.ToJson());

  engine_ = std::make_unique<engine::Engine>(
      engine::EngineOptions{.root = root_.Path(), .virtualFrameSeconds = kFrameSeconds});
  Strata::Updater::EnsureCreated(*engine_);
  auto initialize = Strata::Versions::InitializeAsync();
  EXPECT_TRUE(StepUntil([&] { return initialize->isDone(); }));
  EXPECT_EQ(initialize->status, Strata::OperationStatus::Success) << initialize->error;
  Frames(1);
}

ResourcesTest::~ResourcesTest() {
  // The engine is shut down before its memory goes, and the static asset state is reset last, when
  // no engine uses it.
  engine_->Shutdown();
  engine_.reset();
  Strata::Versions::Reset();
}

void ResourcesTest::Frames(int count) {
  for (int i = 0; i < count; ++i) engine_->Step();
}

bool ResourcesTest::StepUntil(const std::function<bool()>& done) {
  return testsupport::StepUntil(*engine_, done, std::chrono::seconds(20));
}

// Rounds up to whole frames: 0.6 seconds is 2.4 frames and becomes 3. The small subtraction keeps
// a quotient just above 2, caused by floating-point error, from becoming 3.
void ResourcesTest::Seconds(double seconds) { Frames(static_cast<int>(std::ceil(seconds / kFrameSeconds - 1e-9))); }

std::shared_ptr<Strata::Asset> ResourcesTest::Warm(const std::string& path) {
  auto asset = Strata::Asset::Load(path, engine::AssetType::Template);
  EXPECT_TRUE(asset && asset->status == Strata::LoadableStatus::SuccessToLoad) << path;
  // Runs the pending completion now, so that it does not fall into the frames a test counts.
  Frames(1);  // its completion
  return asset;
}

std::shared_ptr<Strata::Asset> ResourcesTest::Cached(const std::string& path) {
  const auto& cache = Strata::Asset::Cache();
  const auto found = cache.find(path);
  return found == cache.end() ? nullptr : found->second;
}

// Gives 0 both for an asset that is not cached and for one still cached without references; use
// Cached to tell them apart.
int ResourcesTest::References(const std::string& path) {
  const auto asset = Cached(path);
  return asset ? asset->referenceCount() : 0;
}

}  // namespace resources_test
