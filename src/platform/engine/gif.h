#pragma once

// Frames as one animated GIF: how a moving sequence is shown in one file.
// Colours go to a fixed palette of 6 x 7 x 6 levels (red, green, blue), so
// the same frames always give the same bytes and no frame needs a palette of
// its own; alpha is dropped (a frame shows on black).

#include <string>
#include <vector>

#include "engine/image.h"

struct GifFileType;  // giflib's, kept out of this header

namespace engine {

// Builds one GIF a frame at a time, so a long sequence of large frames is
// never held in memory whole. Every frame has the first frame's size, is
// shown for `frameSeconds` and the whole plays in a loop.
class GifEncoder {
 public:
  explicit GifEncoder(double frameSeconds);
  ~GifEncoder();
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;

  // False (and the encoder failed for good) when the frame is empty, of
  // another size than the first, or cannot be encoded.
  bool Add(const Image& frame);
  int Frames() const { return frames_; }
  // The GIF bytes; empty when no frame was added or an Add failed.
  std::string Finish();

 private:
  bool Open(int width, int height);

  ::GifFileType* gif_ = nullptr;
  std::string bytes_;
  int delay_ = 0;
  int width_ = 0, height_ = 0;
  int frames_ = 0;
  bool failed_ = false;
};

// The GIF bytes of `frames`; empty when there are none or they cannot be encoded.
std::string EncodeGif(const std::vector<Image>& frames, double frameSeconds);

}  // namespace engine
