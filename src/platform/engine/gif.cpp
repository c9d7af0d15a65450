/*
 * Reduces frames to one shared palette and encodes them through giflib into a string in memory.
 * The first Add opens the stream and fixes the size, each Add writes one frame, and Finish closes
 * the stream and hands the bytes over. A failed Add sets failed_, after which further frames are
 * refused and Finish returns nothing.
 */
#include "engine/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace engine {
namespace {

constexpr int kRedLevels = 6, kGreenLevels = 7, kBlueLevels = 6;
// A GIF colour table holds a power of two of entries, so 252 goes up to 256.
constexpr int kPaletteSize = 256;  // 252 colours used, the rest black

// Rounds to the nearest level: 128 with 6 levels is (128 * 5 + 127) / 255 = 3, which LevelByte
// turns back into 153.
int Level(std::uint32_t channel, int levels) {
  return static_cast<int>((channel * static_cast<std::uint32_t>(levels - 1) + 127) / 255);
}

std::uint8_t PaletteIndex(std::uint32_t pixel) {
  // Premultiplied colour over black is the colour channel itself.
  const int r = Level((pixel >> 16) & 0xff, kRedLevels);
  const int g = Level((pixel >> 8) & 0xff, kGreenLevels);
  const int b = Level(pixel & 0xff, kBlueLevels);
  // Must match the order FixedPalette fills. White is (5 * 7 + 6) * 6 + 5 = 251, the last colour
  // used.
  return static_cast<std::uint8_t>((r * kGreenLevels + g) * kBlueLevels + b);
}

GifByteType LevelByte(int level, int levels) { return static_cast<GifByteType>(level * 255 / (levels - 1)); }

ColorMapObject* FixedPalette() {
  ColorMapObject* map = GifMakeMapObject(kPaletteSize, nullptr);
  if (map == nullptr) return nullptr;
  std::memset(map->Colors, 0, sizeof(GifColorType) * kPaletteSize);
  for (int r = 0; r < kRedLevels; ++r) {
    for (int g = 0; g < kGreenLevels; ++g) {
      for (int b = 0; b < kBlueLevels; ++b) {
        GifColorType& colour = map->Colors[(r * kGreenLevels + g) * kBlueLevels + b];
        colour = {LevelByte(r, kRedLevels), LevelByte(g, kGreenLevels), LevelByte(b, kBlueLevels)};
      }
    }
  }
  return map;
}

// giflib's write callback: UserData is the string given to EGifOpen, and returning less than
// `length` would count as a write error.
int AppendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

// The loop block: play for ever.
bool WriteLoop(GifFileType* gif) {
  static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block id 1, then the loop count as two bytes, low byte first; 0 repeats without end.
  static const GifByteType kForever[] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kForever, kForever) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool WriteFrame(GifFileType* gif, const Image& frame, int delayHundredths) {
  GraphicsControlBlock control{};
  // Each frame is opaque and covers the whole screen, so nothing has to be cleared between frames.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delayHundredths;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) return false;
  if (EGifPutImageDesc(gif, 0, 0, frame.Width(), frame.Height(), false, nullptr) != GIF_OK) return false;
  std::vector<GifPixelType> row(static_cast<std::size_t>(frame.Width()));
  const std::uint32_t* pixels = frame.Data();
  for (int y = 0; y < frame.Height(); ++y) {
    const std::uint32_t* source = pixels + static_cast<std::size_t>(y) * frame.Width();
    std::transform(source, source + frame.Width(), row.begin(), PaletteIndex);
    if (EGifPutLine(gif, row.data(), frame.Width()) != GIF_OK) return false;
  }
  return true;
}

}  // namespace

// GIF delays are 16-bit hundredths of a second: 1/60 s becomes 2, and anything that rounds to 0
// becomes 1.
GifEncoder::GifEncoder(double frameSeconds)
    : delay_(std::clamp(static_cast<int>(std::lround(frameSeconds * 100)), 1, 65535)) {}

GifEncoder::~GifEncoder() {
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

bool GifEncoder::Open(int width, int height) {
  int error = 0;
  // giflib keeps the address of bytes_, so the encoder must stay where it is while the stream is
  // open.
  gif_ = EGifOpen(&bytes_, AppendBytes, &error);
  if (gif_ == nullptr) return false;
  // The extension blocks for looping and delays need GIF89a, and the version has to be chosen
  // before the screen descriptor writes the header.
  EGifSetGifVersion(gif_, true);
  ColorMapObject* palette = FixedPalette();
  const bool ok =
      palette != nullptr && EGifPutScreenDesc(gif_, width, height, 8, 0, palette) == GIF_OK && WriteLoop(gif_);
  // giflib made its own copy of the palette, so this one is freed on success and failure alike.
  GifFreeMapObject(palette);
  width_ = width;
  height_ = height;
  return ok;
}

bool GifEncoder::Add(const Image& frame) {
  // The assignment yields true, so this sets failed_ and returns false in one step.
  if (failed_ || frame.Empty()) return !(failed_ = true);
  if (gif_ == nullptr && !Open(frame.Width(), frame.Height())) return !(failed_ = true);
  if (frame.Width() != width_ || frame.Height() != height_ || !WriteFrame(gif_, frame, delay_)) {
    return !(failed_ = true);
  }
  ++frames_;
  return true;
}

std::string GifEncoder::Finish() {
  if (gif_ == nullptr) return {};
  const bool closed = EGifCloseFile(gif_, nullptr) == GIF_OK;
  // Cleared so that the destructor does not close the stream a second time.
  gif_ = nullptr;
  if (!closed || failed_ || frames_ == 0) return {};
  return std::move(bytes_);
}

std::string EncodeGif(const std::vector<Image>& frames, double frameSeconds) {
  GifEncoder encoder(frameSeconds);
  for (const Image& frame : frames) {
    if (!encoder.Add(frame)) return {};
  }
  return encoder.Finish();
}

}  // namespace engine
