// Decoding 100 frames of a 640x360 MP4 clip (30 fps, MPEG-4 Part 2) into
// pixels through the engine's video player beside FFmpeg decoding the same
// frames with no player, in the same run:
// - Player: an engine on the virtual clock at the clip's frame rate with a
//   VideoPlayer; each iteration sets the clip, plays it and steps 100 frames,
//   so the player opens the clip, decodes every frame as it plays and
//   converts each to the engine's 32-bit pixels;
// - RawFFmpeg (the baseline): the same bytes opened from memory with
//   libavformat, the same 100 frames decoded with libavcodec and converted
//   with libswscale to the same pixel format, nothing else.
// Each reports frames per second of wall time. A closing note gives both and
// their ratio (goal: the player within 1.2x of the raw decoder's time).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "closing_note.h"
#include "devtools/video_maker.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/video_player.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kRate = 30;
constexpr int kFrames = 100;

const std::string& ClipBytes() {
  static const std::string bytes = [] {
    Tarnwell::devtools::VideoClipRecipe recipe{
        .width = kWidth, .height = kHeight, .frameRate = kRate, .frames = kFrames, .colors = {}, .movingBar = true};
    for (int i = 0; i < kFrames; ++i) {
      recipe.colors.push_back({static_cast<std::uint8_t>(i * 2), 90, static_cast<std::uint8_t>(250 - i * 2)});
    }
    std::string problem;
    std::string made = Tarnwell::devtools::MakeVideoClip(recipe, &problem);
    if (made.empty()) throw std::runtime_error("cannot make the clip: " + problem);
    return made;
  }();
  return bytes;
}

void ReportRate(benchmark::State& state) {
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

void BM_Player(benchmark::State& state) {
  std::random_device seed;
  const fs::path root = fs::temp_directory_path() / ("tw_video_bench_" + std::to_string(seed()));
  fs::create_directories(root / "package");
  {
    engine::Engine engine(engine::EngineOptions{.root = root, .virtualFrameSeconds = 1.0 / kRate});
    engine::VideoClip clip("bench.mp4", ClipBytes());
    auto* player = engine.CreateObject("Player")->AddComponent<engine::VideoPlayer>();
    player->SetRenderMode(engine::VideoRenderMode::APIOnly);
    std::int64_t shown = 0;
    for (auto _ : state) {
      player->SetClip(&clip);
      player->Play();
      // The first frame delivers the start and shows frame 0; each later one
      // plays a frame on.
      for (int i = 0; i < kFrames; ++i) engine.Step();
      shown += player->Frame();
      player->SetClip(nullptr);
    }
    benchmark::DoNotOptimize(shown);
    if (shown != static_cast<std::int64_t>(state.iterations()) * (kFrames - 1)) state.SkipWithError("frames missed");
    engine.Shutdown();
  }
  fs::remove_all(root);
  ReportRate(state);
}

struct Memory {
  std::string_view bytes;
  std::int64_t at = 0;
};

int Read(void* user, std::uint8_t* buffer, int size) {
  auto& m = *static_cast<Memory*>(user);
  const auto left = static_cast<std::int64_t>(m.bytes.size()) - m.at;
  if (left <= 0) return AVERROR_EOF;
  const int n = static_cast<int>(std::min<std::int64_t>(size, left));
  std::memcpy(buffer, m.bytes.data() + m.at, static_cast<std::size_t>(n));
  m.at += n;
  return n;
}

std::int64_t Seek(void* user, std::int64_t offset, int whence) {
  auto& m = *static_cast<Memory*>(user);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return static_cast<std::int64_t>(m.bytes.size());
  m.at = (whence == SEEK_CUR ? m.at : whence == SEEK_END ? static_cast<std::int64_t>(m.bytes.size()) : 0) + offset;
  return m.at;
}

// One pass of plain FFmpeg: open, decode and convert every frame, close.
int DecodeRaw(std::vector<std::uint32_t>& pixels) {
  Memory memory{ClipBytes()};
  auto* buffer = static_cast<unsigned char*>(av_malloc(32 * 1024));
  AVIOContext* io = avio_alloc_context(buffer, 32 * 1024, 0, &memory, Read, nullptr, Seek);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  avformat_open_input(&format, nullptr, nullptr, nullptr);
  avformat_find_stream_info(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, parameters);
  avcodec_open2(codec, decoder, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* scaler = nullptr;
  int decoded = 0;
  auto convert = [&] {
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
    int strides[4] = {kWidth * 4, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    ++decoded;
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) {
      while (avcodec_receive_frame(codec, frame) == 0) convert();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(codec, nullptr);
  while (avcodec_receive_frame(codec, frame) == 0) convert();
  sws_freeContext(scaler);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  av_freep(&io->buffer);
  avio_context_free(&io);
  return decoded;
}

void BM_RawFFmpeg(benchmark::State& state) {
  ClipBytes();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    if (DecodeRaw(pixels) != kFrames) state.SkipWithError("frames missed");
    benchmark::DoNotOptimize(pixels.data());
  }
  ReportRate(state);
}

// The closing note: the player's frames per second beside the raw decoder's.
void WriteNote(std::ostream& out, const bench::Figures& figures) {
  const double player = figures.Counter("Player", "frames_per_s");
  const double raw = figures.Counter("RawFFmpeg", "frames_per_s");
  out << fmt::format("\nClosing note: {} frames of a {}x{} MPEG-4 clip decoded to 32-bit pixels\n", kFrames, kWidth,
                     kHeight);
  out << fmt::format("{:<12}{:>16}\n", "", "frames / s");
  out << fmt::format("{:<12}{:>16.0f}\n", "Player", player);
  out << fmt::format("{:<12}{:>16.0f}\n", "RawFFmpeg", raw);
  if (player > 0 && raw > 0) {
    out << fmt::format("The player takes {:.2f}x the raw decoder's time (goal: within 1.2x).\n", raw / player);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  engine::Log::SetEnabled(false);
  for (auto* b :
       {benchmark::RegisterBenchmark("Player", BM_Player), benchmark::RegisterBenchmark("RawFFmpeg", BM_RawFFmpeg)}) {
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
  }
  bench::ClosingNoteReporter reporter(WriteNote);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
