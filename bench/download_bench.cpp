// Fetching content over loopback and checking it, each figure beside its
// baseline in the same run:
// - the download scheduler (Strata::Download: at most ten at a time, each
//   file's size and CRC-32 checked, completions taken on engine frames)
//   fetching 200 files of 64 KiB, 4 files of 16 MiB, and all 204 together
//   from the in-process content server; frames are stepped back to back, and
//   once more paced at 60 frames a second as a running game steps them;
// - the curl command-line tool fetching the same files from the same server:
//   one after another in one process, and in its parallel mode with at most
//   ten at a time, as many as the scheduler runs; the parallel mode once more
//   over HTTP/1.0, a new connection per file as the scheduler makes them, to
//   tell the scheduler's own cost from the cost of its protocol;
// - a content update: 200 bundles of 670 000 bytes (134 MB) fetched by the
//   update flow's download step (Versions::DownloadAsync) into a fresh
//   folder, frames paced at 60 a second, beside curl's parallel mode with at
//   most eight at a time;
// - one 128 MiB bundle through the scheduler at 60 frames a second, beside
//   curl fetching it alone;
// - CRC-32 over 256 MiB through Utility::ComputeCRC32, in memory and from a
//   file as the download check reads it, beside memcpy of the same bytes.
// curl runs as its own process; a start-up of a few milliseconds is in its
// figures, small beside transfers of 128 MB and more.
// A closing note gives the MB/s figures and their ratios.
//
// The network figures also count the machine's listen-queue overflows
// ("listen_overflows" per iteration, from /proc/net/netstat, machine-wide):
// a connection whose SYN is dropped waits the 1 s SYN retransmission time,
// which then dominates a run of small files. The scheduler's figures count
// the frames stepped per iteration ("frames"): paced at 60 fps, a download
// slot is refilled once a frame, so files / slots frames is the floor, and
// the note gives the content update's frames beside it.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "assets/download.h"
#include "assets/download_versions.h"
#include "assets/updater.h"
#include "assets/utility.h"
#include "assets/versions.h"
#include "devtools/content_server.h"
#include "engine/engine.h"
#include "engine/log.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Strata::Download;
using Strata::DownloadStatus;
using Strata::Utility;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr int kSmallFiles = 200;
constexpr std::size_t kSmallSize = 64 * KiB;
constexpr int kLargeFiles = 4;
constexpr std::size_t kLargeSize = 16 * MiB;
constexpr int kUpdateFiles = 200;
constexpr std::size_t kUpdateSize = 670'000;  // 134 MB in all, a realistic content update
constexpr std::size_t kBundleSize = 128 * MiB;
constexpr std::size_t kCrcBytes = 256 * MiB;
// As many at once as the downloader runs, so both sides are alike.
const int kCurlParallelMax = Strata::DownloadSettings{}.maxDownloads;
constexpr int kCurlUpdateParallelMax = 8;
constexpr auto kGiveUpAfter = std::chrono::seconds(60);

// Random bytes from splitmix64: fast enough for 350 MiB at set-up, and
// incompressible, so nothing on the way can shortcut the transfer.
std::string RandomBytes(std::size_t length, std::uint64_t seed) {
  std::string bytes(length, '\0');
  std::uint64_t state = seed;
  for (std::size_t at = 0; at < length; at += sizeof state) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::memcpy(bytes.data() + at, &z, std::min(sizeof z, length - at));
  }
  return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Empties a folder that fetched files land in, outside the timed region.
void ResetFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

struct ServedFile {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// A set of files fetched together.
struct FileSet {
  std::string key;    // part of the benchmark names
  std::string title;  // for the closing note
  std::vector<ServedFile> files;
  std::int64_t Bytes() const {
    std::int64_t total = 0;
    for (const auto& f : files) total += static_cast<std::int64_t>(f.size);
    return total;
  }
};

// The temporary folder with the generated files, the content server that
// serves them, and the bytes of the CRC-32 figures. Lives for the whole run.
class Content {
 public:
  Content() : root_(MakeTemporaryFolder()) {
    fs::create_directories(ContentDir());
    FileSet small{"small", fmt::format("{} x 64 KiB", kSmallFiles), {}};
    for (int i = 0; i < kSmallFiles; ++i)
      small.files.push_back(Generate(fmt::format("small_{:03}.bin", i), kSmallSize, i));
    FileSet large{"large", fmt::format("{} x 16 MiB", kLargeFiles), {}};
    for (int i = 0; i < kLargeFiles; ++i)
      large.files.push_back(Generate(fmt::format("large_{}.bin", i), kLargeSize, 1000 + i));
    FileSet all{"all", fmt::format("all {}", kSmallFiles + kLargeFiles), small.files};
    all.files.insert(all.files.end(), large.files.begin(), large.files.end());
    sets_ = {std::move(small), std::move(large), std::move(all)};
    update_ = {"update", fmt::format("{} x 670 kB", kUpdateFiles), {}};
    for (int i = 0; i < kUpdateFiles; ++i) {
      update_.files.push_back(Generate(fmt::format("update_{:03}.bundle", i), kUpdateSize, 2000 + i));
    }
    bundle_ = {"bundle128", "1 x 128 MiB", {Generate("big.bundle", kBundleSize, 3000)}};

    crcBytes_ = RandomBytes(kCrcBytes, 7);
    WriteFile(CrcFile(), crcBytes_);

    Tarnwell::devtools::ContentServerOptions options;
    options.contentDir = ContentDir().string();
    server_ = std::make_unique<Tarnwell::devtools::ContentServer>(options);
    server_->Start(0);
  }
  ~Content() {
    server_->Stop();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;

  const std::vector<FileSet>& Sets() const { return sets_; }
  const FileSet& Update() const { return update_; }
  const FileSet& Bundle() const { return bundle_; }
  std::string Url(const ServedFile& file) const { return server_->FileUrl(file.name); }
  fs::path Folder(const std::string& name) const { return root_ / name; }
  const std::string& CrcBytes() const { return crcBytes_; }
  fs::path CrcFile() const { return root_ / "crc.bin"; }

 private:
  static fs::path MakeTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "download_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
  }
  fs::path ContentDir() const { return root_ / "content"; }
  ServedFile Generate(const std::string& name, std::size_t size, std::uint64_t seed) const {
    const std::string bytes = RandomBytes(size, seed + 1);
    WriteFile(ContentDir() / name, bytes);
    return {name, size, Utility::ComputeCRC32(std::string_view(bytes))};
  }

  fs::path root_;
  std::vector<FileSet> sets_;
  FileSet update_, bundle_;
  std::string crcBytes_;
  std::unique_ptr<Tarnwell::devtools::ContentServer> server_;
};

Content* g_content = nullptr;

// True when every file of the set lies in `folder` at its full size.
bool AllFetched(const FileSet& set, const fs::path& folder) {
  for (const auto& file : set.files) {
    if (Utility::FileLength(folder / file.name) != file.size) return false;
  }
  return true;
}

// The machine's count of connections dropped because a listen queue was
// full; nothing where the kernel does not tell.
std::optional<std::int64_t> ListenOverflows() {
  std::ifstream netstat("/proc/net/netstat");
  std::string names, values;
  while (std::getline(netstat, names) && std::getline(netstat, values)) {
    if (!names.starts_with("TcpExt:")) continue;
    std::istringstream nameWords(names), valueWords(values);
    std::string name, value;
    while (nameWords >> name && valueWords >> value) {
      if (name == "ListenOverflows") return std::stoll(value);
    }
  }
  return std::nullopt;
}

// Reports the overflows between its creation and the end of the benchmark.
class OverflowCounter {
 public:
  OverflowCounter() : start_(ListenOverflows()) {}
  void Report(benchmark::State& state) const {
    const auto end = ListenOverflows();
    if (!start_ || !end) return;
    state.counters["listen_overflows"] =
        benchmark::Counter(static_cast<double>(*end - *start_), benchmark::Counter::kAvgIterations);
  }

 private:
  std::optional<std::int64_t> start_;
};

// ---- the scheduler -------------------------------------------------------------

enum class Pacing { BackToBack, SixtyFramesPerSecond };

// Steps frames until `finished` holds; the number of frames it took, or
// nothing when the time ran out.
template <typename Finished>
std::optional<int> StepFramesUntil(engine::Engine& engine, Pacing pacing, Finished finished) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
  auto nextFrame = start;
  int frames = 0;
  while (!finished()) {
    if (Clock::now() - start > kGiveUpAfter) return std::nullopt;
    if (pacing == Pacing::SixtyFramesPerSecond) {
      nextFrame += frame;
      std::this_thread::sleep_until(nextFrame);
    }
    engine.Step();
    ++frames;
  }
  return frames;
}

// Frames stepped per iteration. Paced at 60 fps, a frame is the time the
// scheduler needs to see a finished download and start the next one in its
// slot, so a set of files takes at least (files / slots) frames.
void ReportFrames(benchmark::State& state, int frames) {
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

void BM_Scheduler(benchmark::State& state, const FileSet* set, Pacing pacing) {
  const fs::path folder = g_content->Folder("scheduler");
  engine::Engine engine({.root = g_content->Folder("engine")});
  Strata::Updater::EnsureCreated(engine);
  ResetFolder(folder);
  const OverflowCounter overflows;
  int frames = 0;
  for (auto _ : state) {
    int finished = 0, failed = 0;
    std::string firstError;
    const auto onCompleted = [&](Download& d) {
      ++finished;
      if (d.status() != DownloadStatus::Success && failed++ == 0) firstError = d.error();
    };
    for (const auto& file : set->files) {
      Download::DownloadAsync(g_content->Url(file), (folder / file.name).string(), onCompleted, file.size, file.crc);
    }
    const int total = static_cast<int>(set->files.size());
    const std::optional<int> stepped = StepFramesUntil(engine, pacing, [&] { return finished == total; });
    const bool inTime = stepped.has_value();
    frames += stepped.value_or(0);

    state.PauseTiming();
    Download::ClearAllDownloads();
    if (!inTime || failed > 0) {
      state.SkipWithError(inTime ? ("a download failed: " + firstError).c_str()
                                 : "the downloads did not finish in time");
      break;
    }
    ResetFolder(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * set->Bytes());
  overflows.Report(state);
  ReportFrames(state, frames);
  engine.Shutdown();
}

// The update flow's download step: one operation over the whole list, as
// the update screen starts it.
void BM_UpdateDownload(benchmark::State& state, const FileSet* set) {
  const fs::path folder = g_content->Folder("update");
  engine::Engine engine({.root = g_content->Folder("engine")});
  Strata::Updater::EnsureCreated(engine);
  ResetFolder(folder);
  std::vector<Strata::DownloadInfo> infos;
  for (const auto& file : set->files) {
    infos.push_back({file.crc, (folder / file.name).string(), file.size, g_content->Url(file)});
  }
  const OverflowCounter overflows;
  int frames = 0;
  for (auto _ : state) {
    auto operation = Strata::Versions::DownloadAsync(infos);
    const std::optional<int> stepped =
        StepFramesUntil(engine, Pacing::SixtyFramesPerSecond, [&] { return operation->isDone(); });
    const bool inTime = stepped.has_value();
    frames += stepped.value_or(0);

    state.PauseTiming();
    Download::ClearAllDownloads();
    if (!inTime || operation->status != Strata::OperationStatus::Success) {
      state.SkipWithError(inTime ? ("the update failed: " + operation->error).c_str()
                                 : "the update did not finish in time");
      break;
    }
    ResetFolder(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * set->Bytes());
  overflows.Report(state);
  ReportFrames(state, frames);
  engine.Shutdown();
}

// ---- curl, the command-line tool -------------------------------------------------

enum class CurlMode { Sequential, Parallel, ParallelHttp10 };

// A curl config file naming each URL and its output file, so the command
// line stays short and no shell ever sees a path.
fs::path WriteCurlConfig(const FileSet& set, const fs::path& outputFolder) {
  const fs::path config = g_content->Folder("curl_" + set.key + ".config");
  std::string text;
  for (const auto& file : set.files) {
    text += fmt::format("url = \"{}\"\noutput = \"{}\"\n", g_content->Url(file), (outputFolder / file.name).string());
  }
  WriteFile(config, text);
  return config;
}

// Runs curl with `arguments`; the problem text, empty when it exited 0.
std::string RunCurl(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); error != 0) {
    return fmt::format("cannot start curl: {}", std::strerror(error));
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return "cannot wait for curl";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fmt::format("curl failed (status {})", status);
  return {};
}

void BM_Curl(benchmark::State& state, const FileSet* set, CurlMode mode, int parallelMax) {
  const fs::path folder = g_content->Folder("curl");
  const fs::path config = WriteCurlConfig(*set, folder);
  // --disable first: a user's ~/.curlrc must not change what is measured.
  std::vector<std::string> arguments = {"curl",         "--disable", "--silent", "--no-progress-meter",
                                        "--show-error", "--fail",    "--config", config.string()};
  if (mode != CurlMode::Sequential) {
    arguments.insert(arguments.end(), {"--parallel", "--parallel-max", std::to_string(parallelMax)});
  }
  if (mode == CurlMode::ParallelHttp10) arguments.push_back("--http1.0");
  ResetFolder(folder);
  const OverflowCounter overflows;
  for (auto _ : state) {
    const std::string problem = RunCurl(arguments);

    state.PauseTiming();
    if (!problem.empty() || !AllFetched(*set, folder)) {
      state.SkipWithError(problem.empty() ? "curl left a file short" : problem.c_str());
      break;
    }
    ResetFolder(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * set->Bytes());
  overflows.Report(state);
}

// ---- CRC-32 ---------------------------------------------------------------------

void BM_Crc32InMemory(benchmark::State& state) {
  const std::string_view bytes = g_content->CrcBytes();
  for (auto _ : state) benchmark::DoNotOptimize(Utility::ComputeCRC32(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_Crc32OfFile(benchmark::State& state) {
  const std::string path = g_content->CrcFile().string();
  for (auto _ : state) benchmark::DoNotOptimize(Utility::ComputeCRC32(path));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCrcBytes));
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const std::string& bytes = g_content->CrcBytes();
  std::vector<char> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// ---- registration and the closing note ---------------------------------------------

std::string SchedulerName(const FileSet& set) { return "Scheduler/" + set.key; }
std::string Scheduler60Name(const FileSet& set) { return "Scheduler60fps/" + set.key; }
std::string CurlSequentialName(const FileSet& set) { return "CurlSequential/" + set.key; }
std::string CurlParallelName(const FileSet& set) { return "CurlParallel/" + set.key; }
std::string CurlParallel10Name(const FileSet& set) { return "CurlParallelHttp10/" + set.key; }

// Iterations per set: enough to average the odd 1 s stall, few enough that
// the whole program stays well under two minutes.
int IterationsFor(const FileSet& set, bool paced) {
  if (paced) return set.key == "large" ? 3 : 4;
  return set.key == "large" ? 5 : 8;
}

void RegisterAll(const Content& content) {
  // Transfers run on other threads and in curl's process: wall time is what counts.
  const auto measured = [](benchmark::internal::Benchmark* b, int iterations) {
    b->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  for (const FileSet& set : content.Sets()) {
    measured(benchmark::RegisterBenchmark(SchedulerName(set).c_str(), BM_Scheduler, &set, Pacing::BackToBack),
             IterationsFor(set, false));
    measured(benchmark::RegisterBenchmark(Scheduler60Name(set).c_str(), BM_Scheduler, &set,
                                          Pacing::SixtyFramesPerSecond),
             IterationsFor(set, true));
    measured(benchmark::RegisterBenchmark(CurlSequentialName(set).c_str(), BM_Curl, &set, CurlMode::Sequential,
                                          kCurlParallelMax),
             IterationsFor(set, false));
    measured(benchmark::RegisterBenchmark(CurlParallelName(set).c_str(), BM_Curl, &set, CurlMode::Parallel,
                                          kCurlParallelMax),
             IterationsFor(set, false));
    measured(benchmark::RegisterBenchmark(CurlParallel10Name(set).c_str(), BM_Curl, &set, CurlMode::ParallelHttp10,
                                          kCurlParallelMax),
             IterationsFor(set, false));
  }
  const FileSet& update = content.Update();
  measured(benchmark::RegisterBenchmark("Update60fps/update", BM_UpdateDownload, &update), 3);
  measured(benchmark::RegisterBenchmark("CurlParallel8/update", BM_Curl, &update, CurlMode::Parallel,
                                        kCurlUpdateParallelMax),
           3);
  const FileSet& bundle = content.Bundle();
  measured(benchmark::RegisterBenchmark(Scheduler60Name(bundle).c_str(), BM_Scheduler, &bundle,
                                        Pacing::SixtyFramesPerSecond),
           3);
  measured(benchmark::RegisterBenchmark(CurlSequentialName(bundle).c_str(), BM_Curl, &bundle, CurlMode::Sequential,
                                        kCurlParallelMax),
           3);
  for (auto* b : {benchmark::RegisterBenchmark("Crc32InMemory/256MiB", BM_Crc32InMemory),
                  benchmark::RegisterBenchmark("Crc32OfFile/256MiB", BM_Crc32OfFile),
                  benchmark::RegisterBenchmark("MemcpyBaseline/256MiB", BM_MemcpyBaseline)}) {
    b->UseRealTime()->Unit(benchmark::kMillisecond);
  }
}

// The console table, then a note with MB/s (10^6 bytes per second) and the
// ratios of each figure to its baselines.
class NoteReporter final : public benchmark::ConsoleReporter {
 public:
  explicit NoteReporter(const Content& content)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), content_(content) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      if (auto rate = run.counters.find("bytes_per_second"); rate != run.counters.end()) {
        megabytesPerSecond_[run.run_name.function_name] = rate->second.value / 1e6;
      }
      if (auto frames = run.counters.find("frames"); frames != run.counters.end()) {
        frames_[run.run_name.function_name] = frames->second.value;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto& out = GetOutputStream();
    out << "\nClosing note: MB/s (1 MB = 10^6 bytes)\n";
    const auto row = [&](auto... cells) { out << fmt::format("{:<14}{:>11}{:>11}{:>11}{:>11}{:>13}\n", cells...); };
    row("files", "scheduler", "at 60 fps", "curl seq", "curl par", "curl par 1.0");
    for (const FileSet& set : content_.Sets()) {
      row(set.title, Figure(Get(SchedulerName(set))), Figure(Get(Scheduler60Name(set))),
          Figure(Get(CurlSequentialName(set))), Figure(Get(CurlParallelName(set))),
          Figure(Get(CurlParallel10Name(set))));
    }
    out << "Ratios: the scheduler (back to back; at 60 fps) over each curl baseline\n";
    const auto ratios = [&](auto... cells) { out << fmt::format("{:<14}{:>22}{:>22}{:>22}\n", cells...); };
    ratios("files", "/ curl seq", "/ curl par", "/ curl par 1.0");
    for (const FileSet& set : content_.Sets()) {
      const double s = Get(SchedulerName(set)), s60 = Get(Scheduler60Name(set));
      const auto both = [&](double baseline) { return Ratio(s, baseline) + "; " + Ratio(s60, baseline); };
      ratios(set.title, both(Get(CurlSequentialName(set))), both(Get(CurlParallelName(set))),
             both(Get(CurlParallel10Name(set))));
    }
    out << fmt::format("Content update, {}: at 60 fps {} MB/s, curl --parallel-max 8 {} MB/s, ratio {}\n",
                       content_.Update().title, Figure(Get("Update60fps/update")), Figure(Get("CurlParallel8/update")),
                       Ratio(Get("Update60fps/update"), Get("CurlParallel8/update")));
    if (const auto frames = frames_.find("Update60fps/update"); frames != frames_.end()) {
      // A slot is refilled once a frame: that bounds the rate whatever the network does.
      const FileSet& update = content_.Update();
      const int slots = Strata::DownloadSettings{}.maxDownloads;
      const int floor = (static_cast<int>(update.files.size()) + slots - 1) / slots;
      out << fmt::format(
          "  {:.1f} frames per update; at least {} ({} files, {} at a time, one refill a frame): "
          "at most {:.1f} MB/s at 60 fps\n",
          frames->second, floor, update.files.size(), slots, static_cast<double>(update.Bytes()) * 60 / floor / 1e6);
    }
    const FileSet& bundle = content_.Bundle();
    out << fmt::format("One bundle, {}: at 60 fps {} MB/s, curl alone {} MB/s, ratio {}\n", bundle.title,
                       Figure(Get(Scheduler60Name(bundle))), Figure(Get(CurlSequentialName(bundle))),
                       Ratio(Get(Scheduler60Name(bundle)), Get(CurlSequentialName(bundle))));
    const double crc = Get("Crc32InMemory/256MiB"), crcFile = Get("Crc32OfFile/256MiB");
    const double copy = Get("MemcpyBaseline/256MiB");
    out << fmt::format(
        "CRC-32 over 256 MiB: in memory {} MB/s, from a file {} MB/s; memcpy {} MB/s; "
        "CRC-32 / memcpy {} (in memory), {} (from a file)\n",
        Figure(crc), Figure(crcFile), Figure(copy), Ratio(crc, copy), Ratio(crcFile, copy));
  }

 private:
  // 0 when the figure is missing (filtered out or failed).
  double Get(const std::string& name) const {
    const auto found = megabytesPerSecond_.find(name);
    return found == megabytesPerSecond_.end() ? 0 : found->second;
  }
  static std::string Figure(double mbps) { return mbps > 0 ? fmt::format("{:.1f}", mbps) : "-"; }
  static std::string Ratio(double figure, double baseline) {
    return figure > 0 && baseline > 0 ? fmt::format("{:.2f}x", figure / baseline) : "-";
  }

  const Content& content_;
  std::map<std::string, double> megabytesPerSecond_;
  std::map<std::string, double> frames_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Each finished download logs a line; the log still runs, the terminal stays clean.
  engine::Log::SetConsoleOutput(false);
  try {
    Content content;
    g_content = &content;
    RegisterAll(content);
    NoteReporter reporter(content);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_content = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "download_bench: %s\n", e.what());
    return 2;
  }
  benchmark::Shutdown();
  return 0;
}
