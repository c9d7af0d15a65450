/*
 * Paints RGB frames in memory, converts them to YUV 4:2:0, encodes them and muxes the packets into
 * a string that stands in for the output file. MakeVideoClip checks the recipe, then drives one
 * Encoder in a fixed order: Open, Encode once per frame with rising indexes, Finish. Packets leave
 * through Drain, and the muxer's bytes reach MemoryOutput through the WriteMemory and SeekMemory
 * callbacks. A failing step returns false with its reason in the encoder's problem text, which
 * ends the run with an empty result.
 */
#include "devtools/video_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace Tarnwell::devtools {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The muxer writes (and seeks back to patch sizes) into a string.
struct MemoryOutput {
  std::string bytes;
  // Write position, separate from the string's end; SeekMemory keeps it from going negative, which
  // the unsigned cast in WriteMemory relies on.
  std::int64_t at = 0;
};

int WriteMemory(void* user, std::uint8_t* data, int size) {  // FFmpeg 5 passes a non-const buffer
  auto& out = *static_cast<MemoryOutput*>(user);
  const auto end = static_cast<std::size_t>(out.at) + static_cast<std::size_t>(size);
  // Grow only when the write passes the end, so patching keeps what follows: with 100 bytes held,
  // 4 bytes written at 40 end at 44 and the size stays 100.
  if (out.bytes.size() < end) out.bytes.resize(end);
  std::memcpy(out.bytes.data() + out.at, data, static_cast<std::size_t>(size));
  out.at += size;
  return size;
}

std::int64_t SeekMemory(void* user, std::int64_t offset, int whence) {
  auto& out = *static_cast<MemoryOutput*>(user);
  const auto size = static_cast<std::int64_t>(out.bytes.size());
  // FFmpeg may add the force flag to whence; left in, it would defeat the comparisons below.
  whence &= ~AVSEEK_FORCE;
  // A size query must answer without moving the write position.
  if (whence == AVSEEK_SIZE) return size;
  const std::int64_t base = whence == SEEK_CUR ? out.at : whence == SEEK_END ? size : 0;
  if (base + offset < 0) return AVERROR(EINVAL);
  out.at = base + offset;
  return out.at;
}

struct Encoder {
  MemoryOutput output;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  std::string problem;

  // Also cleans up after an Open that stopped halfway, since members not reached are still null.
  // Freeing the format context does not free a custom io, so that goes separately afterwards.
  ~Encoder() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) avformat_free_context(format);
    if (io) {
      // Free the buffer through the io context, because FFmpeg may have replaced the one allocated
      // in Open.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  bool Fail(std::string why, int code) {
    problem = why + " (" + AvError(code) + ")";
    return false;
  }

  bool Open(const VideoClipRecipe& recipe) {
    if (int rc = avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr); rc < 0) {
      return Fail("no MP4 muxer", rc);
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) return Fail("no MPEG-4 encoder", AVERROR_ENCODER_NOT_FOUND);
    stream = avformat_new_stream(format, nullptr);
    codec = avcodec_alloc_context3(encoder);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!stream || !codec || !frame || !packet) return Fail("out of memory", AVERROR(ENOMEM));
    codec->width = recipe.width;
    codec->height = recipe.height;
    // One tick lasts one frame, so a frame's index serves as its timestamp: at 10 frames per
    // second, index 15 is 1.5 s.
    codec->time_base = AVRational{1, recipe.frameRate};
    codec->framerate = AVRational{recipe.frameRate, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->gop_size = 12;
    // Constant quality instead of a target bit rate: the quantizer is fixed at 2, given in
    // FFmpeg's lambda units.
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * 2;
    // Must be set before the encoder opens, which is when it produces the global header that the
    // container stores.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(codec, encoder, nullptr); rc < 0) return Fail("the encoder cannot start", rc);
    if (int rc = avcodec_parameters_from_context(stream->codecpar, codec); rc < 0) return Fail("no stream", rc);
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    constexpr int kBufferSize = 32 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) return Fail("out of memory", AVERROR(ENOMEM));
    // The io context keeps the address of output, so the Encoder must not be copied or moved after
    // this.
    io = avio_alloc_context(buffer, kBufferSize, 1, &output, nullptr, WriteMemory, SeekMemory);
    if (!io) {
      av_free(buffer);
      return Fail("out of memory", AVERROR(ENOMEM));
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int rc = avformat_write_header(format, nullptr); rc < 0) return Fail("the header cannot be written", rc);
    frame->format = codec->pix_fmt;
    frame->width = recipe.width;
    frame->height = recipe.height;
    if (int rc = av_frame_get_buffer(frame, 0); rc < 0) return Fail("out of memory", rc);
    scaler = sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_RGB24, recipe.width, recipe.height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return Fail("no colour conversion", AVERROR(EINVAL));
    return true;
  }

  bool Drain() {
    for (;;) {
      const int rc = avcodec_receive_packet(codec, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return Fail("a frame cannot be encoded", rc);
      // Writing the header may have changed the stream's time base, so timestamps are converted
      // from the encoder's ticks here.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's reference and leaves it blank, ready for the next round.
      const int written = av_interleaved_write_frame(format, packet);
      if (written < 0) return Fail("a frame cannot be written", written);
    }
  }

  bool Encode(const std::vector<std::uint8_t>& rgb, int width, std::int64_t index) {
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame its own before it is overwritten.
    if (int rc = av_frame_make_writable(frame); rc < 0) return Fail("out of memory", rc);
    const std::uint8_t* source[1] = {rgb.data()};
    const int strides[1] = {width * 3};
    sws_scale(scaler, source, strides, 0, frame->height, frame->data, frame->linesize);
    frame->pts = index;
    if (int rc = avcodec_send_frame(codec, frame); rc < 0) return Fail("a frame cannot be encoded", rc);
    return Drain();
  }

  bool Finish() {
    // A null frame tells the encoder that no more input comes, so Drain then collects delayed
    // packets until end of file.
    if (int rc = avcodec_send_frame(codec, nullptr); rc < 0) return Fail("the encoder cannot finish", rc);
    if (!Drain()) return false;
    if (int rc = av_write_trailer(format); rc < 0) return Fail("the index cannot be written", rc);
    // Pushes bytes still in the io buffer into output; without it the string could lack its tail.
    avio_flush(io);
    return true;
  }
};

void Paint(const VideoClipRecipe& recipe, int index, std::vector<std::uint8_t>& rgb) {
  const Rgb color =
      recipe.colors.empty() ? Rgb{} : recipe.colors[static_cast<std::size_t>(index) % recipe.colors.size()];
  const int barWidth = std::max(2, recipe.width / 10);
  // Dividing by frames - 1 puts the last bar flush right: width 64 gives a 6-pixel bar, at 0 in
  // frame 0 and 58 in frame 19 of 20. A single frame avoids the division by zero.
  const int barLeft = recipe.frames > 1 ? (recipe.width - barWidth) * index / (recipe.frames - 1) : 0;
  for (int y = 0; y < recipe.height; ++y) {
    for (int x = 0; x < recipe.width; ++x) {
      const bool bar = recipe.movingBar && x >= barLeft && x < barLeft + barWidth;
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * recipe.width + x) * 3];
      p[0] = bar ? 255 : color.r;
      p[1] = bar ? 255 : color.g;
      p[2] = bar ? 255 : color.b;
    }
  }
}

}  // namespace

std::string MakeVideoClip(const VideoClipRecipe& recipe, std::string* problem) {
  auto refuse = [&](std::string why) {
    if (problem) *problem = std::move(why);
    return std::string();
  };
  // Even sides are needed because 4:2:0 chroma has half the resolution in both directions.
  if (recipe.width < 16 || recipe.height < 16 || recipe.width > 4096 || recipe.height > 4096 || recipe.width % 2 ||
      recipe.height % 2) {
    return refuse("the picture size must be even and 16 to 4096 pixels a side");
  }
  if (recipe.frameRate < 1 || recipe.frameRate > 120 || recipe.frames < 1 || recipe.frames > 100000) {
    return refuse("the frame rate must be 1 to 120 and the clip 1 to 100000 frames");
  }
  Encoder encoder;
  if (!encoder.Open(recipe)) return refuse(encoder.problem);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(recipe.width) * recipe.height * 3);
  for (int i = 0; i < recipe.frames; ++i) {
    Paint(recipe, i, rgb);
    if (!encoder.Encode(rgb, recipe.width, i)) return refuse(encoder.problem);
  }
  if (!encoder.Finish()) return refuse(encoder.problem);
  return std::move(encoder.output.bytes);
}

}  // namespace Tarnwell::devtools
