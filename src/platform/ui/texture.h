#pragma once

// The toolkit's texture record: what a loader, an image or a sprite shows.
// It refers to pixels (an engine::Image, premultiplied, rows top to bottom)
// and to the rectangle of them it stands for, so a sprite on an atlas and a
// whole picture are the same kind of record.
//
// Users count themselves with AddRef and ReleaseRef; the record itself never
// acts on its count, whoever caches it decides when a count of 0 means the
// record goes (Dispose). A disposed record keeps its size and source path but
// has no pixels, so anything still pointing at it shows nothing rather than
// freed memory. Records are shared (std::shared_ptr): the last owner frees
// the memory. Main thread only.
//
// PNG decoding and encoding go through engine::Image (libpng), the one PNG
// codec of the stand-ins.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/image.h"
#include "engine/math.h"

namespace ui {

// What disposing a record does to its pixels. `Destroy`: the record made
// them and frees them. `ReleaseTemp`: they belong to an asset someone else
// loaded; the record only lets go of them. `None`: disposing changes nothing
// (pixels that live as long as the toolkit).
enum class DestroyMethod { Destroy, ReleaseTemp, None };

// A rectangle of pixels, x and y from the image's top-left corner.
struct TextureRegion {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(TextureRegion, TextureRegion) = default;
};

class Texture {
 public:
  // Over the whole image.
  explicit Texture(std::shared_ptr<const engine::Image> pixels, DestroyMethod method = DestroyMethod::Destroy);
  // Over a rectangle of the image, clipped to it (a sprite on an atlas).
  Texture(std::shared_ptr<const engine::Image> pixels, TextureRegion region,
          DestroyMethod method = DestroyMethod::Destroy);
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // A record over freshly decoded PNG bytes (DestroyMethod::Destroy); null,
  // with `problem` set, when the bytes are no PNG the engine reads.
  static std::shared_ptr<Texture> FromPng(std::string_view bytes, std::string* problem = nullptr);
  // The region's pixels as PNG bytes; empty once disposed.
  std::string EncodePng() const;
  // The region's pixels as an image of their own; empty once disposed.
  engine::Image CopyRegion() const;

  int Width() const { return region_.width; }
  int Height() const { return region_.height; }
  TextureRegion Region() const { return region_; }
  // The whole image the region lies in; null once disposed.
  const engine::Image* Pixels() const { return pixels_.get(); }
  // A pixel of the region (x, y from its top-left); clear outside it or once disposed.
  engine::Color GetPixel(int x, int y) const;

  // ---- users ----
  int RefCount() const { return refCount_; }
  void AddRef(int count = 1) { refCount_ += count; }
  void ReleaseRef(int count = 1) { refCount_ -= count; }

  // Where the pixels came from (an asset path, a file): how loaders tell
  // their own record from another's.
  const std::string& SourcePath() const { return sourcePath_; }
  void SetSourcePath(std::string path) { sourcePath_ = std::move(path); }

  DestroyMethod GetDestroyMethod() const { return method_; }
  void SetDestroyMethod(DestroyMethod method) { method_ = method; }
  // Lets go of the pixels as the destroy method says. Safe to call twice.
  void Dispose();
  bool Disposed() const { return disposed_; }

 private:
  std::shared_ptr<const engine::Image> pixels_;
  TextureRegion region_;
  DestroyMethod method_;
  std::string sourcePath_;
  int refCount_ = 0;
  bool disposed_ = false;
};

}  // namespace ui
