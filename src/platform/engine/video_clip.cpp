/*
 * Opens a clip held in memory through FFmpeg, reads its facts once, and turns its frames into BGRA
 * images on request. Container does the opening for both users: the VideoClip constructor, which
 * closes it again after reading the facts, and VideoDecoder, which keeps one inside its Codec.
 * FrameAt turns a time into a frame index, seeks if that pays, runs DecodeNext until the index is
 * reached and converts the result. pendingIndex_ tracks the decoder's place and shownIndex_ the
 * picture held in shown_. A failure goes through Fail, which drops codec_.
 */
#include "engine/video_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace engine {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// FFmpeg reads the clip's bytes from memory through these.
struct MemoryInput {
  std::string_view bytes;
  std::int64_t at = 0;
};

// FFmpeg expects an error code at the end of the data, not a count of 0. With 1000 bytes, at = 900
// and size = 4096, this copies 100 bytes, and the next call returns AVERROR_EOF.
int ReadMemory(void* user, std::uint8_t* buffer, int size) {
  auto& in = *static_cast<MemoryInput*>(user);
  const std::int64_t left = static_cast<std::int64_t>(in.bytes.size()) - in.at;
  if (left <= 0) return AVERROR_EOF;
  const int n = static_cast<int>(std::min<std::int64_t>(size, left));
  std::memcpy(buffer, in.bytes.data() + in.at, static_cast<std::size_t>(n));
  in.at += n;
  return n;
}

std::int64_t SeekMemory(void* user, std::int64_t offset, int whence) {
  auto& in = *static_cast<MemoryInput*>(user);
  const auto size = static_cast<std::int64_t>(in.bytes.size());
  // The force flag can be mixed into whence, so it is cleared before the comparisons. AVSEEK_SIZE
  // asks for the length and must leave the position alone.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return size;
  const std::int64_t base = whence == SEEK_CUR ? in.at : whence == SEEK_END ? size : 0;
  // Landing exactly on the end is allowed; the next read then reports the end. For 1000 bytes,
  // SEEK_END with -100 gives 900, while SEEK_SET with -1 is refused and at stays put.
  if (offset < -base || base + offset > size) return AVERROR(EINVAL);
  in.at = base + offset;
  return in.at;
}

// FFmpeg's own console lines would bypass the engine log; what goes wrong
// reaches it through the clip's problem and the player's error instead.
void QuietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

constexpr int kIoBufferSize = 32 * 1024;
// Larger pictures are refused before a frame is allocated for them.
constexpr int kMaxSide = Image::kMaxSide;

// An opened container over memory, with its first video stream found.
struct Container {
  // avio_alloc_context is given this member's address, so a Container must stay where it is once
  // Open has run. Codec lives on the heap for its whole life, which keeps the address fixed.
  MemoryInput input;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  int stream = -1;

  ~Container() {
    if (format) avformat_close_input(&format);  // also frees what it was given
    if (io) {
      // FFmpeg may have swapped the buffer for another, so the current one is taken from io, not
      // from the pointer Open allocated. Freeing the context does not free the buffer.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  // The problem, or empty.
  std::string Open(std::string_view bytes) {
    QuietLibraryLog();
    input.bytes = bytes;
    // The buffer has to come from av_malloc because FFmpeg may free or reallocate it itself.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) return "out of memory";
    io = avio_alloc_context(buffer, kIoBufferSize, 0, &input, ReadMemory, nullptr, SeekMemory);
    if (!io) {
      av_free(buffer);
      return "out of memory";
    }
    format = avformat_alloc_context();
    if (!format) return "out of memory";
    format->pb = io;
    // Marks io as the caller's, so closing the format leaves it for the destructor to free.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (const int rc = avformat_open_input(&format, nullptr, nullptr, nullptr); rc < 0) {
      format = nullptr;  // freed by the failed open
      return "not a video the engine reads (" + AvError(rc) + ")";
    }
    if (const int rc = avformat_find_stream_info(format, nullptr); rc < 0) {
      return "the video's streams cannot be read (" + AvError(rc) + ")";
    }
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return "the file holds no video stream";
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxSide ||
        parameters->height > kMaxSide) {
      return "the video's picture size " + std::to_string(parameters->width) + "x" +
             std::to_string(parameters->height) + " is not one the engine shows";
    }
    return {};
  }

  // Valid only after Open returned an empty string; before that format may be null or stream -1.
  AVStream* Stream() const { return format->streams[stream]; }
};

double FrameRateOf(AVFormatContext* format, AVStream* stream) {
  const AVRational rate = av_guess_frame_rate(format, stream, nullptr);
  return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

// Prefers the stream's own duration, counted in time base units: 10240 at 1/1024 is 10 seconds.
// Otherwise the container's duration is used, in AV_TIME_BASE units, so 10000000 is also 10
// seconds. An unset duration is negative and fails both tests, giving 0.
double LengthOf(AVFormatContext* format, AVStream* stream) {
  if (stream->duration > 0 && stream->time_base.den > 0) return stream->duration * av_q2d(stream->time_base);
  if (format->duration > 0) return static_cast<double>(format->duration) / AV_TIME_BASE;
  return 0.0;
}

}  // namespace

VideoClip::VideoClip(std::string name, std::string bytes) : AssetObject(std::move(name)), bytes_(std::move(bytes)) {
  Container container;
  // Opens the member, not the parameter, whose contents have been moved out by now. The container
  // only views these bytes and is closed when the constructor returns.
  problem_ = container.Open(bytes_);
  if (!problem_.empty()) return;
  AVStream* stream = container.Stream();
  frameRate_ = FrameRateOf(container.format, stream);
  length_ = LengthOf(container.format, stream);
  if (frameRate_ <= 0 || length_ <= 0 || !std::isfinite(length_)) {
    problem_ = "the video has no frame rate or length";
    // Both go back to 0 because one of them may hold a usable value. Width, height and frame count
    // are not assigned yet, so an unreadable clip reports zeros throughout.
    frameRate_ = length_ = 0;
    return;
  }
  width_ = stream->codecpar->width;
  height_ = stream->codecpar->height;
  // The container's own frame count wins when it has one. Otherwise 2.5 seconds at 30 frames per
  // second gives 75, and a very short clip still counts as 1 frame.
  frameCount_ =
      stream->nb_frames > 0 ? stream->nb_frames : std::max<std::int64_t>(1, std::llround(length_ * frameRate_));
}

// Uses a decoder of its own, so a player's position in the same clip is not disturbed, at the
// price of opening the file on each call. The image is copied out because the decoder's picture
// dies with it.
std::optional<Image> VideoClip::FrameAt(double seconds, std::string* problem) const {
  VideoDecoder decoder(*this);
  const Image* frame = decoder.Open() ? decoder.FrameAt(seconds) : nullptr;
  if (!frame) {
    if (problem) *problem = decoder.Problem();
    return std::nullopt;
  }
  return *frame;
}

// ---- decoder ----

struct VideoDecoder::Codec {
  Container container;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  bool draining = false;  // the last packet was read; the decoder is flushing

  // The body runs before the members are destroyed, so the decoder is freed while the container is
  // still open.
  ~Codec() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
  }
};

VideoDecoder::VideoDecoder(const VideoClip& clip) : clip_(clip) {}

VideoDecoder::~VideoDecoder() = default;

// Always returns false so that callers can return it directly. The empty codec_ it leaves is how
// FrameAt tells a failure from the plain end of the stream.
bool VideoDecoder::Fail(std::string problem) {
  problem_ = std::move(problem);
  codec_.reset();
  return false;
}

bool VideoDecoder::Open() {
  if (codec_) return true;
  if (!clip_.Readable()) return Fail(clip_.Problem());
  auto codec = std::make_unique<Codec>();
  if (std::string why = codec->container.Open(clip_.Bytes()); !why.empty()) return Fail(std::move(why));
  const AVCodecParameters* parameters = codec->container.Stream()->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (!decoder) return Fail(std::string("this build has no decoder for ") + avcodec_get_name(parameters->codec_id));
  codec->context = avcodec_alloc_context3(decoder);
  codec->frame = av_frame_alloc();
  codec->packet = av_packet_alloc();
  if (!codec->context || !codec->frame || !codec->packet) return Fail("out of memory");
  if (const int rc = avcodec_parameters_to_context(codec->context, parameters); rc < 0) {
    return Fail("the video's codec settings cannot be read (" + AvError(rc) + ")");
  }
  if (const int rc = avcodec_open2(codec->context, decoder, nullptr); rc < 0) {
    return Fail("the video's decoder cannot start (" + AvError(rc) + ")");
  }
  // Stored only once every step has worked, so a set codec_ means ready to decode. On the earlier
  // returns the local pointer frees whatever was built.
  codec_ = std::move(codec);
  problem_.clear();
  return true;
}

bool VideoDecoder::SeekTo(std::int64_t index) {
  AVStream* stream = codec_->container.Stream();
  const double seconds = static_cast<double>(index) / clip_.FrameRate();
  // Index 45 at 30 frames per second is 1.5 seconds, or 1536 in a 1/1024 time base. The stream's
  // start time is added because its timestamps need not begin at 0.
  std::int64_t timestamp = static_cast<std::int64_t>(std::floor(seconds / av_q2d(stream->time_base)));
  if (stream->start_time != AV_NOPTS_VALUE) timestamp += stream->start_time;
  // The backward flag lands on a key frame at or before the target, from which decoding can start;
  // FrameAt then decodes forward to the index.
  const int rc = av_seek_frame(codec_->container.format, codec_->container.stream, timestamp, AVSEEK_FLAG_BACKWARD);
  if (rc < 0) return Fail("the video cannot be sought (" + AvError(rc) + ")");
  // The decoder still holds frames from the old position and may be draining; flushing drops them
  // and lets it take packets again.
  avcodec_flush_buffers(codec_->context);
  codec_->draining = false;
  ended_ = false;
  pendingIndex_ = -1;
  return true;
}

// Asks the decoder for a frame first and feeds it a packet only when it wants more input, since
// one packet need not yield one frame. The loop ends with a frame, the end of the stream or a
// failure.
bool VideoDecoder::DecodeNext() {
  Codec& c = *codec_;
  for (;;) {
    const int received = avcodec_receive_frame(c.context, c.frame);
    if (received == 0) {
      AVStream* stream = c.container.Stream();
      std::int64_t pts = c.frame->best_effort_timestamp;
      if (pts == AV_NOPTS_VALUE)
        pts = pendingIndex_ + 1;  // no timestamps: count frames
      else {
        if (stream->start_time != AV_NOPTS_VALUE) pts -= stream->start_time;
        // Turns a timestamp into a frame index: 1536 at 1/1024 and 30 frames per second gives 45.
        // Rounding absorbs small timing errors.
        pts = std::llround(pts * av_q2d(stream->time_base) * clip_.FrameRate());
      }
      // Keeps the index rising even when timestamps repeat or round to the same value: after 7,
      // another 7 becomes 8. FrameAt's loop relies on this to make progress.
      pendingIndex_ = std::max(pts, pendingIndex_ + 1);
      return true;
    }
    if (received == AVERROR_EOF) {
      ended_ = true;
      return false;
    }
    if (received != AVERROR(EAGAIN)) return Fail("a video frame cannot be decoded (" + AvError(received) + ")");
    if (c.draining) {
      ended_ = true;
      return false;
    }
    const int read = av_read_frame(c.container.format, c.packet);
    if (read == AVERROR_EOF) {
      c.draining = true;
      // A null packet tells the decoder that no input is left, so it hands out the frames it was
      // holding back and then reports the end.
      avcodec_send_packet(c.context, nullptr);
      continue;
    }
    if (read < 0) return Fail("the video's data cannot be read (" + AvError(read) + ")");
    if (c.packet->stream_index == c.container.stream) {
      const int sent = avcodec_send_packet(c.context, c.packet);
      av_packet_unref(c.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) return Fail("a video packet cannot be decoded (" + AvError(sent) + ")");
    } else {
      av_packet_unref(c.packet);
    }
  }
}

void VideoDecoder::ConvertPending() {
  Codec& c = *codec_;
  const AVFrame& frame = *c.frame;
  // Reuses the scaler while the frame's size and format stay the same and builds another when they
  // change mid-stream. The output size is always the clip's.
  c.scaler =
      sws_getCachedContext(c.scaler, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), clip_.Width(),
                           clip_.Height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!c.scaler) {
    Fail("the video's pictures cannot be converted");
    return;
  }
  if (shown_.Width() != clip_.Width() || shown_.Height() != clip_.Height())
    shown_ = Image(clip_.Width(), clip_.Height());
  // BGRA bytes in memory are the 0xAARRGGBB words Image holds; video is opaque,
  // so premultiplying changes nothing.
  std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(shown_.Data()), nullptr, nullptr, nullptr};
  int strides[4] = {clip_.Width() * 4, 0, 0, 0};
  sws_scale(c.scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
  shownIndex_ = pendingIndex_;
}

const Image* VideoDecoder::FrameAt(double seconds) {
  if (!Open()) return nullptr;
  const double clamped = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, clip_.Length());
  const std::int64_t last = std::max<std::int64_t>(clip_.FrameCount() - 1, 0);
  const auto target =
      std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(clamped * clip_.FrameRate() + 1e-6)), last);
  if (target == shownIndex_) return &shown_;
  // Behind what was decoded, or far enough ahead that decoding every frame
  // on the way would cost more than going back to a key frame.
  const std::int64_t farAhead = std::max<std::int64_t>(std::llround(clip_.FrameRate() * 2), 8);
  if (target < pendingIndex_ || (pendingIndex_ >= 0 && target - pendingIndex_ > farAhead)) {
    if (!SeekTo(target)) return nullptr;
  }
  // A frame left from an earlier call counts as well; after a seek pendingIndex_ is -1, so a new
  // one must be decoded.
  bool decodedAny = pendingIndex_ >= 0;
  while (pendingIndex_ < target && !ended_) {
    if (!DecodeNext()) {
      if (!codec_) return nullptr;  // failed
      break;                        // the stream ended before the frame: keep the last one
    }
    decodedAny = true;
  }
  if (!decodedAny) {
    Fail("the video holds no picture");
    return nullptr;
  }
  if (shownIndex_ != pendingIndex_) {
    ConvertPending();
    if (!codec_) return nullptr;
  }
  return &shown_;
}

}  // namespace engine
