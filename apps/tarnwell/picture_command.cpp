// `tarnwell picture --root DIR --scene PATH [--camera NAME] [--size WxH]
// [--at SECONDS] [--sheet N] [--debug-lines] --out FILE.png`.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "client_session.h"
#include "engine/camera.h"
#include "engine/contact_sheet.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/raster.h"
#include "log_collector.h"
#include "picture.h"
#include "resources/ex_ui_package.h"
#include "startup/ui_link.h"
#include "ui/toolkit.h"
#include "ui/ui_raster.h"

namespace Tarnwell::app {
namespace {

namespace fs = std::filesystem;

// Keeps the command name in one place for the failures of the work itself; unusable arguments go
// through UsageError instead.
int Failed(const std::string& message) { return WorkFailed("picture", message); }

// Null means either that no object was found or that the object has no Camera component;
// MakePicture reports both with the same message.
engine::Camera* FindCamera(engine::Engine& engine, const std::string& name) {
  engine::Object* object = engine.Find(name, true);
  return object ? object->GetComponent<engine::Camera>() : nullptr;
}

// What the chosen camera, or the whole screen, shows now.
engine::Image Snapshot(engine::Engine& engine, engine::Camera* camera, const PictureOptions& options) {
  const engine::DrawOptions draw{.debugLines = options.debugLines};
  // A null camera stands for the whole screen, with the UI drawn over it.
  if (!camera) return ui::DrawScreenWithUi(engine, ui::Toolkit::Default(), draw);
  // A camera with a target texture draws into that texture, so the picture takes the texture's
  // size and not options.width and options.height.
  if (auto texture = camera->TargetTexture()) {
    engine::DrawCamera(*camera, texture->GetImage(), draw);
    return texture->GetImage();
  }
  engine::Image picture(options.width, options.height);
  picture.Fill(engine::Color::Black());
  engine::DrawCamera(*camera, picture, draw);
  return picture;
}

// Frames evenly spread over the time, the last at its end, each captioned
// with its time stamp.
engine::Image Sheet(engine::Engine& engine, engine::Camera* camera, const PictureOptions& options) {
  std::vector<engine::SheetFrame> frames;
  // The caller makes sure sheetFrames is above 0. With 6 seconds and 4 frames the step is 1.5, and
  // the captions read 1.50, 3.00, 4.50 and 6.00; the moment before the first step is not shown.
  const double step = options.seconds / options.sheetFrames;
  for (int i = 1; i <= options.sheetFrames; ++i) {
    // The runs add up on the same engine, so each picture continues from the moment of the one
    // before.
    engine.RunSeconds(step);
    char caption[32];
    std::snprintf(caption, sizeof caption, "t = %.2f s", step * i);
    frames.push_back({Snapshot(engine, camera, options), caption});
  }
  // The grid is kept close to square: 5 frames have a root of about 2.24, which rounds up to 3
  // columns.
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(frames.size()))));
  return engine::ContactSheet(frames, columns);
}

}  // namespace

// Splits at the first 'x'. On false, width may already hold a new value, because it is stored
// before the height is read, so a caller must not use either number then.
bool ParsePictureSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  auto number = [](std::string_view part, int& out) {
    // The whole part must be consumed: in "1280x720x2" the second part is "720x2", where parsing
    // stops at the 'x' and the size is refused. An empty part fails as well, and a negative number
    // parses but falls below 1.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
    return error == std::errc() && end == part.data() + part.size() && out >= 1 && out <= engine::Image::kMaxSide;
  };
  const std::string_view all(text);
  return number(all.substr(0, x), width) && number(all.substr(x + 1), height);
}

int MakePicture(const PictureOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(options.root, ec)) return UsageError("picture", "root '" + options.root + "' is not a folder");
  // Declared before the session so that it hears the errors of loading and is destroyed after the
  // session; console output stays off until then.
  LogCollector log("picture");
  ClientSession session({.root = options.root, .luaDir = std::nullopt, .clock = engine::ClockKind::Virtual});
  engine::Engine& engine = session.Engine();
  // The screen gets its size before the UI toolkit is connected and the scene is loaded.
  engine.GetDevice().Screen().width = options.width;
  engine.GetDevice().Screen().height = options.height;
  // The UI toolkit on this screen, so the scene's panels show over it; the
  // catalogue is read afresh for this root, as a start-up does.
  Tarnwell::ConnectUiToolkit(engine);
  ResManager::ExUIPackage::ClearAllData();
  if (!engine.LoadScene(options.scene)) {
    const std::string why = log.FirstError();
    return Failed("the scene '" + options.scene + "' cannot be read" + (why.empty() ? "" : ": " + why));
  }
  engine::Camera* camera = nullptr;
  // A named camera must be found, while the whole-screen picture only needs one enabled camera
  // somewhere in the scene. Both are checked before any frames are run here.
  if (options.camera) {
    camera = FindCamera(engine, *options.camera);
    if (!camera) return Failed("the scene has no camera on an object named '" + *options.camera + "'");
  } else if (engine::Camera::AllCameras(engine).empty()) {
    return Failed("the scene has no enabled camera");
  }
  engine::Image picture;
  if (options.sheetFrames > 0) {
    picture = Sheet(engine, camera, options);
  } else {
    engine.RunSeconds(options.seconds);
    picture = Snapshot(engine, camera, options);
  }
  // An empty string is the sign that encoding failed.
  const std::string png = picture.EncodePng();
  if (png.empty()) return Failed("the picture could not be encoded");
  if (std::string problem = engine::WriteFileAtomically(options.out, png); !problem.empty()) return Failed(problem);
  // Reached only after the file is written; a failed run prints its one error line without the
  // collected warnings.
  log.PrintWarnings();
  // The size is taken from the finished picture, since a contact sheet or a target texture can
  // make it differ from --size.
  std::printf("wrote %s (%dx%d, %.3f s)\n", options.out.c_str(), picture.Width(), picture.Height(), options.seconds);
  return 0;
}

int RunPictureCommand(const Args& args) {
  PictureOptions options;
  std::string size;
  auto parser = CommandParser("picture", "Writes what a camera of a scene sees, as PNG.");
  parser->add_option("--root", options.root, "installed root")->required();
  parser->add_option("--scene", options.scene, "scene path or name")->required();
  parser->add_option("--camera", options.camera, "object carrying the camera (default: the whole screen)");
  parser->add_option("--size", size, "picture size WxH (default 1280x720)");
  parser->add_option("--at", options.seconds, "seconds of frames before the picture")->check(FiniteNonNegative());
  // The smallest accepted value is 1, so a sheetFrames of 0 can only mean that the option was not
  // given.
  parser->add_option("--sheet", options.sheetFrames, "a contact sheet of N moments up to --at")
      ->check(CLI::Range(1, 64));
  parser->add_flag("--debug-lines", options.debugLines, "draw the debug lines")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  parser->add_option("--out", options.out, "PNG file to write")->required();
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  // Without --size the 1280x720 defaults of PictureOptions stay in place.
  if (!size.empty() && !ParsePictureSize(size, options.width, options.height)) {
    return UsageError("picture", "--size needs WIDTHxHEIGHT in pixels (1 to 8192 each), not '" + size + "'");
  }
  // The parser's check only rules out negative and non-finite values, so the upper limit is set
  // here; exactly 86400 still passes.
  if (options.seconds > 24 * 3600) {
    return UsageError("picture", "--at needs a number of seconds from 0 to 86400");
  }
  return MakePicture(options);
}

}  // namespace Tarnwell::app
