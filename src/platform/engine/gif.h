#pragma once

// Frames as one animated GIF: how a moving sequence is shown in one file.
// Colours go to a fixed palette of 6 x 7 x 6 levels (red, green, blue), so
// the same frames always give the same bytes and no frame needs a palette of
// its own; alpha is dropped (a frame shows on black).

#include <string>
#include <vector>

#include "engine/image.h"

namespace engine {

// The GIF bytes of `frames` (all of the first frame's size, each shown for
// `frameSeconds`, played in a loop); empty when there are no frames, the
// sizes differ or the encoder fails.
std::string EncodeGif(const std::vector<Image>& frames, double frameSeconds);

}  // namespace engine
