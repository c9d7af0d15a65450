// The hot update end to end beside its baseline, in the same run:
// - the client's update screen (DownloadView, through `tarnwell run`'s
//   session) bringing 300 changed bundles of 4 KiB to 2 MiB (sizes spread
//   evenly on a log scale) up to date from the development content server on
//   127.0.0.1: from the moment the download starts until every file is in
//   place and checked and the version record is saved; frames are stepped
//   back to back;
// - the curl command-line tool fetching the same 300 files from the same
//   server with `--parallel --parallel-max 10`.
// A closing note gives both times and their ratio (goal: the update is at
// least as fast). curl's process start-up, a few milliseconds, is in its figure.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "assets/utility.h"
#include "client_session.h"
#include "devtools/content_build.h"
#include "devtools/content_install.h"
#include "devtools/content_server.h"
#include "devtools/content_signing.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "startup/download_view.h"

// Both measurements work on one generated fixture: main builds it, publishes it through g_content
// and runs the two registered benchmarks, which time themselves and hand the seconds to the
// library. The update benchmark installs a fresh client for each iteration and steps its engine
// until the download screen reaches an end phase, while the curl benchmark spawns one process per
// iteration against the same server. Each leaves its latest time in a global, from which main
// prints the ratio. The fixture must outlive the benchmark run, since it owns the server and the
// folders both sides use.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Phase = Tarnwell::DownloadView::Phase;

constexpr int kBundles = 300;
constexpr std::size_t kSmallest = 4 * 1024;
constexpr std::size_t kLargest = 2 * 1024 * 1024;

// Creates missing parent folders first, because ofstream does not, and replaces an existing file.
// Binary mode keeps the random bytes unchanged.
void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Grows sizes by a constant factor per index: step is ln(512) / 299, about 0.0209, so index 0
// gives 4096 bytes, index 150 about 94 KB and index 299 about 2 MiB. Dividing by kBundles - 1 is
// what puts the last index on kLargest.
std::size_t SizeOf(int index) {
  const double step = std::log(static_cast<double>(kLargest) / kSmallest) / (kBundles - 1);
  return static_cast<std::size_t>(kSmallest * std::exp(step * index));
}

// Two versions of a content: version 1 has the 300 bundles one byte each,
// version 2 the sized ones, so every one of them changed.
class UpdateContent {
 public:
  // The order matters: Pack signs with keys_, so the keys come first, and the served folder is
  // complete before the server is started on it.
  UpdateContent() : root_(fs::temp_directory_path() / ("tw_update_bench_" + std::to_string(std::random_device{}()))) {
    std::string error;
    keys_ = Tarnwell::devtools::GenerateKeyFiles(root_ / "keys" / "content", error);
    if (!error.empty()) throw std::runtime_error(error);
    Pack(1, root_ / "installed");
    served_ = Pack(2, root_ / "served");
    Tarnwell::devtools::ContentServerOptions options;
    options.contentDir = (root_ / "served").string();
    server_ = std::make_unique<Tarnwell::devtools::ContentServer>(options);
    server_->Start(0);
    for (const auto& bundle : served_.bundles) {
      // Keeps only the generated bundles; lua.bundle and scenes.bundle are packed too, but have
      // the same source in both versions and must not enter the expected file count or the byte
      // total.
      if (bundle.name.starts_with("b")) {
        files_.push_back(bundle.name);
        bytes_ += bundle.size;
      }
    }
  }
  ~UpdateContent() {
    // The server goes before the folder it serves from. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    server_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path Folder(const std::string& name) const { return root_ / name; }
  const std::vector<std::string>& Files() const { return files_; }
  std::uint64_t Bytes() const { return bytes_; }
  std::string Url(const std::string& file) const { return server_->FileUrl(file); }

  // A fresh client with version 1 installed, configured for the server.
  fs::path FreshClient() const {
    const fs::path client = root_ / "client";
    // Every call reuses the same path, so the previous iteration's downloads are wiped; otherwise
    // the next client would start with version 2 files in place.
    fs::remove_all(client);
    const std::string problem = Tarnwell::devtools::InstallPacked(root_ / "installed", client, {keys_.publicKeyText});
    if (!problem.empty()) throw std::runtime_error(problem);
    std::string base = server_->BaseUrl();
    base.pop_back();
    WriteFile(client / "package" / "gameconfig.json", R"({"gameUrl": ")" + base + R"(", "version": "1.0."})");
    return client;
  }

 private:
  // Writes a source tree for the version, builds it into out and then signs it. Signing has to
  // come last because it needs the suffixed name that the build returns. A failure in either step
  // becomes an exception, which main catches.
  Tarnwell::devtools::ContentBuildResult Pack(int version, const fs::path& out) {
    const fs::path source = root_ / ("source" + std::to_string(version));
    std::string bundles = R"({"name": "lua.bundle", "folders": [{"from": "Lua", "as": "Assets/Code/Tarnwell/Lua"}]},
        {"name": "scenes.bundle", "folders": [{"from": "package/Assets/Scenes", "as": "Assets/Scenes"}]})";
    // The fixed seed gives the same blobs in every run, and random bytes leave compression almost
    // nothing to gain.
    std::mt19937 random(7);
    for (int i = 0; i < kBundles; ++i) {
      const std::string name = fmt::format("b{:03}.bundle", i);
      // Doubled braces are literal braces to fmt, and {0} is used three times: for i = 7 the entry
      // names b007.bundle and maps blobs/b007.bundle. The leading comma is valid because two fixed
      // entries come before it.
      bundles +=
          fmt::format(R"(, {{"name": "{0}", "folders": [{{"from": "blobs/{0}", "as": "Assets/Blobs/{0}"}}]}})", name);
      std::string bytes(version == 1 ? 1 : SizeOf(i), '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      WriteFile(source / "blobs" / name / "data.bin", bytes);
    }
    WriteFile(source / "build.json",
              fmt::format(R"({{"manifest": "qv", "version": {}, "bundles": [{}]}})", version, bundles));
    WriteFile(source / "Lua" / "Main.lua.txt", "GlobalFunc = {GoToLoginUI = function() Shown = true end}\n");
    WriteFile(source / "package" / "StartUp.scene",
              R"({"objects": [{"name": "GameManager", "components": [{"class": "Main"}]}]})");
    // The object name UpdateView is what ViewOf searches for, so the two must stay in step.
    WriteFile(source / "package" / "Assets" / "Scenes" / "ScLogin.scene",
              R"({"name": "ScLogin", "objects": [{"name": "UpdateView", "components": [{"class": "DownloadView"}]}]})");
    auto built = Tarnwell::devtools::BuildContent(source.string(), out.string());
    if (!built.error.empty()) throw std::runtime_error(built.error);
    const std::string problem = Tarnwell::devtools::SignPackedContent(out, "qv", built.suffixedName, keys_.privateKey);
    if (!problem.empty()) throw std::runtime_error(problem);
    return built;
  }

  fs::path root_;
  Tarnwell::devtools::KeyFiles keys_;
  Tarnwell::devtools::ContentBuildResult served_;
  std::unique_ptr<Tarnwell::devtools::ContentServer> server_;
  std::vector<std::string> files_;
  std::uint64_t bytes_ = 0;
};

// Borrowed pointer to main's fixture, needed because the benchmark functions receive only their
// state.
UpdateContent* g_content = nullptr;
// Seconds of the latest successful iteration, not an average; zero until one has succeeded.
double g_updateSeconds = 0, g_curlSeconds = 0;

// Returns null while no UpdateView object exists, which callers treat as a normal state before the
// login scene is up.
Tarnwell::DownloadView* ViewOf(engine::Engine& engine) {
  engine::Object* holder = engine.Find("UpdateView");
  return holder ? holder->GetComponent<Tarnwell::DownloadView>() : nullptr;
}

void BM_UpdateFlow(benchmark::State& state) {
  for (auto _ : state) {
    const fs::path client = g_content->FreshClient();
    Tarnwell::app::ClientSession session(
        {.root = client.string(), .luaDir = std::nullopt, .clock = engine::ClockKind::Virtual});
    if (!session.Start()) {
      state.SkipWithError("the client did not start");
      break;
    }
    engine::Engine& engine = session.Engine();
    // Limits the whole loop, start-up included, so a stalled update ends in the error below
    // instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::chrono::steady_clock::time_point started{};
    Phase phase = Phase::Idle;
    while (std::chrono::steady_clock::now() < deadline) {
      engine.Step();
      const Tarnwell::DownloadView* view = ViewOf(engine);
      phase = view ? view->CurrentPhase() : Phase::Idle;
      // The epoch value means "not started yet", so only the first frame seen in Downloading sets
      // the start and client start-up stays out of the figure.
      if (phase == Phase::Downloading && started == std::chrono::steady_clock::time_point{}) {
        started = std::chrono::steady_clock::now();
      }
      // AskingPlayer ends the loop as well, since nothing here answers the question.
      if (phase == Phase::Done || phase == Phase::Failed || phase == Phase::AskingPlayer) break;
      std::this_thread::yield();
    }
    const auto ended = std::chrono::steady_clock::now();
    const Tarnwell::DownloadView* view = ViewOf(engine);
    // Done alone is not enough: a run that fetched fewer than the 300 changed files would look
    // faster than it was.
    if (phase != Phase::Done || !view || view->DownloadedFiles().size() != g_content->Files().size()) {
      state.SkipWithError(view ? ("the update did not complete: " + view->LastProblem()).c_str() : "no update screen");
      break;
    }
    const double seconds = std::chrono::duration<double>(ended - started).count();
    state.SetIterationTime(seconds);
    g_updateSeconds = seconds;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_content->Bytes()));
}

void BM_CurlParallel10(benchmark::State& state) {
  const fs::path folder = g_content->Folder("curl");
  const fs::path config = g_content->Folder("curl.config");
  std::string text;
  for (const std::string& file : g_content->Files()) {
    text += fmt::format("url = \"{}\"\noutput = \"{}\"\n", g_content->Url(file), (folder / file).string());
  }
  WriteFile(config, text);
  // curl honours --disable only as the first option; there it skips the user's own configuration
  // file. With --fail an HTTP error gives a non-zero exit status instead of a saved error page.
  std::vector<std::string> arguments = {"curl",         "--disable",      "--silent", "--no-progress-meter",
                                        "--show-error", "--fail",         "--config", config.string(),
                                        "--parallel",   "--parallel-max", "10"};
  std::vector<char*> argv;
  // These pointers refer into the strings of arguments, which must stay unchanged while argv is in
  // use; the closing null ends the list for the spawn call.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    // Emptying the folder happens before the clock starts, so clean-up is not charged to curl.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    // The tests run left to right: waitpid is reached only after a successful spawn, and the exit
    // code is read only if the process ended normally.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.SetIterationTime(seconds);
    g_curlSeconds = seconds;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_content->Bytes()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  engine::Log::SetConsoleOutput(false);
  try {
    UpdateContent content;
    g_content = &content;
    // Manual time makes the library use the seconds passed to SetIterationTime, leaving out
    // installing and clean-up. The fixed count of three prevents it from choosing its own number
    // of iterations.
    benchmark::RegisterBenchmark("UpdateFlow/300_changed_bundles", BM_UpdateFlow)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("CurlParallelMax10/same_300_files", BM_CurlParallel10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    // A ratio below 1 means the update was faster: 0.8 s against 1.0 s prints 0.80. Without a curl
    // time it prints 0.00 rather than dividing by zero.
    std::printf(
        "\nClosing note: %d changed bundles, %.1f MB: the update %.3f s, curl --parallel-max 10 %.3f s, "
        "ratio update/curl %.2f (goal: at most 1)\n",
        kBundles, static_cast<double>(content.Bytes()) / 1e6, g_updateSeconds, g_curlSeconds,
        g_curlSeconds > 0 ? g_updateSeconds / g_curlSeconds : 0.0);
    // Cleared before content is destroyed at the end of the try block, so the global does not
    // dangle.
    g_content = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "update_bench: %s\n", e.what());
    return 2;
  }
  benchmark::Shutdown();
  return 0;
}
