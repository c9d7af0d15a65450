// `tarnwell sound --root DIR [--script FILE] --seconds S --mix OUT.wav`: runs
// a Lua script that plays sounds and writes what the listener heard as a WAV
// file (48 kHz, 16-bit stereo).
//
// DIR is a content source (a folder with build.json, such as content/demo),
// which is packed into a temporary installed root first, or an installed
// root (package/ with its bundles and PlayerSettings.json). The script is the
// run's main script: the script host calls its `Main()`, then
// `LateUpdate(deltaTime)` every frame, and it reaches the sound manager
// through `LuaHelper.GetSoundManager()`. Without --script the content's
// "Code/Tarnwell/Lua/SoundDemo.lua.txt" is played. Frames run on the virtual
// clock, as fast as the machine goes; the mixer renders exactly S seconds.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "startup/asset_loading_install.h"
#include "assets/updater.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "audio/sound_manager.h"
#include "cli.h"
#include "devtools/content_build.h"
#include "devtools/content_install.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "scripthost/lua_manager.h"
#include "scripthost/script_host_components.h"
#include "framework/app_const.h"
#include "framework/facade.h"
#include "startup/app_facade.h"
#include "startup/startup_components.h"

namespace Tarnwell::app {

struct SoundOptions {
  std::string root;
  std::optional<std::string> script;
  double seconds = 0;
  std::string mix;
};

int RunSound(const SoundOptions& options);

namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "sound";
constexpr const char* kDefaultScript = "Code/Tarnwell/Lua/SoundDemo.lua.txt";
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kLongestMix = 600;  // ten minutes: the WAV stays a sensible size
constexpr auto kManifestWait = std::chrono::seconds(20);

bool IsContentSource(const fs::path& root) {
  std::error_code ec;
  return fs::is_regular_file(root / std::string(devtools::kBuildFileName), ec);
}

// A scratch folder for the run, removed with it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("tarnwell-sound-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Packs a content source and installs it into `root`, as `tarnwell pack`
// and `tarnwell install` would. The problem, or empty.
std::string PackInto(const fs::path& content, const fs::path& packed, const fs::path& root) {
  const auto built = devtools::BuildContent(content.string(), packed.string());
  if (!built.error.empty()) return "cannot pack " + content.string() + ": " + built.error;
  return devtools::InstallPacked(packed, root);
}

// Error lines of the run, to tell the user what went wrong in the script.
class ErrorLines {
 public:
  ErrorLines()
      : id_(engine::Log::AddAnyThreadListener([this](const engine::LogLine& line) {
          if (line.type != engine::LogType::Error) return;
          std::lock_guard lock(mutex_);
          lines_.push_back(line.message);
        })) {}
  ~ErrorLines() { engine::Log::RemoveListener(id_); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  engine::LogListenerId id_;
};

bool WaitForManifests(engine::Engine& engine, std::string& problem) {
  Strata::Updater::EnsureCreated(engine);
  auto initialize = Strata::Versions::InitializeAsync();
  const auto deadline = std::chrono::steady_clock::now() + kManifestWait;
  while (!initialize->isDone()) {
    if (std::chrono::steady_clock::now() > deadline) {
      problem = "the package's manifests did not load";
      return false;
    }
    engine.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (initialize->status != Strata::OperationStatus::Success) {
    problem = "the package's manifests cannot be read: " + initialize->error;
    return false;
  }
  return true;
}

struct MixResult {
  std::vector<float> samples;
  std::string problem;
};

// One run: the engine on the root, the sound manager and the script host
// added as the start-up adds them, the script started, S seconds rendered.
MixResult Render(const fs::path& root, const fs::path& luaDir, double seconds) {
  Tarnwell::RegisterStartupComponents();
  Tarnwell::RegisterScriptHostComponents();
  Strata::InstallAssetLoading();
  AppFacade::Reset();
  Tarnwell::AppConst::ResetRuntimeValues();
  Strata::Versions::Reset();
  MixResult result;
  {
    engine::Engine engine(engine::EngineOptions{.root = root,
                                                .clock = engine::ClockKind::Virtual,
                                                .virtualFrameSeconds = kFrameSeconds,
                                                .launchArguments = {{"lua-dir", luaDir.string()}}});
    engine.GetDevice().SetTargetFrameRate(0);
    if (WaitForManifests(engine, result.problem)) {
      engine::Object* host = engine.CreateObject("GameManager");
      host->SetSurvivesSceneLoads(true);
      AppFacade& facade = AppFacade::Instance();
      auto* scripts = facade.AddManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
      facade.AddManager<Tarnwell::SoundManager>(Tarnwell::ManagerName::Sound);
      engine.Step();  // the managers start: the sound groups are built
      engine::AudioOutput& audio = engine.GetAudio();
      if (!audio.Ready()) {
        result.problem = audio.Problem();
      } else if (scripts == nullptr || !scripts->InitStart(false)) {
        result.problem = "the script did not start";
      } else {
        audio.StartRecording();
        engine.RunFrames(static_cast<std::int64_t>(std::llround(seconds / kFrameSeconds)));
        result.samples = audio.StopRecording();
      }
    }
    engine.Shutdown();
  }
  AppFacade::Reset();
  Strata::Versions::Reset();
  Strata::RemoveAssetLoading();
  return result;
}

double Peak(const std::vector<float>& samples) {
  double peak = 0;
  for (float s : samples) peak = std::max(peak, static_cast<double>(std::fabs(s)));
  return peak;
}

}  // namespace

int RunSound(const SoundOptions& options) {
  const fs::path given = options.root;
  std::error_code ec;
  if (!fs::is_directory(given, ec)) return UsageError(kCommand, "root '" + options.root + "' is not a folder");
  const bool source = IsContentSource(given);
  if (!source && !fs::is_regular_file(given / "package" / "PlayerSettings.json", ec)) {
    return UsageError(kCommand, "root '" + options.root + "' is neither content (with " +
                                    std::string(devtools::kBuildFileName) +
                                    ") nor an installed root (with package/PlayerSettings.json)");
  }
  const fs::path script = options.script ? fs::path(*options.script) : given / kDefaultScript;
  if (!fs::is_regular_file(script, ec)) {
    return UsageError(kCommand, options.script
                                    ? "no script file '" + script.string() + "'"
                                    : "give --script FILE: '" + options.root + "' holds no " + kDefaultScript);
  }

  ScratchFolder scratch;
  const fs::path root = source ? scratch.Path() / "root" : given;
  if (source) {
    const std::string problem = PackInto(given, scratch.Path() / "packed", root);
    if (!problem.empty()) return WorkFailed(kCommand, problem);
  }
  // The script is the run's main script.
  const fs::path luaDir = scratch.Path() / "lua";
  fs::create_directories(luaDir, ec);
  fs::copy_file(script, luaDir / "Main.lua.txt", fs::copy_options::overwrite_existing, ec);
  if (ec) return WorkFailed(kCommand, "cannot read the script '" + script.string() + "': " + ec.message());

  // The engine's own chatter (bundle loads, script timings) stays out of the
  // way; errors are gathered and shown below.
  engine::Log::SetConsoleOutput(false);
  ErrorLines errors;
  const MixResult mix = Render(root, luaDir, options.seconds);
  if (!mix.problem.empty()) return WorkFailed(kCommand, mix.problem);
  if (std::string problem =
          engine::WriteWav(options.mix, mix.samples, engine::AudioOutput::kChannels, engine::AudioOutput::kFrequency);
      !problem.empty()) {
    return WorkFailed(kCommand, "cannot write " + options.mix + ": " + problem);
  }
  const std::vector<std::string> problems = errors.Lines();
  for (const std::string& line : problems)
    std::fprintf(stderr, "tarnwell %s: the run said: %s\n", kCommand, line.c_str());
  std::printf("tarnwell sound: wrote %s: %.2f s, %d Hz stereo, peak %.2f\n", options.mix.c_str(), options.seconds,
              engine::AudioOutput::kFrequency, Peak(mix.samples));
  return problems.empty() ? kExitOk : kExitFailed;
}

int RunSoundCommand(const Args& args) {
  auto parser =
      CommandParser(kCommand, "Plays a Lua script's sounds and writes what the listener heard as a WAV file.");
  SoundOptions options;
  std::string script;
  parser->add_option("--root", options.root, "content (a folder with build.json) or an installed root")->required();
  parser->add_option("--script", script,
                     "the Lua script to play (default: the content's " + std::string(kDefaultScript) + ")");
  parser->add_option("--seconds", options.seconds, "seconds of sound to render, at most 600")
      ->required()
      ->check(FiniteNonNegative())
      ->check(CLI::Range(0.0, kLongestMix));
  parser->add_option("--mix", options.mix, "the WAV file to write")->required();
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  if (!script.empty()) options.script = script;
  return RunSound(options);
}

}  // namespace Tarnwell::app
