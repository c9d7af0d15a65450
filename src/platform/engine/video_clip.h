#pragma once

// Video clips and their decoding. A clip is any file FFmpeg reads (the
// content uses MP4): its facts (length, picture size, frame rate) are read
// when it loads; its pictures are decoded on demand by a VideoDecoder, which
// the video player keeps open while it plays.
//
// A file FFmpeg cannot open still loads as a clip, with no facts and its
// Problem() set: on the phone a damaged download is only found out when the
// player prepares it, and the player reports it then as an error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/asset_types.h"
#include "engine/image.h"

namespace engine {

class VideoClip final : public AssetObject {
 public:
  static constexpr AssetType kType = AssetType::VideoClip;
  // Reads the facts of the file's first video stream.
  VideoClip(std::string name, std::string bytes);
  AssetType Type() const override { return kType; }

  // Seconds; 0 for an unreadable file.
  double Length() const { return length_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Frames per second (the stream's average rate); 0 when unreadable.
  double FrameRate() const { return frameRate_; }
  // Length() x FrameRate(), rounded.
  std::int64_t FrameCount() const { return frameCount_; }
  // Why the file cannot be played; empty when it can.
  const std::string& Problem() const { return problem_; }
  bool Readable() const { return problem_.empty(); }
  std::string_view Bytes() const { return bytes_; }

  // The picture shown at `seconds` (clamped to the clip), decoded afresh;
  // nothing with `problem` set when it cannot be decoded.
  std::optional<Image> FrameAt(double seconds, std::string* problem = nullptr) const;

 private:
  std::string bytes_;
  double length_ = 0;
  int width_ = 0;
  int height_ = 0;
  double frameRate_ = 0;
  std::int64_t frameCount_ = 0;
  std::string problem_;
};

// Decodes one clip's pictures in order, seeking only when asked for a
// picture behind the last one or far ahead of it, so playing a clip decodes
// each frame once. The clip must outlive the decoder.
class VideoDecoder {
 public:
  explicit VideoDecoder(const VideoClip& clip);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // False with Problem() set when the file cannot be decoded.
  bool Open();
  const std::string& Problem() const { return problem_; }

  // The picture shown at `seconds` (the last frame that starts at or before
  // it; clamped to the clip), opaque, premultiplied like every Image. Null
  // with Problem() set when decoding fails. The image stays valid until the
  // next call.
  const Image* FrameAt(double seconds);
  // Index of the frame FrameAt last gave, or -1.
  std::int64_t FrameIndex() const { return shownIndex_; }

 private:
  struct Codec;
  bool Fail(std::string problem);
  bool SeekTo(std::int64_t index);
  // Decodes the next frame into pending_; false at the end or on an error.
  bool DecodeNext();
  void ConvertPending();

  const VideoClip& clip_;
  std::unique_ptr<Codec> codec_;
  std::string problem_;
  Image shown_;
  std::int64_t shownIndex_ = -1;
  std::int64_t pendingIndex_ = -1;  // index of the decoded frame not yet converted
  bool ended_ = false;
};

}  // namespace engine
