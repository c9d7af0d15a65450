#pragma once

// Makes short video clips with FFmpeg's own MPEG-4 encoder in an MP4
// container: the clips tests, benchmarks and the demo content play, made
// where they are needed so no binary video is kept in the repository.
//
// Each frame is filled with one colour from the clip's palette (frame i takes
// colours[i % size]); with `movingBar` a white bar a tenth of the width
// crosses the picture from left to right over the clip, so a person sees it
// move.

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwell::devtools {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct VideoClipRecipe {
  int width = 64;   // even, 16 ... 4096
  int height = 36;  // even, 16 ... 4096
  int frameRate = 10;
  int frames = 20;
  std::vector<Rgb> colors = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}};
  bool movingBar = false;
};

// The MP4 file's bytes; empty with `problem` set when it cannot be made.
std::string MakeVideoClip(const VideoClipRecipe& recipe, std::string* problem = nullptr);

}  // namespace Tarnwell::devtools
