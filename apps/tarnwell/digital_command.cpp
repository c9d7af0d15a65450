// `tarnwell digital [--seconds S] [--referee FILE] [--snapshot OUT.png]
// [--size WxH]`: a Lua referee builds a scene of flying bullets and drifting
// cubes with the digital components and judges what happens: it prints each
// contact and finished move as it sees them, in order. After S seconds of
// frames on the virtual clock the screen is written as a PNG snapshot.
//
// The referee is the run's main script: the script host calls its `Main()`,
// then `LateUpdate(deltaTime)` every frame. Without --referee the content's
// "battle/digital/Referee.lua.txt" plays.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "cli.h"
#include "client_session.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/raster.h"
#include "framework/app_const.h"
#include "framework/facade.h"
#include "scripthost/lua_manager.h"
#include "startup/app_facade.h"
#include "startup/ui_link.h"
#include "ui/toolkit.h"

namespace Tarnwell::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "digital";
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kLongestRun = 600;
constexpr int kDesignWidth = 1920, kDesignHeight = 1080;

fs::path DefaultReferee() { return fs::path(TARNWELL_CONTENT_DIR) / "battle" / "digital" / "Referee.lua.txt"; }

struct DigitalOptions {
  double seconds = 5;
  std::string referee = DefaultReferee().string();
  std::string snapshot = "digital.png";
  int width = 960, height = 540;
};

// A scratch root for the run (package/, data/, cache/ and the scripts'
// folder), removed with it.
class ScratchRoot {
 public:
  ScratchRoot() {
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("tarnwell-digital-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(path_ / "package");
    fs::create_directories(path_ / "lua");
  }
  ~ScratchRoot() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

bool ParseSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 16 || h < 16 || w > 4096 || h > 4096) return false;
  width = w;
  height = h;
  return true;
}

// The first error line of the run, to say what went wrong in the referee.
class FirstError {
 public:
  FirstError()
      : id_(engine::Log::AddMainThreadListener([this](const engine::LogLine& line) {
          if (line.type == engine::LogType::Error && first_.empty()) first_ = line.message;
        })) {}
  ~FirstError() { engine::Log::RemoveListener(id_); }
  const std::string& Text() const { return first_; }

 private:
  std::string first_;
  engine::LogListenerId id_;
};

int RunDigital(const DigitalOptions& options) {
  std::error_code ec;
  if (!fs::is_regular_file(options.referee, ec)) {
    return UsageError(kCommand, "referee '" + options.referee + "' is not a file");
  }
  ScratchRoot root;
  fs::copy_file(options.referee, root.Path() / "lua" / "Main.lua.txt", ec);
  if (ec) return WorkFailed(kCommand, "cannot read the referee: " + ec.message());
  FirstError errors;
  ClientSession session(
      {.root = root.Path().string(), .luaDir = (root.Path() / "lua").string(), .clock = engine::ClockKind::Virtual});
  engine::Engine& engine = session.Engine();
  engine.GetDevice().Screen().width = options.width;
  engine.GetDevice().Screen().height = options.height;
  engine.GetDevice().SetTargetFrameRate(0);
  // What the start-up sets up before scripts run: the UI toolkit and the
  // tweens it drives, the design resolution, the fixed step.
  Tarnwell::ConnectUiToolkit(engine);
  ui::Toolkit::Default().SetContentScaleFactor(kDesignWidth, kDesignHeight);
  engine::Object* host = engine.CreateObject("GameManager");
  host->SetSurvivesSceneLoads(true);
  auto* scripts = AppFacade::Instance().AddManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
  engine.Step();
  if (scripts == nullptr || !scripts->InitStart(false)) {
    return WorkFailed(kCommand, "the referee did not start" + (errors.Text().empty() ? "" : ": " + errors.Text()));
  }
  engine.RunFrames(static_cast<std::int64_t>(std::llround(options.seconds / kFrameSeconds)));
  std::fflush(stdout);
  if (!errors.Text().empty()) return WorkFailed(kCommand, "the referee failed: " + errors.Text());
  if (engine::Camera::AllCameras(engine).empty()) return WorkFailed(kCommand, "the referee made no camera");
  const engine::Image picture = engine::DrawScreen(engine, engine::DrawOptions{});
  const std::string png = picture.EncodePng();
  if (png.empty()) return WorkFailed(kCommand, "the snapshot could not be encoded");
  if (std::string problem = engine::WriteFileAtomically(options.snapshot, png); !problem.empty()) {
    return WorkFailed(kCommand, problem);
  }
  std::printf("snapshot %s (%dx%d, %.3f s)\n", options.snapshot.c_str(), picture.Width(), picture.Height(),
              options.seconds);
  return kExitOk;
}

}  // namespace

int RunDigitalCommand(const Args& args) {
  DigitalOptions options;
  std::string size;
  auto parser = CommandParser(kCommand, "Plays a Lua referee's digital bullets and cubes; prints the contacts.");
  parser->add_option("--seconds", options.seconds, "seconds of frames (default 5)")->check(FiniteNonNegative());
  parser->add_option("--referee", options.referee, "the referee script (default: the content's)");
  parser->add_option("--snapshot", options.snapshot, "PNG file of the screen at the end (default digital.png)");
  parser->add_option("--size", size, "screen size WxH (default 960x540)");
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  if (options.seconds > kLongestRun) return UsageError(kCommand, "--seconds is at most 600");
  if (!size.empty() && !ParseSize(size, options.width, options.height)) {
    return UsageError(kCommand, "--size '" + size + "' is not WxH with sides of 16 to 4096");
  }
  return RunDigital(options);
}

}  // namespace Tarnwell::app
