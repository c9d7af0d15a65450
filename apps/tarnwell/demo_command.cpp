// `tarnwell demo`: installs the demo content's package into a fresh
// temporary root, runs the client on it with the demo scripts for a few
// seconds of frames on a virtual clock, and prints what happened: the
// start-up's stages, the managers, the network bridge, the login scene and
// the scripts. Exits 0 when the start-up reached the running scripts, 1
// (after saying where it stopped) otherwise.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "cli.h"
#include "client_session.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "net/mina_client.h"
#include "scripthost/lua_manager.h"
#include "startup/app_const.h"
#include "startup/device_performance.h"
#include "startup/facade.h"
#include "startup/main.h"

namespace tarnwell::app {
namespace {

namespace fs = std::filesystem;

constexpr double kVirtualSeconds = 3.0;

fs::path DemoContent() { return fs::path(TARNWELL_CONTENT_DIR) / "demo"; }

// A new, empty folder under the system's temporary folder.
fs::path MakeTemporaryRoot() {
  std::random_device seed;
  return fs::temp_directory_path() / ("tarnwell-demo-" + std::to_string(seed()) + std::to_string(seed()));
}

// Copies the content's package/ as an installed root holds it; the problem, or empty.
std::string Install(const fs::path& content, const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (!ec) fs::copy(content / "package", root / "package", fs::copy_options::recursive, ec);
  return ec ? "cannot install the demo content into " + root.string() + ": " + ec.message() : std::string();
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
  std::printf("  scene       \"%s\"\n", engine.ActiveSceneName().c_str());

  auto* scripts = AppFacade::Instance().GetManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
  const bool started = scripts != nullptr && scripts->IsStarted() && scripts->State() != nullptr;
  if (started) {
    lua::State& lua = *scripts->State();
    std::printf("  scripts     started: Main %s, GlobalFunc.GoToLoginUI %s, LateUpdate called %d times (%.2f s)\n",
                lua.GetGlobal<bool>("DemoState.mainCalled").value_or(false) ? "ran" : "did not run",
                lua.GetGlobal<bool>("DemoState.loginShown").value_or(false) ? "ran" : "did not run",
                lua.GetGlobal<int>("DemoState.frames").value_or(0),
                lua.GetGlobal<double>("DemoState.seconds").value_or(0));
  } else {
    std::printf("  scripts     not started\n");
  }
  std::printf("  log         %d warnings, %d errors\n", log.Warnings(), log.Errors());
  return started && main->CurrentStage() == Tarnwell::Main::Stage::LoginSceneLoaded;
}

int RunDemo(const fs::path& content, const fs::path& root) {
  if (std::string problem = Install(content, root); !problem.empty()) {
    std::fprintf(stderr, "tarnwell: %s\n", problem.c_str());
    return 1;
  }
  std::printf("tarnwell demo: the demo content installed in %s\n", root.string().c_str());
  LogTally log;
  bool reachedScripts = false;
  {
    ClientSession session({.root = root.string(),
                           .luaDir = (content / "Code" / "Tarnwell" / "Lua").string(),
                           .clock = engine::ClockKind::Virtual});
    if (!session.Start()) {
      std::fprintf(stderr, "tarnwell: the demo's start-up scene cannot be loaded\n");
      return 1;
    }
    const std::int64_t frames = session.Engine().RunSeconds(kVirtualSeconds);
    std::printf("  ran         %lld frames (%.1f s on a virtual clock)\n", static_cast<long long>(frames),
                kVirtualSeconds);
    reachedScripts = Report(session.Engine(), log);
  }
  if (!reachedScripts) std::printf("tarnwell demo: the start-up did not reach the running scripts\n");
  return reachedScripts ? 0 : 1;
}

}  // namespace

int RunDemoCommand(const Args& args) {
  if (!args.empty()) return UsageError("demo", "'demo' takes no arguments");
  const fs::path root = MakeTemporaryRoot();
  const int result = RunDemo(DemoContent(), root);
  std::error_code ec;
  fs::remove_all(root, ec);
  std::fflush(stdout);
  return result;
}

}  // namespace tarnwell::app
