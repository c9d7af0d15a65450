// `tarnwell run --root DIR [--lua-dir DIR] [--frames N | --seconds S] [--dev]`: the
// client on an installed package. The root holds package/ (streaming assets),
// data/ (persistent data) and cache/ (temporary cache). The built-in start-up
// scene "package/StartUp.scene" is loaded, the start-up message is delivered
// the way the phone's platform layer would, and frames run on the real clock
// until the limit, a quit request or Ctrl-C. `--dev` is the development mode
// for content authors: downloaded manifests are taken without a signature.

#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "cli.h"
#include "client_session.h"
#include "engine/engine.h"

namespace tarnwell::app {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> interruptRequested{false};

extern "C" void OnInterrupt(int) { interruptRequested = true; }

struct RunOptions {
  std::string root;
  std::optional<std::string> luaDir;
  std::optional<long long> frames;
  std::optional<double> seconds;
  bool development = false;
};

std::optional<long long> ParseCount(const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<double> ParseSeconds(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  return value;
}

// Fills `options` from the arguments; returns the problem, or empty.
std::string ParseRunArguments(const Args& args, RunOptions& options) {
  bool haveRoot = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--dev") {
      options.development = true;
      continue;
    }
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name != "--root" && name != "--lua-dir" && name != "--frames" && name != "--seconds") {
      return "unknown option '" + args[i] + "'";
    }
    if (!value) {
      if (i + 1 >= args.size()) return "option " + name + " needs a value";
      value = args[++i];
    }
    if (name == "--root") {
      if (haveRoot) return "--root given twice";
      options.root = *value;
      haveRoot = true;
    } else if (name == "--lua-dir") {
      if (options.luaDir) return "--lua-dir given twice";
      options.luaDir = *value;
    } else if (name == "--frames") {
      if (options.frames) return "--frames given twice";
      options.frames = ParseCount(*value);
      if (!options.frames) return "--frames needs a whole number of frames, not '" + *value + "'";
    } else {
      if (options.seconds) return "--seconds given twice";
      options.seconds = ParseSeconds(*value);
      if (!options.seconds) return "--seconds needs a number of seconds, not '" + *value + "'";
    }
  }
  if (!haveRoot) return "--root DIR is required";
  if (options.frames && options.seconds) return "give --frames or --seconds, not both";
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
  ClientSession session({.root = options.root,
                         .luaDir = options.luaDir,
                         .clock = engine::ClockKind::Real,
                         .development = options.development});
  engine::Engine& engine = session.Engine();
  if (!session.Start()) {
    return UsageError("run", "the start-up scene of '" + options.root + "' cannot be loaded");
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
  RunOptions options;
  if (std::string problem = ParseRunArguments(args, options); !problem.empty()) return UsageError("run", problem);
  if (std::string problem = CheckRoot(options); !problem.empty()) return UsageError("run", problem);
  return RunClient(options);
}

}  // namespace tarnwell::app
