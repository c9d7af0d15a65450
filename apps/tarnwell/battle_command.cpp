// `tarnwell battle [--seconds S] [--snapshot FILE [--at SECONDS]] [--sheet FILE]
// [--root DIR] [--lua-dir DIR] [--record FILE | --replay FILE]
// [--setpiece NAME] [--gif FILE] [--frames DIR [--fps N]] [--screen WxH]
// [--pause-at SECONDS]`: a battle to watch. The battle content
// (content/battle, or an installed root with --root) runs through the
// client's start-up on a virtual clock; the battle begins on the first frame
// of its scripts and is stepped for S seconds of frames. Every whole second
// one line on stdout tells the units of each
// camp, the summons in flight and what the frames cost, and a frame goes
// into the contact sheet (battle-sheet.png), stamped with its battle time.
//
// The content's script table `BattleDemo` is the seam: `Watch(replay)`
// before the battle's first frame, `Feed(commands)` before a replayed
// frame, `TakeCommands()` after each frame and `Report()` for what stands
// where. A record holds one JSON line per battle frame:
//   {"frame": N, "dt": SECONDS, "commands": [[NAME, ARG...], ...]}
// and a replay runs the same frame times and commands instead of the
// content's director, which draws the same pictures to the byte.
//
// A set piece (--setpiece boss) is begun by the content's script for it as
// soon as the battle's scripts run, and the pictures are then taken through
// the set piece's own camera. --gif writes the frames, ten a second, as an
// animated GIF, --frames every frame, N a second (15 by default), as PNG
// files frame-0001.png, ... in DIR; --screen sets the device's screen, which
// is the size of every picture and what the cameras fit their view to. The
// pictures show the HUD over the units: HP bars, skill bars, floating texts.
// --pause-at hands the battle the command {"freeze"} at that battle time:
// the content stops the whole game there except the effects of its exempt
// unit.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "battle/battle_obj_mgr.h"
#include "cli.h"
#include "client_session.h"
#include "devtools/content_build.h"
#include "devtools/content_install.h"
#include "engine/camera.h"
#include "engine/contact_sheet.h"
#include "engine/engine.h"
#include "engine/gif.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/raster.h"
#include "framework/app_const.h"
#include "scripthost/lua_manager.h"
#include "startup/app_facade.h"
#include "startup/asset_loading_install.h"
#include "ui/toolkit.h"
#include "ui/ui_raster.h"

namespace Tarnwell::app {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kName = "battle";
constexpr double kMaxSeconds = 60;
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 360;
// A set piece is short: this long is shown unless --seconds says otherwise.
constexpr double kSetPieceSeconds = 4;
// GIF frames are taken this often, in battle time.
constexpr double kGifFrameSeconds = 0.1;

// The set pieces the content can show: the name on the command line and
// the content's script table that begins it (`Begin()`, true when it began).
struct SetPiece {
  const char* name;
  const char* script;
  const char* camera;  // the object whose camera the pictures are taken from
};
constexpr SetPiece kSetPieces[] = {{"boss", "BossSetPiece", "CameraRoot"}};
// Frame times add up in binary fractions: a second is reached within this.
constexpr double kTimeSlack = 1e-6;
// Bundles open on worker threads in real time while the start-up's frames
// run on the virtual clock: the start-up is given this long to reach the
// battle's first frame.
constexpr auto kStartUpRealLimit = std::chrono::seconds(20);
// The engine's random numbers start from this in every run, so random
// choices of the scripts and effects (a hit's turn) repeat in a replay.
constexpr std::uint32_t kRandomSeed = 7;
// Frames a watched battle may go without a battle frame before the watch
// gives up on it (its scripts fail, or never begin the battle).
constexpr int kIdleFrameLimit = 300;

struct BattleOptions {
  double seconds = 10;
  std::optional<std::string> snapshot;
  std::optional<double> at;
  std::string sheet = "battle-sheet.png";
  std::optional<std::string> root;
  std::optional<std::string> luaDir;
  std::optional<std::string> record;
  std::optional<std::string> replay;
  std::optional<std::string> setpieceName;
  const SetPiece* setpiece = nullptr;
  std::optional<std::string> gif;
  std::optional<std::string> frames;
  double fps = 15;
  std::optional<std::string> screenText;
  int width = kFrameWidth;
  int height = kFrameHeight;
  std::optional<double> pauseAt;
};

fs::path BattleContent() { return fs::path(TARNWELL_CONTENT_DIR) / "battle"; }

// ---- the record --------------------------------------------------------

struct RecordedFrame {
  double dt = 0;
  json commands = json::array();
};

std::string CheckRecordedFrame(const json& line, std::size_t number, RecordedFrame& frame) {
  if (!line.is_object()) return "is not a JSON object";
  const auto frameNumber = line.find("frame");
  if (frameNumber == line.end() || !frameNumber->is_number_integer() ||
      frameNumber->get<std::int64_t>() != std::int64_t(number)) {
    return "needs \"frame\": " + std::to_string(number);
  }
  const auto dt = line.find("dt");
  if (dt == line.end() || !dt->is_number() || !std::isfinite(dt->get<double>()) || dt->get<double>() <= 0 ||
      dt->get<double>() > 1) {
    return "needs \"dt\": a frame time above 0 and at most 1 second";
  }
  const auto commands = line.find("commands");
  if (commands == line.end() || !commands->is_array()) return "needs \"commands\": a list";
  for (const json& command : *commands) {
    if (!command.is_array() || command.empty() || !command.front().is_string()) {
      return "has a command that is not a list starting with its name";
    }
  }
  frame.dt = dt->get<double>();
  frame.commands = *commands;
  return {};
}

// The frames of a record; the problem (naming the line) in `problem`.
std::vector<RecordedFrame> ReadRecord(const std::string& file, std::string& problem) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    problem = "--replay: cannot read '" + file + "'";
    return {};
  }
  std::vector<RecordedFrame> frames;
  std::string text;
  for (std::size_t number = 1; std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    json line = json::parse(text, nullptr, false);
    RecordedFrame frame;
    std::string why = line.is_discarded() ? "is not JSON" : CheckRecordedFrame(line, frames.size() + 1, frame);
    if (!why.empty()) {
      problem = "--replay: line " + std::to_string(number) + " of '" + file + "' " + why;
      return {};
    }
    frames.push_back(std::move(frame));
  }
  if (frames.empty()) problem = "--replay: '" + file + "' holds no battle frames";
  return frames;
}

double RecordedSeconds(const std::vector<RecordedFrame>& frames) {
  double seconds = 0;
  for (const RecordedFrame& frame : frames) seconds += frame.dt;
  return seconds;
}

// ---- the content -------------------------------------------------------

// A new folder under the system's temporary folder, removed with this.
class TemporaryRoot {
 public:
  TemporaryRoot() {
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("tarnwell-battle-" + std::to_string(seed()) + std::to_string(seed()));
  }
  ~TemporaryRoot() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TemporaryRoot(const TemporaryRoot&) = delete;
  TemporaryRoot& operator=(const TemporaryRoot&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The battle content packed into root/content, then installed into root as
// `tarnwell install` does. The problem, or empty.
std::string PackAndInstall(const fs::path& content, const fs::path& root) {
  const fs::path packed = root / "content";
  const devtools::ContentBuildResult build = devtools::BuildContent(content.string(), packed.string());
  if (!build.error.empty()) return "cannot pack the battle content: " + build.error;
  if (std::string problem = devtools::InstallPacked(packed, root); !problem.empty()) {
    return "cannot install the battle content into " + root.string() + ": " + problem;
  }
  return {};
}

std::string CheckFolder(const std::string& what, const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return what + " '" + folder + "' is not a folder";
  return {};
}

// ---- the run -----------------------------------------------------------

lua::State* Scripts() {
  auto* scripts = AppFacade::Instance().GetManager<Tarnwell::LuaManager>(Tarnwell::ManagerName::Lua);
  return scripts != nullptr && scripts->IsStarted() ? scripts->State() : nullptr;
}

BattleObjMgr* FindBattle(engine::Engine& engine) {
  for (engine::Object* object : engine.AllObjects()) {
    if (auto* battle = object->GetComponent<BattleObjMgr>()) return battle;
  }
  return nullptr;
}

// The engine's errors go to stderr while the battle runs (a script error
// arrives with its traceback); its other lines are dropped and its warnings
// counted, so the per-second lines stay readable.
class LogToStderr {
 public:
  LogToStderr() {
    engine::Log::SetConsoleOutput(false);
    id_ = engine::Log::AddMainThreadListener([this](const engine::LogLine& line) {
      if (line.type == engine::LogType::Warning) ++warnings_;
      if (line.type != engine::LogType::Error && line.type != engine::LogType::Exception) return;
      std::fprintf(stderr, "tarnwell battle: error: %s\n", line.message.c_str());
    });
  }
  ~LogToStderr() {
    engine::Log::RemoveListener(id_);
    engine::Log::SetConsoleOutput(true);
  }
  LogToStderr(const LogToStderr&) = delete;
  LogToStderr& operator=(const LogToStderr&) = delete;
  int Warnings() const { return warnings_; }

 private:
  engine::LogListenerId id_ = 0;
  int warnings_ = 0;
};

// The asset loader serves the run's scene loads and script files and steps
// aside afterwards.
class AssetLoadingForTheRun {
 public:
  AssetLoadingForTheRun() { Strata::InstallAssetLoading(); }
  ~AssetLoadingForTheRun() { Strata::RemoveAssetLoading(); }
  AssetLoadingForTheRun(const AssetLoadingForTheRun&) = delete;
  AssetLoadingForTheRun& operator=(const AssetLoadingForTheRun&) = delete;
};

// Watches one battle through the frame hooks: before the scripts' frame it
// hands the battle its replayed commands, after it takes the commands run.
class BattleWatch {
 public:
  BattleWatch(engine::Engine& engine, const std::vector<RecordedFrame>* replay, const SetPiece* setpiece,
              std::optional<double> pauseAt = std::nullopt)
      : engine_(engine), replay_(replay), setpiece_(setpiece), pauseAt_(pauseAt) {
    before_ = engine.AddFrameHook(engine::FramePhase::Update, [this] { BeforeScripts(); });
    after_ = engine.AddFrameHook(engine::FramePhase::LateUpdate, [this] { AfterScripts(); });
  }
  ~BattleWatch() {
    engine_.RemoveFrameHook(before_);
    engine_.RemoveFrameHook(after_);
  }
  BattleWatch(const BattleWatch&) = delete;
  BattleWatch& operator=(const BattleWatch&) = delete;

  bool Watching() const { return watching_; }
  const std::string& Problem() const { return problem_; }
  std::int64_t Frames() const { return frames_; }
  double Seconds() const { return seconds_; }
  const std::vector<std::string>& RecordLines() const { return recordLines_; }

  // The frame time the next frame should run with, when replaying.
  std::optional<double> NextFrameTime() const {
    if (!replay_) return std::nullopt;
    const std::size_t next = std::min<std::size_t>(static_cast<std::size_t>(frames_), replay_->size() - 1);
    return (*replay_)[next].dt;
  }

  json Report() {
    lua::State* lua = Scripts();
    if (!lua) return json::object();
    return lua->CallFunction<json>("BattleDemo.Report").value_or(json::object());
  }

 private:
  void BeforeScripts() {
    lua::State* lua = Scripts();
    if (!lua || !problem_.empty()) return;
    if (!watching_) {
      // The content's first script may still be loading its modules.
      if (!lua->DoString<bool>("return type(BattleDemo) == 'table'").value_or(false)) return;
      if (!lua->CallFunction<bool>("BattleDemo.Watch", replay_ != nullptr).value_or(false)) {
        problem_ = "the battle content has no BattleDemo.Watch, or its battle began before it could be watched";
        return;
      }
      watching_ = true;
    }
    if (replay_ && static_cast<std::size_t>(frames_) < replay_->size()) {
      lua->CallFunction("BattleDemo.Feed", (*replay_)[frames_].commands);
    }
    if (pauseAt_ && seconds_ >= *pauseAt_ - kTimeSlack) {
      lua->CallFunction("BattleDemo.Feed", json::array({json::array({"freeze"})}));
      pauseAt_.reset();
    }
  }

  bool BeginSetPiece(lua::State& lua) {
    const std::string script = setpiece_->script;
    if (!lua.DoString("require '" + script + "'", script) ||
        !lua.CallFunction<bool>(script + ".Begin").value_or(false)) {
      problem_ = "the battle content could not begin the set piece '" + std::string(setpiece_->name) +
                 "' (see the errors above)";
      return false;
    }
    return true;
  }

  void AfterScripts() {
    lua::State* lua = Scripts();
    if (!watching_ || !lua || !lua->CallFunction<bool>("BattleDemo.Began").value_or(false)) return;
    // Once the battle has begun its bundles are open, the set piece's too.
    if (setpiece_ && !setPieceBegun_) {
      setPieceBegun_ = true;
      if (!BeginSetPiece(*lua)) return;
    }
    ++frames_;
    const double dt = engine_.GetTime().UnscaledDeltaTime();
    const double clockStep = engine_.GetVirtualClock() ? engine_.GetVirtualClock()->FrameSeconds() : dt;
    seconds_ += clockStep;
    json commands = lua->CallFunction<json>("BattleDemo.TakeCommands").value_or(json::array());
    if (!commands.is_array()) commands = json::array();
    recordLines_.push_back(json{{"frame", frames_}, {"dt", clockStep}, {"commands", commands}}.dump());
  }

  engine::Engine& engine_;
  const std::vector<RecordedFrame>* replay_;
  const SetPiece* setpiece_;
  std::optional<double> pauseAt_;  // until the freeze is handed in
  bool setPieceBegun_ = false;
  engine::HookId before_ = 0, after_ = 0;
  bool watching_ = false;
  std::string problem_;
  std::int64_t frames_ = 0;
  double seconds_ = 0;
  std::vector<std::string> recordLines_;
};

// What the frames of one second cost, in real time.
struct FrameCosts {
  double totalMs = 0;
  double maxMs = 0;
  int frames = 0;
  void Add(double ms) {
    totalMs += ms;
    maxMs = std::max(maxMs, ms);
    ++frames;
  }
};

int Count(const json& report, const char* list, std::size_t index) {
  const auto found = report.find(list);
  if (found == report.end() || !found->is_array() || found->size() <= index || !(*found)[index].is_number()) return 0;
  return (*found)[index].get<int>();
}

void PrintSecond(double seconds, const json& report, std::size_t inFlight, const FrameCosts& costs) {
  std::printf("t = %5.2f s  units %d red, %d blue  summons in flight %zu  frame %.3f ms (max %.3f ms)\n", seconds,
              Count(report, "alive", 0), Count(report, "alive", 1), inFlight,
              costs.frames ? costs.totalMs / costs.frames : 0.0, costs.maxMs);
  std::fflush(stdout);
}

engine::Camera* FindSetPieceCamera(engine::Engine& engine, const SetPiece& setpiece) {
  for (engine::Object* object : engine.AllObjects()) {
    if (object->Name() != setpiece.camera) continue;
    if (auto* camera = object->GetComponent<engine::Camera>()) return camera;
  }
  return nullptr;
}

// What the watcher sees: the screen, or with a set piece its camera's view
// (in the viewport its fit gives it, black around).
// The HUD over the units (world-space panels) is drawn over either.
engine::Image Picture(engine::Engine& engine, const SetPiece* setpiece) {
  if (!setpiece) return ui::DrawScreenWithUi(engine, ui::Toolkit::Default(), {});
  engine::Image picture(engine::Screen::Width(engine), engine::Screen::Height(engine));
  picture.Fill(engine::Color::Black());
  if (engine::Camera* camera = FindSetPieceCamera(engine, *setpiece)) {
    engine::DrawCamera(*camera, picture, {});
    ui::DrawWorldUi(engine, ui::Toolkit::Default(), *camera, picture);
  }
  return picture;
}

// "DIR/frame-0001.png": the frames written with --frames, numbered from 1.
std::string FrameFile(const std::string& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", number);
  return (fs::path(folder) / name).string();
}

std::string Caption(double seconds) {
  char caption[32];
  std::snprintf(caption, sizeof caption, "t = %.2f s", seconds);
  return caption;
}

std::string WritePng(const std::string& file, const engine::Image& picture) {
  const std::string png = picture.EncodePng();
  if (png.empty()) return "the picture for '" + file + "' could not be encoded";
  return engine::WriteFileAtomically(file, png);
}

// Beside "shot.png": "shot.json", what the battle reported at that moment.
std::string WriteSnapshot(const std::string& file, const engine::Image& picture, json report) {
  if (std::string problem = WritePng(file, picture); !problem.empty()) return problem;
  report["width"] = picture.Width();
  report["height"] = picture.Height();
  std::string state = fs::path(file).replace_extension(".json").string();
  if (state == file) state += ".json";  // a snapshot named "x.json" keeps its picture
  return engine::WriteFileAtomically(state, report.dump(2) + "\n");
}

struct Outcome {
  std::string problem;
  std::vector<engine::SheetFrame> sheet;
  std::string gif;  // the GIF's bytes, with --gif
  int gifFrames = 0;
  int framesWritten = 0;  // with --frames
};

Outcome Failure(std::string problem) {
  Outcome outcome;
  outcome.problem = std::move(problem);
  return outcome;
}

// Runs the start-up until the battle's first frame, then the battle's
// frames on the virtual clock.
Outcome Watch(engine::Engine& engine, const BattleOptions& options, const std::vector<RecordedFrame>* replay,
              BattleWatch& watch) {
  Outcome outcome;
  engine::GifEncoder gif(kGifFrameSeconds);
  double nextGifFrame = 0;
  double nextFrame = 0;
  const double seconds = replay ? RecordedSeconds(*replay) : options.seconds;
  const double at = options.at.value_or(seconds);
  const auto startUpDeadline = std::chrono::steady_clock::now() + kStartUpRealLimit;
  engine::VirtualClock* clock = engine.GetVirtualClock();
  bool snapshotTaken = !options.snapshot;
  int nextSecond = 1;
  int idleFrames = 0;
  FrameCosts costs;
  auto done = [&] {
    return replay ? watch.Frames() >= std::int64_t(replay->size()) : watch.Seconds() >= seconds - kTimeSlack;
  };
  while (!done()) {
    if (!watch.Problem().empty()) return Failure(watch.Problem());
    if (engine.QuitRequested()) return Failure("the battle content quit before the battle ended");
    if (!watch.Watching() && std::chrono::steady_clock::now() > startUpDeadline) {
      return Failure("the start-up did not reach the battle's scripts within " +
                     std::to_string(kStartUpRealLimit.count()) + " s");
    }
    if (const std::optional<double> step = watch.NextFrameTime(); step && clock) clock->SetFrameSeconds(*step);
    const std::int64_t framesBefore = watch.Frames();
    const auto started = std::chrono::steady_clock::now();
    engine.Step();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (watch.Frames() == framesBefore) {
      // Worker threads open the bundles meanwhile.
      if (!watch.Watching()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (watch.Watching() && ++idleFrames > kIdleFrameLimit) {
        return Failure("the battle's scripts ran " + std::to_string(kIdleFrameLimit) +
                       " frames without a battle frame (see the errors above)");
      }
      continue;
    }
    idleFrames = 0;
    costs.Add(ms);
    const double now = watch.Seconds();
    const bool last = done();
    if (!snapshotTaken && now >= at - kTimeSlack) {
      snapshotTaken = true;
      const std::string problem = WriteSnapshot(*options.snapshot, Picture(engine, options.setpiece), watch.Report());
      if (!problem.empty()) return Failure(problem);
    }
    if (options.gif && now >= nextGifFrame - kTimeSlack) {
      if (!gif.Add(Picture(engine, options.setpiece))) return Failure("a frame of the GIF could not be encoded");
      while (nextGifFrame <= now + kTimeSlack) nextGifFrame += kGifFrameSeconds;
    }
    if (options.frames && now >= nextFrame - kTimeSlack) {
      const std::string file = FrameFile(*options.frames, ++outcome.framesWritten);
      if (std::string problem = WritePng(file, Picture(engine, options.setpiece)); !problem.empty()) {
        return Failure(problem);
      }
      while (nextFrame <= now + kTimeSlack) nextFrame += 1 / options.fps;
    }
    if (now >= nextSecond - kTimeSlack || last) {
      BattleObjMgr* battle = FindBattle(engine);
      PrintSecond(now, watch.Report(), battle ? battle->SummonsInFlight() : 0, costs);
      outcome.sheet.push_back({Picture(engine, options.setpiece), Caption(now)});
      costs = {};
      while (nextSecond <= now + kTimeSlack) ++nextSecond;
    }
  }
  if (options.gif) {
    outcome.gifFrames = gif.Frames();
    outcome.gif = gif.Finish();
  }
  return outcome;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

int RunBattle(const BattleOptions& options, const std::vector<RecordedFrame>* replay) {
  LogToStderr log;
  std::optional<TemporaryRoot> temporary;
  std::string root = options.root.value_or("");
  if (!options.root) {
    temporary.emplace();
    if (std::string problem = PackAndInstall(BattleContent(), temporary->Path()); !problem.empty()) {
      return WorkFailed(kName, problem);
    }
    root = temporary->Path().string();
  }
  AssetLoadingForTheRun assetLoading;
  Outcome outcome;
  std::vector<std::string> recordLines;
  {
    ClientSession session({.root = root, .luaDir = options.luaDir, .clock = engine::ClockKind::Virtual});
    engine::Engine& engine = session.Engine();
    engine.GetDevice().Screen().width = options.width;
    engine.GetDevice().Screen().height = options.height;
    engine.GetRandom().InitState(kRandomSeed);
    BattleWatch watch(engine, replay, options.setpiece, options.pauseAt);
    if (!session.Start()) return WorkFailed(kName, "the start-up scene of '" + root + "' cannot be loaded");
    outcome = Watch(engine, options, replay, watch);
    if (outcome.problem.empty() && options.setpiece && !FindSetPieceCamera(engine, *options.setpiece)) {
      outcome.problem =
          "the set piece '" + std::string(options.setpiece->name) + "' has no " + options.setpiece->camera + " camera";
    }
    recordLines = watch.RecordLines();
  }
  if (!outcome.problem.empty()) return WorkFailed(kName, outcome.problem);
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(outcome.sheet.size()))));
  if (std::string problem = WritePng(options.sheet, engine::ContactSheet(outcome.sheet, columns)); !problem.empty()) {
    return WorkFailed(kName, problem);
  }
  std::printf("wrote %s (%zu frames; %d warnings in the engine log)\n", options.sheet.c_str(), outcome.sheet.size(),
              log.Warnings());
  if (options.gif) {
    if (outcome.gif.empty()) return WorkFailed(kName, "the GIF for '" + *options.gif + "' could not be encoded");
    if (std::string problem = engine::WriteFileAtomically(*options.gif, outcome.gif); !problem.empty()) {
      return WorkFailed(kName, problem);
    }
    std::printf("wrote %s (%d frames)\n", options.gif->c_str(), outcome.gifFrames);
  }
  if (options.frames) {
    std::printf("wrote %d frames into %s\n", outcome.framesWritten, options.frames->c_str());
  }
  if (options.record) {
    if (std::string problem = engine::WriteFileAtomically(*options.record, JoinLines(recordLines)); !problem.empty()) {
      return WorkFailed(kName, problem);
    }
    std::printf("wrote %s (%zu battle frames)\n", options.record->c_str(), recordLines.size());
  }
  return kExitOk;
}

// "1080x2340": each side 1 to the largest picture side; the problem, or empty.
std::string ReadScreen(const std::string& text, int& width, int& height) {
  const std::string problem = "--screen needs WIDTHxHEIGHT in pixels, each 1 to " +
                              std::to_string(engine::Image::kMaxSide) + ", not '" + text + "'";
  const std::size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return problem;
  auto side = [&](std::string_view digits, int& value) {
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    value = std::stoi(std::string(digits));
    return value >= 1 && value <= engine::Image::kMaxSide;
  };
  const std::string_view all(text);
  if (!side(all.substr(0, x), width) || !side(all.substr(x + 1), height)) return problem;
  return {};
}

// The set piece of that name; the problem, or empty.
std::string FindSetPiece(const std::string& name, const SetPiece*& found) {
  std::string known;
  for (const SetPiece& piece : kSetPieces) {
    if (name == piece.name) {
      found = &piece;
      return {};
    }
    known += (known.empty() ? "" : ", ") + std::string(piece.name);
  }
  return "--setpiece: the battle content has no set piece '" + name + "' (it has: " + known + ")";
}

// The checks CLI11 cannot express; the problem, or empty.
std::string CheckOptions(const BattleOptions& options, double seconds) {
  if (options.replay && seconds > kMaxSeconds + kTimeSlack) return "--replay: the record lasts more than 60 s";
  if (seconds <= 0 || seconds > kMaxSeconds) return "--seconds needs a number of seconds above 0 and at most 60";
  if (options.at && *options.at > seconds + kTimeSlack) {
    char text[96];
    std::snprintf(text, sizeof text, "--at %g is after the battle's end at %g s", *options.at, seconds);
    return text;
  }
  if (options.root) {
    if (std::string problem = CheckFolder("--root", *options.root); !problem.empty()) return problem;
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(*options.root) / "package" / kStartUpScene, ec)) {
      return "--root '" + *options.root + "' holds no package/" + kStartUpScene;
    }
  }
  if (options.pauseAt && *options.pauseAt > seconds + kTimeSlack) {
    char text[96];
    std::snprintf(text, sizeof text, "--pause-at %g is after the battle's end at %g s", *options.pauseAt, seconds);
    return text;
  }
  if (options.frames) {
    if (std::string problem = CheckFolder("--frames", *options.frames); !problem.empty()) return problem;
  }
  if (options.luaDir) return CheckFolder("--lua-dir", *options.luaDir);
  return {};
}

}  // namespace

int RunBattleCommand(const Args& args) {
  auto parser = CommandParser(kName,
                              "Runs a battle on the virtual clock and writes a contact sheet of it, one "
                              "frame a second, with a line a second on the terminal.");
  BattleOptions options;
  CLI::Option* seconds = parser->add_option("--seconds", options.seconds, "seconds of battle (default 10, at most 60)")
                             ->check(FiniteNonNegative());
  CLI::Option* snapshot = parser->add_option("--snapshot", options.snapshot,
                                             "also write the frame at --at as PNG, and the battle's state beside it");
  parser->add_option("--at", options.at, "battle seconds of the snapshot (default: the end)")
      ->check(FiniteNonNegative())
      ->needs(snapshot);
  parser->add_option("--sheet", options.sheet, "the contact sheet's file")->capture_default_str();
  parser->add_option("--root", options.root, "an installed root to run instead of the built-in battle content");
  parser->add_option("--lua-dir", options.luaDir, "serve the script files from this plain folder");
  CLI::Option* record = parser->add_option("--record", options.record, "write the battle's inputs as JSON lines");
  CLI::Option* replayOption = parser->add_option("--replay", options.replay, "play a recorded battle's inputs back")
                                  ->excludes(record)
                                  ->excludes(seconds);
  parser->add_option("--setpiece", options.setpieceName, "begin this set piece (boss) and watch it through its camera")
      ->excludes(replayOption);
  parser->add_option("--gif", options.gif, "also write the frames, ten a second, as an animated GIF");
  CLI::Option* frames =
      parser->add_option("--frames", options.frames, "also write every frame at --fps as PNG into this folder");
  parser->add_option("--fps", options.fps, "frames a second of battle time for --frames (default 15, at most 60)")
      ->check(CLI::Range(1.0, 60.0))
      ->needs(frames);
  parser->add_option("--screen", options.screenText, "the device's screen in pixels, WIDTHxHEIGHT (default 640x360)");
  parser
      ->add_option("--pause-at", options.pauseAt,
                   "freeze the game at these battle seconds, all but the exempt unit's effects")
      ->check(FiniteNonNegative())
      ->excludes(replayOption);
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  if (options.screenText) {
    if (std::string problem = ReadScreen(*options.screenText, options.width, options.height); !problem.empty()) {
      return UsageError(kName, problem);
    }
  }
  if (options.setpieceName) {
    if (std::string problem = FindSetPiece(*options.setpieceName, options.setpiece); !problem.empty()) {
      return UsageError(kName, problem);
    }
    if (seconds->count() == 0) options.seconds = kSetPieceSeconds;
  }

  std::vector<RecordedFrame> replay;
  if (options.replay) {
    std::string problem;
    replay = ReadRecord(*options.replay, problem);
    if (!problem.empty()) return UsageError(kName, problem);
  }
  const double length = options.replay ? RecordedSeconds(replay) : options.seconds;
  if (std::string problem = CheckOptions(options, length); !problem.empty()) return UsageError(kName, problem);
  return RunBattle(options, options.replay ? &replay : nullptr);
}

}  // namespace Tarnwell::app
