#include "engine/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

constexpr int kRedLevels = 6, kGreenLevels = 7, kBlueLevels = 6;
constexpr int kPaletteSize = 256;  // 252 colours used, the rest black

int Level(std::uint32_t channel, int levels) {
  return static_cast<int>((channel * static_cast<std::uint32_t>(levels - 1) + 127) / 255);
}

std::uint8_t PaletteIndex(std::uint32_t pixel) {
  // Premultiplied colour over black is the colour channel itself.
  const int r = Level((pixel >> 16) & 0xff, kRedLevels);
  const int g = Level((pixel >> 8) & 0xff, kGreenLevels);
  const int b = Level(pixel & 0xff, kBlueLevels);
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

int AppendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

// The loop block: play for ever.
bool WriteLoop(GifFileType* gif) {
  static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kForever[] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kForever, kForever) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool WriteFrame(GifFileType* gif, const Image& frame, int delayHundredths) {
  GraphicsControlBlock control{};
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

std::string EncodeGif(const std::vector<Image>& frames, double frameSeconds) {
  if (frames.empty() || frames.front().Empty()) return {};
  const int width = frames.front().Width(), height = frames.front().Height();
  for (const Image& frame : frames) {
    if (frame.Width() != width || frame.Height() != height) return {};
  }
  const int delay = std::clamp(static_cast<int>(std::lround(frameSeconds * 100)), 1, 65535);
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, AppendBytes, &error);
  if (gif == nullptr) return {};
  EGifSetGifVersion(gif, true);
  ColorMapObject* palette = FixedPalette();
  bool ok = palette != nullptr && EGifPutScreenDesc(gif, width, height, 8, 0, palette) == GIF_OK && WriteLoop(gif);
  for (std::size_t i = 0; ok && i < frames.size(); ++i) ok = WriteFrame(gif, frames[i], delay);
  GifFreeMapObject(palette);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok ? bytes : std::string{};
}

}  // namespace engine
