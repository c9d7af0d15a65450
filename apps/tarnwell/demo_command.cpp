// `tarnwell demo`: packs the demo content (the content build: bundles,
// manifest, version files) into a fresh temporary root, signs it with a key
// pair made for the run (the installed settings trust its public key),
// installs its package there with the built-in bundles as version 1, packs
// version 2 (content/demo/update over the same source: one changed script,
// one new bundle, one bundle gone) onto an embedded development content and
// account server on 127.0.0.1, runs the client on it on a virtual clock and
// prints what happened: the start-up's stages, the hot update with its
// progress and what it downloaded, the managers, the network bridge, the
// login scene loaded from its bundle, the scripts read from theirs, their SDK
// login and their object pools, and last the updated script's line.
// Exits 0 when the update completed, the scripts run from bundles and the
// login succeeded, 1 (after saying where it stopped) otherwise.
// `--sdk-config FILE` replaces the SDK stand-in's rehearsal file, e.g. with
// one whose login fails; `--network carrier` starts on a mobile network, so
// the update asks before downloading and the demo answers "sure".
// `--snapshot FILE` writes the update screen as a PNG, drawn by the
// rasteriser in the first frame that shows the download part way; the
// content server is throttled then, so such a frame exists on any machine.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/asset.h"
#include "startup/asset_loading_install.h"
#include "assets/bundle.h"
#include "assets/content_signature.h"
#include "assets/dependencies.h"
#include "assets/manifest.h"
#include "assets/player_settings.h"
#include "assets/scene.h"
#include "assets/utility.h"
#include "cli.h"
#include "client_session.h"
#include "devtools/content_build.h"
#include "devtools/content_install.h"
#include "devtools/content_server.h"
#include "devtools/content_signing.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/raster.h"
#include "engine/log.h"
#include "net/mina_client.h"
#include "scripthost/lua_manager.h"
#include "framework/app_const.h"
#include "startup/device_performance.h"
#include "startup/app_facade.h"
#include "startup/download_view.h"
#include "startup/main.h"
#include "startup/start_up_wnd_manager.h"
#include "ui/component.h"
#include "ui/toolkit.h"
#include "ui/ui_raster.h"
#include "ui/window.h"

namespace Tarnwell::app {
namespace {

namespace fs = std::filesystem;

constexpr double kVirtualSeconds = 3.0;
// The content server's pace with a snapshot asked for: the download of the
// demo's few kilobytes then spans many frames, and takes well under a second.
constexpr std::uint64_t kSnapshotBytesPerSecond = 40000;
// Bundles open and downloads run on worker threads in real time, which a
// virtual clock outpaces: the start-up is given this long to get there.
constexpr auto kStartUpRealLimit = std::chrono::seconds(20);

fs::path DemoContent() { return fs::path(TARNWELL_CONTENT_DIR) / "demo"; }

// A new, empty folder under the system's temporary folder.
fs::path MakeTemporaryRoot() {
  std::random_device seed;
  return fs::temp_directory_path() / ("tarnwell-demo-" + std::to_string(seed()) + std::to_string(seed()));
}

// What the content build wrote for the demo; root/content is what a content
// server would serve.
struct Packed {
  devtools::ContentBuildResult build;
  fs::path folder;
  std::string publicKey;  // the key the content is signed with
  fs::path privateKey;    // and its private half, in the root
};

// Makes a key pair in the root (never in the repository), signs the packed
// manifest with it and checks the signature with the key the app's settings
// will hold, as the client checks a downloaded manifest. The problem, or empty.
std::string SignAndVerify(const fs::path& root, Packed& packed) {
  std::string problem;
  const devtools::KeyFiles keys = devtools::GenerateKeyFiles(root / "keys" / "demo", problem);
  if (!problem.empty()) return "cannot make the demo's signing key: " + problem;
  problem =
      devtools::SignPackedContent(packed.folder, packed.build.manifestName, packed.build.suffixedName, keys.privateKey);
  if (!problem.empty()) return problem;
  packed.publicKey = keys.publicKeyText;
  packed.privateKey = keys.privateKey;
  const std::string& name = packed.build.manifestName;
  const auto read = [&](const std::string& file) {
    return Strata::Utility::ReadFile(packed.folder / file).value_or("");
  };
  problem = Strata::VerifyContent({packed.publicKey}, read(Strata::SignatureFileName(name)),
                                  read(Strata::Manifest::GetVersionFile(name)), read(name));
  return problem.empty() ? std::string() : "the demo content's signature does not verify: " + problem;
}

// The content packed into root/content (what a content server would serve),
// then installed from there into the root the way `tarnwell install` does.
std::string Install(const fs::path& content, const fs::path& root, Packed& packed) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return "cannot create " + root.string() + ": " + ec.message();
  packed.folder = root / "content";
  packed.build = devtools::BuildContent(content.string(), packed.folder.string());
  if (!packed.build.error.empty()) return "cannot pack the demo content: " + packed.build.error;
  if (std::string problem = SignAndVerify(root, packed); !problem.empty()) return problem;
  if (std::string problem = devtools::InstallPacked(packed.folder, root, {packed.publicKey}); !problem.empty()) {
    return "cannot install the demo content into " + root.string() + ": " + problem;
  }
  return {};
}

// Version 2: the demo source with content/demo/update laid over it, packed
// into root/served and signed with the installed version's key.
std::string PackUpdate(const fs::path& content, const fs::path& root, const Packed& installed, Packed& served) {
  const fs::path source = root / "source2";
  std::error_code ec;
  fs::copy(content, source, fs::copy_options::recursive, ec);
  if (!ec) fs::copy(content / "update", source, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return "cannot lay out version 2 of the demo content: " + ec.message();
  served.folder = root / "served";
  served.build = devtools::BuildContent(source.string(), served.folder.string());
  if (!served.build.error.empty()) return "cannot pack version 2 of the demo content: " + served.build.error;
  served.publicKey = installed.publicKey;
  return devtools::SignPackedContent(served.folder, served.build.manifestName, served.build.suffixedName,
                                     installed.privateKey);
}

// Points the installed configuration at the embedded account server.
std::string UseAccountServer(const fs::path& root, const devtools::ContentServer& server) {
  std::string base = server.BaseUrl();
  base.pop_back();  // the account path begins with "/"
  const std::string config =
      R"({"gameUrl": ")" + base + R"(", "source": "0", "gameKey": "66_1_1_1", "version": "1.0."})";
  return Strata::Utility::WriteFileAtomically(root / "package" / "gameconfig.json", config);
}

// The bundle an asset or scene was read from, or empty.
std::string OwnBundleOf(const std::shared_ptr<Strata::Dependencies>& dependencies) {
  return dependencies && dependencies->bundle ? dependencies->bundle->info.name : std::string();
}

std::string SceneBundle() {
  const auto scene = std::dynamic_pointer_cast<Strata::BundledScene>(Strata::Scene::main);
  return scene && scene->status == Strata::LoadableStatus::SuccessToLoad ? OwnBundleOf(scene->dependencies)
                                                                         : std::string();
}

bool ScriptsStarted() {
  auto* scripts = AppFacade::Instance().GetManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
  return scripts != nullptr && scripts->IsStarted();
}

// Frames until `done` holds, pausing between frames so the work on worker
// threads (bundle loads, the SDK's callbacks) keeps up; the frames run.
template <class Done>
std::int64_t RunUntil(engine::Engine& engine, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kStartUpRealLimit;
  std::int64_t frames = 0;
  while (!done() && std::chrono::steady_clock::now() < deadline && !engine.QuitRequested()) {
    engine.Step();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return frames;
}

lua::State* Scripts() {
  auto* scripts = AppFacade::Instance().GetManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
  return scripts != nullptr && scripts->IsStarted() ? scripts->State() : nullptr;
}

// The demo script's account of its SDK login; empty before the scripts run.
std::string LoginOutcome() {
  lua::State* lua = Scripts();
  return lua != nullptr ? lua->GetGlobal<std::string>("DemoState.login").value_or("") : std::string();
}

bool LoginAnswered() {
  const std::string outcome = LoginOutcome();
  return !outcome.empty() && outcome != "not tried" && outcome != "waiting for the SDK";
}

bool LoggedIn() { return LoginOutcome().rfind("logged in", 0) == 0; }

// The demo pools' preload has answered, ready or not.
bool PoolsAnswered() {
  lua::State* lua = Scripts();
  return lua != nullptr && lua->DoString<bool>("return PoolDemo == nil or PoolDemo.state.ready ~= nil").value_or(false);
}

std::string ScriptBundle() {
  const auto& cache = Strata::Asset::Cache();
  const auto main =
      cache.find(std::string(Tarnwell::LuaLoader::SCRIPT_ASSET_DIR) + std::string(Tarnwell::LuaManager::MAIN_FILE));
  if (main == cache.end()) return {};
  const auto asset = std::dynamic_pointer_cast<Strata::BundledAsset>(main->second);
  return asset ? OwnBundleOf(asset->dependencies) : std::string();
}

// Counts the engine's warning and error lines of the run.
class LogTally {
 public:
  LogTally() {
    id_ = engine::Log::AddAnyThreadListener([this](const engine::LogLine& line) {
      if (line.type == engine::LogType::Warning) ++warnings_;
      if (line.type == engine::LogType::Error || line.type == engine::LogType::Exception) ++errors_;
    });
  }
  ~LogTally() { engine::Log::RemoveListener(id_); }
  LogTally(const LogTally&) = delete;
  LogTally& operator=(const LogTally&) = delete;
  int Warnings() const { return warnings_; }
  int Errors() const { return errors_; }

 private:
  engine::LogListenerId id_ = 0;
  std::atomic<int> warnings_{0}, errors_{0};
};

const char* StageText(Tarnwell::Main::Stage stage) {
  using Stage = Tarnwell::Main::Stage;
  switch (stage) {
    case Stage::Created: return "created";
    case Stage::Configured: return "stage 1 (application configured)";
    case Stage::SplashShown: return "stage 2 (splash shown)";
    case Stage::FrameworkStarted: return "stage 3 (framework started)";
    case Stage::LoginSceneLoaded: return "stage 3 done (login scene loaded)";
  }
  return "?";
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Prints the run's outcome; true when the scripts are running.
bool Report(engine::Engine& engine, const LogTally& log) {
  const Tarnwell::Main* main = nullptr;
  if (engine::Object* host = engine.Find(Tarnwell::ManagerName::Game)) main = host->GetComponent<Tarnwell::Main>();
  if (main == nullptr) {
    std::printf("  the start-up component did not survive; nothing ran\n");
    return false;
  }
  engine::Settings& settings = engine.GetSettings();
  std::printf("  start-up    reached %s\n", StageText(main->CurrentStage()));
  std::printf("  memory      memoryLv %d, loadResLv %d\n",
              settings.GetInt(Tarnwell::DevicePerformance::MEMORY_LEVEL_KEY),
              settings.GetInt(Tarnwell::DevicePerformance::LOAD_RES_LEVEL_KEY));
  std::printf("  splash      %s\n", main->HealthTipsShown() ? "shown, then removed" : "not shown");
  const std::vector<std::string> managers = Facade::ManagerNames();
  std::printf("  managers    %zu on \"GameManager\": %s\n", managers.size(), Joined(managers).c_str());
  std::printf("  network     %s\n", Mina::MinaClient::app() != nullptr
                                        ? "\"onResourceInitFinish\" delivered; socket client created"
                                        : "no socket client");
  const std::string sceneBundle = SceneBundle();
  std::printf("  scene       \"%s\"%s\n", engine.ActiveSceneName().c_str(),
              sceneBundle.empty() ? ", not from a bundle" : (" from " + sceneBundle).c_str());

  auto* scripts = AppFacade::Instance().GetManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
  const bool started = scripts != nullptr && scripts->IsStarted() && scripts->State() != nullptr;
  const std::string scriptBundle = ScriptBundle();
  const bool fromBundles = started && !scriptBundle.empty() && !sceneBundle.empty();
  if (started) {
    lua::State& lua = *scripts->State();
    std::printf("  scripts     started: Main %s, GlobalFunc.GoToLoginUI %s, LateUpdate called %d times (%.2f s)\n",
                lua.GetGlobal<bool>("DemoState.mainCalled").value_or(false) ? "ran" : "did not run",
                lua.GetGlobal<bool>("DemoState.loginShown").value_or(false) ? "ran" : "did not run",
                lua.GetGlobal<int>("DemoState.frames").value_or(0),
                lua.GetGlobal<double>("DemoState.seconds").value_or(0));
    std::printf("  script files read from %s (%zu held)\n", scriptBundle.empty() ? "no bundle" : scriptBundle.c_str(),
                scripts->Loader()->HeldAssetCount());
    std::printf("  login       %s\n", LoginOutcome().c_str());
    const auto poolsReady = lua.GetGlobal<bool>("PoolDemo.state.ready");
    std::printf("  pools       %s: %d taken, %d returned\n", poolsReady.value_or(false) ? "ready" : "not ready",
                lua.GetGlobal<int>("PoolDemo.state.taken").value_or(0),
                lua.GetGlobal<int>("PoolDemo.state.returned").value_or(0));
  } else {
    std::printf("  scripts     not started\n");
  }
  std::printf("  log         %d warnings, %d errors\n", log.Warnings(), log.Errors());
  return fromBundles && main->CurrentStage() == Tarnwell::Main::Stage::LoginSceneLoaded;
}

// The packed bundles, one line.
std::string BundleList(const Packed& packed) {
  std::vector<std::string> names;
  for (const auto& bundle : packed.build.bundles) names.push_back(bundle.name);
  return Joined(names);
}

// Follows the update screen frame by frame: prints its progress, answers
// its size prompt the way a player who agrees would, and says how it ended.
class UpdateWatcher {
 public:
  UpdateWatcher(engine::Engine& engine, std::string snapshot) : engine_(engine), snapshot_(std::move(snapshot)) {}

  void Frame() {
    Tarnwell::DownloadView* view = View();
    if (view == nullptr || view->Screen() == nullptr || view->Screen()->UpdateWindow() == nullptr) return;
    using Phase = Tarnwell::DownloadView::Phase;
    ui::Component& pane = *view->Screen()->UpdateWindow()->ContentPane();
    const Phase phase = view->CurrentPhase();
    if (phase == Phase::AskingPlayer && !answered_) AnswerPrompt(pane);
    // The bar shows the download from the frame after it starts (before, the sizing's 100 %).
    if (phase == Phase::Downloading && !downloadSeen_) {
      downloadSeen_ = true;
    } else if (phase == Phase::Downloading || phase == Phase::Verifying || phase == Phase::Saving) {
      ShowProgress(*view);
      if (phase == Phase::Downloading) TakeSnapshotMidDownload(*view);
    }
    if (phase == Phase::Failed && !failureShown_) {
      failureShown_ = true;
      std::printf("  update      failed: %s\n", view->LastProblem().c_str());
    }
    if (phase == Phase::Done && !finished_) {
      finished_ = true;
      ShowProgress(*view);
      Summary(*view);
    }
  }
  bool Finished() const { return finished_; }
  // No snapshot was asked for, or it was written.
  bool SnapshotDone() const { return snapshot_.empty() || snapshotWritten_; }

 private:
  Tarnwell::DownloadView* View() const {
    engine::Object* holder = engine_.Find("UpdateView");
    return holder != nullptr ? holder->GetComponent<Tarnwell::DownloadView>() : nullptr;
  }

  void AnswerPrompt(ui::Component& pane) {
    answered_ = true;
    const auto* text = pane.GetChild<ui::TextField>("Txt_Tip");
    auto* sure = pane.GetChild<ui::Button>("Btn_Sure");
    std::printf("  update      on a mobile network it asks: \"%s\"; the demo answers \"%s\"\n",
                text ? text->Text().c_str() : "", sure ? sure->Title().c_str() : "");
    if (sure != nullptr) sure->Click();
  }

  // The bar's value and text whenever it passes another quarter.
  void ShowProgress(Tarnwell::DownloadView& view) {
    const ui::ProgressBar* bar = view.Screen()->ProgressValue();
    const ui::TextField* text = view.Screen()->TxtTipsValue();
    if (bar == nullptr) return;
    const int percent = static_cast<int>(bar->Value());
    const int quarter = percent / 25;
    if (quarter == lastQuarter_) return;
    lastQuarter_ = quarter;
    std::printf("  update      %3d%% %s\n", percent, text ? text->Text().c_str() : "");
  }

  // The screen as the player sees it, once, while the bar is part way.
  void TakeSnapshotMidDownload(Tarnwell::DownloadView& view) {
    if (snapshot_.empty() || snapshotTried_) return;
    const ui::ProgressBar* bar = view.Screen()->ProgressValue();
    if (bar == nullptr || bar->Value() <= 0 || bar->Value() >= 100) return;
    snapshotTried_ = true;
    const engine::Image picture = ui::DrawScreenWithUi(engine_, ui::Toolkit::Default(), engine::DrawOptions{});
    const std::string problem = engine::WriteFileAtomically(snapshot_, picture.EncodePng());
    if (!problem.empty()) {
      std::printf("  snapshot    cannot write %s: %s\n", snapshot_.c_str(), problem.c_str());
      return;
    }
    snapshotWritten_ = true;
    std::printf("  snapshot    the update screen at %d%%, %dx%d pixels, written to %s\n",
                static_cast<int>(bar->Value()), picture.Width(), picture.Height(), snapshot_.c_str());
  }

  void Summary(const Tarnwell::DownloadView& view) {
    const std::vector<std::string>& files = view.DownloadedFiles();
    std::string names;
    for (const std::string& name : files) names += (names.empty() ? "" : ", ") + name;
    std::printf("  update      downloaded %zu bundles, %s (%llu bytes)%s%s; version record %s\n", files.size(),
                Strata::Utility::FormatBytes(view.DownloadedBytes()).c_str(),
                static_cast<unsigned long long>(view.DownloadedBytes()), names.empty() ? "" : ": ", names.c_str(),
                view.VersionSaved() ? "saved" : "unchanged");
  }

  engine::Engine& engine_;
  std::string snapshot_;  // where the snapshot goes; empty for none
  bool snapshotTried_ = false, snapshotWritten_ = false;
  bool answered_ = false, failureShown_ = false, finished_ = false, downloadSeen_ = false;
  int lastQuarter_ = -1;
};

// The updated script's line, empty before the scripts run.
std::string Greeting() {
  lua::State* lua = Scripts();
  return lua != nullptr ? lua->GetGlobal<std::string>("DemoGreeting").value_or("") : std::string();
}

// The asset loader serves the run's scene load and script files, and steps
// aside afterwards.
class AssetLoadingForTheRun {
 public:
  AssetLoadingForTheRun() { Strata::InstallAssetLoading(); }
  ~AssetLoadingForTheRun() { Strata::RemoveAssetLoading(); }
  AssetLoadingForTheRun(const AssetLoadingForTheRun&) = delete;
  AssetLoadingForTheRun& operator=(const AssetLoadingForTheRun&) = delete;
};

int RunDemo(const fs::path& content, const fs::path& root, const fs::path& sdkConfig, engine::Reachability network,
            const std::string& snapshot) {
  Packed packed, served;
  std::string problem = Install(content, root, packed);
  // The SDK stand-in reads its rehearsal file from the root.
  if (problem.empty()) problem = Strata::Utility::CopyFileAtomically(sdkConfig, root / "vroxcore.json");
  if (problem.empty()) problem = PackUpdate(content, root, packed, served);
  devtools::ContentServerOptions serverOptions;
  serverOptions.contentDir = served.folder.string();
  serverOptions.manifestName = served.build.manifestName;
  if (!snapshot.empty()) serverOptions.faults.bytesPerSecond = kSnapshotBytesPerSecond;
  devtools::ContentServer server(serverOptions);
  if (problem.empty()) {
    try {
      server.Start(0);
      problem = UseAccountServer(root, server);
    } catch (const std::exception& e) {
      problem = std::string("cannot start the demo's content server: ") + e.what();
    }
  }
  if (!problem.empty()) {
    return WorkFailed("demo", problem);
  }
  std::printf("tarnwell demo: the demo content packed and installed in %s\n", root.string().c_str());
  std::printf("  packed      manifest \"%s\" version %d: %s, built into package/%s\n",
              packed.build.manifestName.c_str(), packed.build.version, BundleList(packed).c_str(),
              std::string(Strata::Utility::buildPath).c_str());
  std::printf("  signed      %s with a new Ed25519 key; the signature verifies with the key in the app's settings\n",
              Strata::SignatureFileName(packed.build.manifestName).c_str());
  std::printf("  served      version %d at %s: %s\n", served.build.version, server.BaseUrl().c_str(),
              BundleList(served).c_str());
  LogTally log;
  bool reachedScripts = false, loggedIn = false, updated = false, snapshotDone = false;
  std::string greeting;
  {
    AssetLoadingForTheRun assetLoading;
    ClientSession session({.root = root.string(), .luaDir = std::nullopt, .clock = engine::ClockKind::Virtual});
    if (!session.Start()) {
      return WorkFailed("demo", "the demo's start-up scene cannot be loaded");
    }
    engine::Engine& engine = session.Engine();
    engine.GetDevice().SetNetworkReachability(network);
    UpdateWatcher update(engine, snapshot);
    // The scripts' asynchronous work (the SDK login, the pools' template
    // loads) answers in real time; the frames after it show the pools at work.
    std::int64_t frames = RunUntil(engine, [&update] {
      update.Frame();
      return update.Finished() && ScriptsStarted();
    });
    updated = update.Finished();
    snapshotDone = update.SnapshotDone();
    frames += RunUntil(engine, [] { return LoginAnswered() && PoolsAnswered(); });
    frames += engine.RunSeconds(kVirtualSeconds);
    std::printf("  ran         %lld frames (the start-up, then %.1f s on a virtual clock)\n",
                static_cast<long long>(frames), kVirtualSeconds);
    reachedScripts = Report(engine, log);
    loggedIn = LoggedIn();
    greeting = Greeting();
  }
  server.Stop();
  if (!updated) {
    std::printf("tarnwell demo: the hot update did not complete (see \"update\" above)\n");
    return 1;
  }
  if (!snapshotDone) {
    std::printf("tarnwell demo: no snapshot of the update screen mid-download was written\n");
    return 1;
  }
  if (!reachedScripts) {
    std::printf("tarnwell demo: the start-up did not reach the scripts running from bundles\n");
    return 1;
  }
  if (!loggedIn) {
    std::printf("tarnwell demo: the SDK login did not succeed (see \"login\" above)\n");
    return 1;
  }
  std::printf("  content     %s\n", greeting.c_str());
  return 0;
}

}  // namespace

int RunDemoCommand(const Args& args) {
  auto parser = CommandParser("demo",
                              "Packs the demo content, installs version 1 into a fresh root, serves "
                              "version 2 and runs the client through its start-up and hot update, "
                              "printing what happened.");
  std::string sdkConfigText = (DemoContent() / "vroxcore.json").string();
  parser->add_option("--sdk-config", sdkConfigText, "the SDK stand-in's rehearsal file")->capture_default_str();
  std::string networkText = "wifi";
  parser->add_option("--network", networkText, "the network the phone is on: wifi or carrier (asks before a download)")
      ->check(CLI::IsMember({"wifi", "carrier"}))
      ->capture_default_str();
  std::string snapshot;
  parser->add_option("--snapshot", snapshot, "write the update screen mid-download as a PNG to FILE");
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  const fs::path sdkConfig = sdkConfigText;
  std::error_code ec;
  if (!fs::is_regular_file(sdkConfig, ec)) return UsageError("demo", "no SDK file " + sdkConfig.string());
  const fs::path root = MakeTemporaryRoot();
  const engine::Reachability network =
      networkText == "carrier" ? engine::Reachability::Carrier : engine::Reachability::LocalArea;
  if (!snapshot.empty()) {
    const fs::path folder = fs::absolute(snapshot, ec).parent_path();
    if (ec || !fs::is_directory(folder, ec)) return UsageError("demo", "no folder for the snapshot " + snapshot);
  }
  const int result = RunDemo(DemoContent(), root, sdkConfig, network, snapshot);
  fs::remove_all(root, ec);
  std::fflush(stdout);
  return result;
}

}  // namespace Tarnwell::app
