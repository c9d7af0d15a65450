#include "sound_fixture.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "assets/asset.h"
#include "assets/player_settings.h"
#include "assets/updater.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "audio/audio_components.h"
#include "devtools/content_build.h"
#include "support/frames.h"
#include "support/sound_signal.h"

namespace soundtest {

namespace fs = std::filesystem;

std::unique_ptr<engine::AudioClip> ToneClip(double seconds, double frequency, double amplitude) {
  auto pcm = testsupport::TonePcm(seconds, frequency, 24000, amplitude);
  // With one channel the sample count is also the frame count. It is read before the move below
  // takes the vector's contents.
  const auto frames = static_cast<std::int64_t>(pcm.size());
  return std::make_unique<engine::AudioClip>("tone", frames, 1, 24000, std::move(pcm));
}

SoundTest::SoundTest(bool withBundle) : withBundle_(withBundle) {
  engine::Log::SetConsoleOutput(false);
  Tarnwell::RegisterAudioComponents();
  if (!withBundle_) {
    Launch();
    return;
  }
  const fs::path scratch = root_.Path() / "scratch";
  fs::create_directories(scratch);
  const std::map<std::string, std::string> clips = {
      {std::string(kDawn) + ".mp3", testsupport::ToneFile(scratch / "a.mp3", testsupport::kMp3, 3, kDawnHz)},
      {std::string(kDusk) + ".mp3", testsupport::ToneFile(scratch / "b.mp3", testsupport::kMp3, 3, kDuskHz)},
      {std::string(kHit) + ".ogg", testsupport::ToneFile(scratch / "c.ogg", testsupport::kOgg, 2, kHitHz)},
      {std::string(kClick) + ".ogg", testsupport::ToneFile(scratch / "d.ogg", testsupport::kOgg, 2, kClickHz)},
  };
  for (const auto& [name, bytes] : clips) root_.Write("source/res/" + name, bytes);
  const nlohmann::json build = {
      {"manifest", "qv"},
      {"version", 1},
      {"bundles", {{{"name", "sound.bundle"}, {"folders", {{{"from", "res"}, {"as", "Assets/ResSource"}}}}}}}};
  root_.Write("source/" + std::string(Tarnwell::devtools::kBuildFileName), build.dump());
  const auto built = Tarnwell::devtools::BuildContent((root_.Path() / "source").string(),
                                                      (root_.Path() / "package" / "Bundles").string());
  EXPECT_EQ(built.error, "");
  Strata::PlayerSettings settings;
  settings.manifests = {built.manifestName};
  for (const auto& bundle : built.bundles) settings.assets.push_back(bundle.name);
  root_.Write("package/PlayerSettings.json", settings.ToJson());
  Launch();
}

SoundTest::~SoundTest() {
  engine_->Shutdown();
  engine_.reset();
  Strata::Versions::Reset();
}

void SoundTest::Launch() {
  Strata::Versions::Reset();
  manager_ = nullptr;
  engine_ =
      std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_.Path(), .virtualFrameSeconds = kFrame});
  if (!withBundle_) return;
  Strata::Updater::EnsureCreated(*engine_);
  auto initialize = Strata::Versions::InitializeAsync();
  // Only the manifest's reading on a worker is awaited, with a bound.
  testsupport::StepUntil(
      *engine_, [&] { return initialize->isDone(); }, std::chrono::seconds(20));
  ASSERT_EQ(initialize->status, Strata::OperationStatus::Success) << initialize->error;
}

// root_ stays, so settings the old engine wrote are there for the new one. References taken from
// the old engine, Manager()'s included, dangle after this call.
void SoundTest::Relaunch() {
  engine_->Shutdown();
  engine_.reset();
  Launch();
}

void SoundTest::Frames(int count) {
  for (int i = 0; i < count; ++i) engine_->Step();
}

// The first call costs one frame of virtual time; later calls return the same manager until the
// next launch.
Tarnwell::SoundManager& SoundTest::Manager() {
  if (manager_ == nullptr) {
    engine::Object* host = E().CreateObject("GameManager");
    host->SetSurvivesSceneLoads(true);
    manager_ = host->AddComponent<Tarnwell::SoundManager>();
    Frames(1);  // its start
  }
  return *manager_;
}

Tarnwell::SoundComponent& SoundTest::Component(std::vector<Tarnwell::SoundGroup> groups) {
  auto* component = E().CreateObject("Sound")->AddComponent<Tarnwell::SoundComponent>();
  component->SetSoundGroups(std::move(groups));
  component->EnsureBuilt();
  return *component;
}

std::vector<float> SoundTest::Record(const std::function<void()>& run) {
  E().GetAudio().StartRecording();
  run();
  return E().GetAudio().StopRecording();
}

}  // namespace soundtest
