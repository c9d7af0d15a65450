// Packing a content folder, beside the obvious alternative in the same run:
// - Pack: the content build (`tarnwell pack`'s code) of 2 000 files, 206 MB,
//   in 20 bundles of 100 files each: three in five files are text (scripts,
//   configs, templates: compressible), two in five are random bytes, as
//   pictures, sounds and videos are to a compressor;
// - ZipRecursive (the baseline): `zip -r` of the same folder into one archive.
// Both report their output size ("out_MB", 10^6 bytes) beside the time. zip
// runs as its own process; its start-up of a few milliseconds is small beside
// seconds of work.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devtools/content_build.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 20;
constexpr int kFilesPerBundle = 100;
constexpr std::size_t kFileSize = 103'000;  // 2 000 files: 206 MB

// splitmix64: deterministic, fast, and incompressible as raw bytes.
std::uint64_t Next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string RandomBytes(std::size_t length, std::uint64_t seed) {
  std::string bytes(length, '\0');
  for (std::size_t at = 0; at < length; at += 8) {
    const std::uint64_t z = Next(seed);
    std::memcpy(bytes.data() + at, &z, std::min<std::size_t>(8, length - at));
  }
  return bytes;
}

// Script-like text: words from a small vocabulary in random order.
std::string Text(std::size_t length, std::uint64_t seed) {
  static const char* const kWords[] = {"local", "function", "end",   "return", "if",     "then",   "else",
                                       "self",  "value",    "count", "table",  "insert", "battle", "unit",
                                       "hp",    "speed",    "=",     "(",      ")",      "{",      "}",
                                       ",",     "\n",       "  ",    "for",    "in",     "pairs",  "nil"};
  std::string text;
  text.reserve(length + 16);
  while (text.size() < length) {
    const std::uint64_t r = Next(seed);
    text += kWords[r % std::size(kWords)];
    text += (r >> 32) % 3 == 0 ? std::to_string((r >> 40) % 1000) : " ";
  }
  text.resize(length);
  return text;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::uint64_t FolderBytes(const fs::path& folder) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

// The source folder with its build file; lives for the whole run.
class Source {
 public:
  Source() : root_(MakeTemporaryFolder()) {
    nlohmann::json bundles = nlohmann::json::array();
    for (int b = 0; b < kBundles; ++b) {
      const std::string folder = fmt::format("res/b{:02}", b);
      bundles.push_back({{"name", fmt::format("b{:02}.bundle", b)},
                         {"folders", {{{"from", folder}, {"as", "Assets/ResSource/" + folder}}}}});
      for (int f = 0; f < kFilesPerBundle; ++f) {
        const std::uint64_t seed = static_cast<std::uint64_t>(b * kFilesPerBundle + f);
        const bool media = f % 5 < 2;
        WriteFile(SourceDir() / folder / fmt::format("f{:03}{}", f, media ? ".png" : ".lua.txt"),
                  media ? RandomBytes(kFileSize, seed) : Text(kFileSize, seed));
      }
    }
    const nlohmann::json build = {{"manifest", "qv"}, {"version", 1}, {"bundles", bundles}};
    WriteFile(SourceDir() / Tarnwell::devtools::kBuildFileName, build.dump());
  }
  ~Source() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  fs::path SourceDir() const { return root_ / "source"; }
  fs::path Output(const char* name) const { return root_ / name; }

 private:
  static fs::path MakeTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "pack_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
  }
  fs::path root_;
};

Source* g_source = nullptr;

void BM_Pack(benchmark::State& state) {
  const fs::path out = g_source->Output("packed");
  std::uint64_t outBytes = 0;
  for (auto _ : state) {
    const auto result = Tarnwell::devtools::BuildContent(g_source->SourceDir().string(), out.string());
    state.PauseTiming();
    if (!result.error.empty()) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    outBytes = 0;
    for (const auto& bundle : result.bundles) outBytes += bundle.size;
    fs::remove_all(out);
    state.ResumeTiming();
  }
  state.counters["out_MB"] = static_cast<double>(outBytes) / 1e6;
}

// Runs a program to its end; the problem, or empty.
std::string Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); error != 0) {
    return fmt::format("cannot start {}: {}", arguments[0], std::strerror(error));
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return "cannot wait for " + arguments[0];
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fmt::format("{} failed (status {})", arguments[0], status);
  return {};
}

void BM_ZipRecursive(benchmark::State& state) {
  const fs::path archive = g_source->Output("all.zip");
  std::uint64_t outBytes = 0;
  for (auto _ : state) {
    const std::string problem =
        Run({"zip", "-r", "-q", "-X", archive.string(), (g_source->SourceDir() / "res").string()});
    state.PauseTiming();
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
    outBytes = fs::file_size(archive);
    fs::remove(archive);
    state.ResumeTiming();
  }
  state.counters["out_MB"] = static_cast<double>(outBytes) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    Source source;
    g_source = &source;
    std::fprintf(stderr, "pack_bench: %.0f MB in %d files\n",
                 static_cast<double>(FolderBytes(source.SourceDir())) / 1e6, kBundles * kFilesPerBundle);
    for (auto* b : {benchmark::RegisterBenchmark("Pack", BM_Pack),
                    benchmark::RegisterBenchmark("ZipRecursive", BM_ZipRecursive)}) {
      b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
    }
    benchmark::RunSpecifiedBenchmarks();
    g_source = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pack_bench: %s\n", e.what());
    return 2;
  }
  benchmark::Shutdown();
  return 0;
}
