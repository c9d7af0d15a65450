// `tarnwell video FILE [--at SECONDS] [--out FILE.png]`: prints a video
// clip's length, picture size and frame rate as the engine reads them, and
// writes the picture shown at a time (default: the first) as PNG.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "cli.h"
#include "engine/image.h"
#include "engine/video_clip.h"

namespace Tarnwell::app {

namespace {

constexpr const char* kCommand = "video";
// A clip the engine plays is read whole into memory; this keeps that sane.
constexpr std::uintmax_t kLargestFile = std::uintmax_t{1} << 30;

struct VideoOptions {
  std::string file;
  double at = 0;
  std::optional<std::string> out;
};

// The file's bytes, or nothing with `problem` set.
std::optional<std::string> ReadWhole(const std::string& path, std::string& problem) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    problem = "cannot read " + path + ": no such file";
    return std::nullopt;
  }
  if (size > kLargestFile) {
    problem = "cannot read " + path + ": larger than 1 GiB";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in && !in.eof()) {
    problem = "cannot read " + path;
    return std::nullopt;
  }
  return bytes.str();
}

int Run(const VideoOptions& options) {
  std::string problem;
  std::optional<std::string> bytes = ReadWhole(options.file, problem);
  if (!bytes) return WorkFailed(kCommand, problem);
  const engine::VideoClip clip(options.file, std::move(*bytes));
  if (!clip.Readable()) return WorkFailed(kCommand, options.file + ": " + clip.Problem());
  std::printf("length      %.3f s\n", clip.Length());
  std::printf("size        %dx%d\n", clip.Width(), clip.Height());
  std::printf("frame rate  %.3f fps\n", clip.FrameRate());
  std::printf("frames      %lld\n", static_cast<long long>(clip.FrameCount()));
  if (!options.out) return kExitOk;
  if (options.at > clip.Length()) {
    return WorkFailed(kCommand, "--at " + std::to_string(options.at) + " is past the clip's end");
  }
  std::optional<engine::Image> frame = clip.FrameAt(options.at, &problem);
  if (!frame) return WorkFailed(kCommand, options.file + ": " + problem);
  if (std::string failed = engine::WriteFileAtomically(*options.out, frame->EncodePng()); !failed.empty()) {
    return WorkFailed(kCommand, "cannot write " + *options.out + ": " + failed);
  }
  std::printf("wrote %s (%dx%d, the frame at %.3f s)\n", options.out->c_str(), frame->Width(), frame->Height(),
              options.at);
  return kExitOk;
}

}  // namespace

int RunVideoCommand(const Args& args) {
  auto parser = CommandParser(kCommand, "Prints a video clip's length, size and frame rate and writes a frame.");
  VideoOptions options;
  parser->add_option("FILE", options.file, "the video file (MP4 or any file FFmpeg reads)")->required();
  parser->add_option("--at", options.at, "seconds from the start of the frame to write (default 0)")
      ->check(FiniteNonNegative());
  parser->add_option("--out", options.out, "where to write the frame as PNG");
  if (std::optional<int> exit = ParseArguments(*parser, args)) return *exit;
  return Run(options);
}

}  // namespace Tarnwell::app
