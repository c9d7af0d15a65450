/*
 * Turns small sets of text bundles into packed content and gives a test two ways to load it:
 * Install copies the build output into the package, Serve signs it and offers it over HTTP. Serve
 * works on the folder that Install fills through BuildBundles, so Install has to come first. Both
 * use the key pair made in the constructor, which goes into the settings file and into the
 * registry. The registry and the download queue are static, so the fixture resets them around the
 * test, and waiting is done by stepping the engine.
 */
#include "loading_test_support.h"

#include <nlohmann/json.hpp>

#include "assets/download.h"
#include "assets/player_settings.h"
#include "assets/updater.h"
#include "assets/version_operations.h"
#include "assets/versions.h"

namespace assets_test {

namespace fs = std::filesystem;
using namespace Strata;

const std::vector<TestBundle>& StandardContent() {
  static const std::vector<TestBundle> content = {
      {"base.bundle", {{"Assets/Shared/Base.txt", "base"}, {"Assets/Prefabs/Cube.prefab", R"({"name": "Cube"})"}}, {}},
      {"a.bundle", {{"Assets/A/One.txt", "one"}, {"Assets/A/Two.txt", "two"}}, {"base.bundle"}},
      {"b.bundle", {{"Assets/B/Three.txt", "three"}}, {}},
      {"first.bundle",
       {{"Assets/Scenes/First.scene", R"({"name": "First", "objects": [{"name": "FirstRoot"}, {"name": "Keeper"}]})"}},
       {"base.bundle", "a.bundle"}},
      {"second.bundle",
       {{"Assets/Scenes/Second.scene", R"({"name": "Second", "objects": [{"name": "SecondRoot"}]})"}},
       {"base.bundle"}},
  };
  return content;
}

Tarnwell::devtools::ContentBuildResult BuildBundles(const fs::path& work, const fs::path& out,
                                                    const std::vector<TestBundle>& bundles, int version,
                                                    const std::string& manifest) {
  nlohmann::json build = {{"manifest", manifest}, {"version", version}, {"bundles", nlohmann::json::array()}};
  for (const TestBundle& bundle : bundles) {
    for (const auto& [path, bytes] : bundle.files) WriteFile(work / bundle.name / path, bytes);
    // Sources lie under a folder named after their bundle, and the mapping takes that name off
    // again: base.bundle/Assets/Shared/Base.txt on disk becomes the asset Assets/Shared/Base.txt.
    build["bundles"].push_back({{"name", bundle.name},
                                {"folders", {{{"from", bundle.name + "/Assets"}, {"as", "Assets"}}}},
                                {"deps", bundle.deps}});
  }
  WriteFile(work / Tarnwell::devtools::kBuildFileName, build.dump(2));
  auto result = Tarnwell::devtools::BuildContent(work.string(), out.string());
  // A failed build is recorded here, but the result is still returned and the caller carries on.
  EXPECT_EQ(result.error, "");
  return result;
}

LoadingTest::LoadingTest() : engine_({.root = dir_.Path()}), signingKey_(*GenerateContentKeyPair()) {
  Versions::Reset();
  Updater::EnsureCreated(engine_);
}

// Downloads are dropped and the engine shut down while the server still runs. The server pointer
// is null in tests that never call Serve.
LoadingTest::~LoadingTest() {
  Download::ClearAllDownloads();
  engine_.Shutdown();
  if (server_) server_->Stop();
  Versions::Reset();
}

void LoadingTest::Install(const std::vector<TestBundle>& bundles, bool bundlesBuiltIn, bool initialize) {
  const auto built = BuildBundles(dir_ / "source", Built(), bundles);
  fs::create_directories(Package());
  PlayerSettings settings;
  settings.manifests = {built.manifestName};
  settings.contentKeys = {signingKey_.publicKey};
  for (const std::string& file : {built.manifestName, Manifest::GetVersionFile(built.manifestName)}) {
    fs::copy_file(Built() / file, Package() / file, fs::copy_options::overwrite_existing);
  }
  if (bundlesBuiltIn) {
    // Without built-in bundles the manifest is still in the package, but the settings list no
    // bundle.
    for (const auto& bundle : built.bundles) {
      fs::copy_file(Built() / bundle.name, Package() / bundle.name, fs::copy_options::overwrite_existing);
      settings.assets.push_back(bundle.name);
    }
  }
  WriteFile(dir_ / "package" / "PlayerSettings.json", settings.ToJson());
  if (initialize) Initialize();
}

Tarnwell::devtools::ContentServer& LoadingTest::Serve(Tarnwell::devtools::ContentFaults faults) {
  // Every manifest beside its version file, the CRC-suffixed copies too.
  for (const auto& entry : fs::directory_iterator(Built())) {
    if (entry.path().extension() != ".version") continue;
    // The stem drops the last extension, so qv.version leads to the manifest qv, and its signature
    // goes to qv.sig.
    const fs::path manifest = entry.path().parent_path() / entry.path().stem();
    const auto signature = SignContent(signingKey_.privateKeyPem, ReadFile(entry.path()), ReadFile(manifest));
    EXPECT_TRUE(signature);
    WriteFile(fs::path(manifest.string() + ".sig"), signature.value_or(""));
  }
  Versions::ContentKeys = {signingKey_.publicKey};
  Tarnwell::devtools::ContentServerOptions options;
  options.contentDir = Built().string();
  options.faults = faults;
  server_ = std::make_unique<Tarnwell::devtools::ContentServer>(options);
  server_->Start();
  Versions::DownloadURL = server_->BaseUrl();
  return *server_;
}

// The assertions leave only this method when they fail, so a calling test runs on.
void LoadingTest::Initialize() {
  auto initialize = Versions::InitializeAsync(&engine_);
  ASSERT_TRUE(StepUntil([&] { return initialize->isDone(); }));
  ASSERT_EQ(initialize->status, OperationStatus::Success) << initialize->error;
  Frames(1);  // its completion
}

void LoadingTest::Frames(int count) {
  for (int i = 0; i < count; ++i) engine_.Step();
}

}  // namespace assets_test
