// `tarnwell run --root DIR [--lua-dir DIR] [--frames N | --seconds S] [--virtual] [--dev]`: the
// client on an installed package. The root holds package/ (streaming assets),
// data/ (persistent data) and cache/ (temporary cache). The built-in start-up
// scene "package/StartUp.scene" is loaded, the start-up message is delivered
// the way the phone's platform layer would, and frames run on the real clock
// (or, with --virtual, on a virtual clock at a fixed step without pacing) until
// the limit, a quit request or Ctrl-C. `--dev` is the development mode for
// content authors: downloaded manifests are taken without a signature.

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "cli.h"
#include "client_session.h"
#include "engine/engine.h"
#include "engine/input.h"

namespace Tarnwell::app {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> interruptRequested{false};

extern "C" void OnInterrupt(int) { interruptRequested = true; }

struct RunOptions {
  std::string root;
  std::optional<std::string> luaDir;
  std::optional<long long> frames;
  std::optional<double> seconds;
  bool virtualClock = false;
  bool development = false;
  std::optional<std::string> input;  // the pointer's script (engine/input.h), already read
};

// The text of an input script, checked; the problem, or empty.
std::string ReadInputScript(const std::string& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "--input '" + file + "' cannot be read";
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string problem;
  if (engine::Input probe; !probe.LoadScript(text, &problem)) return "--input '" + file + "': " + problem;
  return {};
}

// A folder we can list; returns the problem, or empty.
std::string CheckReadableFolder(const std::string& what, const std::string& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return what + " '" + folder + "' does not exist";
  if (!fs::is_directory(folder, ec)) return what + " '" + folder + "' is not a folder";
  fs::directory_iterator listing(folder, ec);
  if (ec) return what + " '" + folder + "' cannot be read: " + ec.message();
  return {};
}

std::string CheckRoot(const RunOptions& options) {
  if (std::string problem = CheckReadableFolder("root", options.root); !problem.empty()) return problem;
  const fs::path scene = fs::path(options.root) / "package" / kStartUpScene;
  std::error_code ec;
  if (!fs::is_regular_file(scene, ec)) return "root '" + options.root + "' holds no package/" + kStartUpScene;
  if (options.luaDir) return CheckReadableFolder("--lua-dir", *options.luaDir);
  return {};
}

int RunClient(const RunOptions& options) {
  const engine::ClockKind clock = options.virtualClock ? engine::ClockKind::Virtual : engine::ClockKind::Real;
  ClientSession session(
      {.root = options.root, .luaDir = options.luaDir, .clock = clock, .development = options.development});
  engine::Engine& engine = session.Engine();
  if (options.input) engine.GetInput().LoadScript(*options.input);
  if (!session.Start()) {
    return WorkFailed("run", "the start-up scene of '" + options.root + "' cannot be loaded");
  }

  interruptRequested = false;
  auto previous = std::signal(SIGINT, OnInterrupt);
  const engine::HookId watchInterrupt = engine.AddFrameHook(engine::FramePhase::EndOfFrame, [&engine] {
    if (interruptRequested) engine.Quit();
  });
  if (options.frames) {
    engine.RunFrames(*options.frames);
  } else if (options.seconds) {
    engine.RunSeconds(*options.seconds);
  } else {
    while (!engine.QuitRequested()) engine.RunFrames(1);
  }
  engine.RemoveFrameHook(watchInterrupt);
  engine.Shutdown();
  std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
  return 0;
}

}  // namespace

int RunRunCommand(const Args& args) {
  auto parser = CommandParser("run",
                              "Runs the client on an installed root until the frame or time limit, "
                              "a quit request or Ctrl-C.");
  RunOptions options;
  parser->add_option("--root", options.root, "the installed root: package/, data/, cache/")->required();
  parser->add_option("--lua-dir", options.luaDir, "serve the script files from this plain folder");
  CLI::Option* frames =
      parser->add_option("--frames", options.frames, "stop after N frames")->check(FiniteNonNegative());
  parser->add_option("--seconds", options.seconds, "stop after S seconds of clock time")
      ->check(FiniteNonNegative())
      ->excludes(frames);
  parser
      ->add_flag("--virtual", options.virtualClock,
                 "run the frames on a virtual clock at a fixed step, as fast as the machine goes")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  parser
      ->add_flag("--dev", options.development, "development mode: take downloaded manifests without a valid signature")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  std::optional<std::string> inputFile;
  parser->add_option("--input", inputFile, "feed the pointer from this script of timed entries");
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  if (std::string problem = CheckRoot(options); !problem.empty()) return UsageError("run", problem);
  if (inputFile) {
    std::string text;
    if (std::string problem = ReadInputScript(*inputFile, text); !problem.empty()) return UsageError("run", problem);
    options.input = std::move(text);
  }
  return RunClient(options);
}

}  // namespace Tarnwell::app
