#pragma once

// Several frames side by side in one picture, each with its caption (a time
// stamp, say) underneath: how a sequence is shown in one PNG.

#include <string>
#include <vector>

#include "engine/image.h"

namespace engine {

struct SheetFrame {
  Image image;
  std::string caption;
};

// Frames in rows of `columns`, each cell as large as the largest frame, on a
// dark background, captions in DejaVu Sans. Empty for no frames.
Image ContactSheet(const std::vector<SheetFrame>& frames, int columns);

}  // namespace engine
