// Loading assets through the reference-counted asset loader, each figure
// beside its baseline in the same run:
// - 1 000 text assets of 8 KiB spread over 50 built-in bundles (5 shared
//   bundles, 45 that each depend on two of them; every bundle holds 20 of
//   the assets), loaded with Asset.Load (at once) and with Asset.LoadAsync
//   (frames stepped back to back on a real clock, so the 0.01 s frame budget
//   applies), then all released and swept until every asset and bundle is
//   unloaded; the engine log is off, as in a shipped run;
// - the same 1 000 files' bytes read from plain files with std::ifstream and
//   held until all are read, then dropped (the baseline);
// - the same 1 000 entries as the bundles hold them (deflated by the content
//   build), inflated from memory with zlib and checked against their CRC:
//   the decoding a reader of these bundles cannot skip, which plain reads do
//   not have. Plain reads plus this are the floor of a load from a bundle.
// Each reports microseconds per asset ("us_per_asset") and the peak heap use
// above the level before it ("peak_MiB": sampled after every load, read and
// frame in one extra, untimed pass, so sampling costs the timing nothing).
// A closing note gives the figures, their ratios to the plain reads, and the
// loads' distance from the floor.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <zip.h>
#include <zlib.h>

#include "closing_note.h"
#include "heap_peak.h"
#include "assets/asset.h"
#include "assets/bundle.h"
#include "assets/player_settings.h"
#include "assets/updater.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "devtools/content_build.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "logging/logger.h"

namespace {

namespace fs = std::filesystem;
using Strata::Asset;
using Strata::Versions;

constexpr int kSharedBundles = 5;
constexpr int kBundles = 50;
constexpr int kAssetsPerBundle = 20;
constexpr int kAssets = kBundles * kAssetsPerBundle;
constexpr std::size_t kAssetBytes = 8 * 1024;
constexpr auto kGiveUpAfter = std::chrono::seconds(60);

std::string AssetText(int index) {
  std::string text(kAssetBytes, ' ');
  std::uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(index + 1);
  for (char& c : text) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>('a' + state % 26);
  }
  return text;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string BundleName(int bundle) {
  return bundle < kSharedBundles ? fmt::format("shared{}.bundle", bundle) : fmt::format("leaf{:02}.bundle", bundle);
}

// ---- memory ---------------------------------------------------------------------

// The heap's use: the loaded bytes and the archives' indexes, whatever the
// allocator keeps cached.
using bench::HeapPeak;

void Sample(HeapPeak* peak) {
  if (peak) peak->Sample();
}

// ---- the content, the package and the registry -------------------------------------------

struct PackedEntry {
  std::string bytes;  // as stored: deflated, or the asset itself
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool stored = false;
};

class Content {
 public:
  Content() : root_(MakeTemporaryFolder()) {
    nlohmann::json build = {{"manifest", "qv"}, {"version", 1}, {"bundles", nlohmann::json::array()}};
    for (int bundle = 0; bundle < kBundles; ++bundle) {
      const std::string name = BundleName(bundle);
      for (int i = 0; i < kAssetsPerBundle; ++i) {
        const int index = bundle * kAssetsPerBundle + i;
        const std::string path = fmt::format("Assets/Bench/{}/Asset{:04}.txt", name, index);
        WriteFile(root_ / "source" / name / path, AssetText(index));
        paths_.push_back(path);
        plainFiles_.push_back(root_ / "source" / name / path);
      }
      nlohmann::json deps = nlohmann::json::array();
      if (bundle >= kSharedBundles) {
        deps.push_back(BundleName(bundle % kSharedBundles));
        deps.push_back(BundleName((bundle + 1) % kSharedBundles));
      }
      build["bundles"].push_back(
          {{"name", name}, {"folders", {{{"from", name + "/Assets"}, {"as", "Assets"}}}}, {"deps", deps}});
    }
    WriteFile(root_ / "source" / Tarnwell::devtools::kBuildFileName, build.dump());
    const fs::path bundles = root_ / "engine" / "package" / "Bundles";
    const auto built = Tarnwell::devtools::BuildContent((root_ / "source").string(), bundles.string());
    if (!built.error.empty()) throw std::runtime_error(built.error);
    Strata::PlayerSettings settings;
    settings.manifests = {"qv"};
    for (const auto& bundle : built.bundles) {
      settings.assets.push_back(bundle.name);
      ReadPackedEntries(bundles / bundle.name);
    }
    WriteFile(root_ / "engine" / "package" / "PlayerSettings.json", settings.ToJson());
    if (packed_.size() != static_cast<std::size_t>(kAssets)) throw std::runtime_error("the bundles lack assets");
  }
  ~Content() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;

  const std::vector<std::string>& Paths() const { return paths_; }
  const std::vector<fs::path>& PlainFiles() const { return plainFiles_; }
  const std::vector<PackedEntry>& Packed() const { return packed_; }
  fs::path EngineRoot() const { return root_ / "engine"; }

 private:
  // Every entry's bytes as the archive stores them.
  void ReadPackedEntries(const fs::path& file) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!archive) throw std::runtime_error("cannot open " + file.string());
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
      PackedEntry entry{std::string(stat.comp_size, '\0'), stat.size, stat.crc, stat.comp_method == ZIP_CM_STORE};
      zip_file_t* raw = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
      const bool read =
          raw && zip_fread(raw, entry.bytes.data(), entry.bytes.size()) == static_cast<zip_int64_t>(entry.bytes.size());
      if (raw) zip_fclose(raw);
      if (!read) throw std::runtime_error("cannot read " + std::string(stat.name) + " of " + file.string());
      packed_.push_back(std::move(entry));
    }
    zip_discard(archive);
  }

  static fs::path MakeTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "asset_loading_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
  }
  fs::path root_;
  std::vector<std::string> paths_;
  std::vector<fs::path> plainFiles_;
  std::vector<PackedEntry> packed_;
};

Content* g_content = nullptr;

// An engine on a real clock with the registry initialised from the package.
class LoadingEngine {
 public:
  LoadingEngine() : engine_({.root = g_content->EngineRoot(), .clock = engine::ClockKind::Real}) {
    Versions::Reset();
    Strata::Updater::EnsureCreated(engine_);
    auto initialize = Versions::InitializeAsync();
    if (!StepUntil([&] { return initialize->isDone(); }) || initialize->status != Strata::OperationStatus::Success) {
      throw std::runtime_error("the registry did not initialise: " + initialize->error);
    }
  }
  ~LoadingEngine() {
    engine_.Shutdown();
    Versions::Reset();
  }

  // Steps frames back to back until `done`; false when it never came.
  bool StepUntil(const std::function<bool()>& done, HeapPeak* peak = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine_.Step();
      Sample(peak);
    }
    return true;
  }
  bool SweptAway(HeapPeak* peak) {
    return StepUntil([] { return Asset::Cache().empty() && Strata::Bundle::Cache().empty(); }, peak);
  }

 private:
  engine::Engine engine_;
};

// ---- the figures ------------------------------------------------------------------------

// Each pass loads (or reads) all assets, holds them, then lets them go; the
// problem, or empty.
std::string LoadAtOnce(LoadingEngine& loading, HeapPeak* peak) {
  std::vector<std::shared_ptr<Asset>> assets;
  assets.reserve(kAssets);
  for (const std::string& path : g_content->Paths()) {
    auto asset = Asset::Load(path, engine::AssetType::Text);
    if (!asset || asset->status != Strata::LoadableStatus::SuccessToLoad) return "cannot load " + path;
    assets.push_back(std::move(asset));
    Sample(peak);
  }
  for (const auto& asset : assets) asset->Release();
  assets.clear();
  return loading.SweptAway(peak) ? std::string() : std::string("the sweeps did not unload everything");
}

std::string LoadAsync(LoadingEngine& loading, HeapPeak* peak) {
  int completed = 0;
  int failed = 0;
  std::vector<std::shared_ptr<Asset>> assets;
  assets.reserve(kAssets);
  for (const std::string& path : g_content->Paths()) {
    assets.push_back(Asset::LoadAsync(path, engine::AssetType::Text, [&](Asset& asset) {
      ++completed;
      if (asset.status != Strata::LoadableStatus::SuccessToLoad) ++failed;
    }));
  }
  Sample(peak);
  if (!loading.StepUntil([&] { return completed == kAssets; }, peak) || failed > 0) {
    return "the loads did not all succeed";
  }
  for (const auto& asset : assets) asset->Release();
  assets.clear();
  return loading.SweptAway(peak) ? std::string() : std::string("the sweeps did not unload everything");
}

std::string PlainFileReads(HeapPeak* peak) {
  std::vector<std::string> contents;
  contents.reserve(kAssets);
  for (const fs::path& file : g_content->PlainFiles()) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    contents.push_back(std::move(bytes).str());
    if (contents.back().size() != kAssetBytes) return "cannot read " + file.string();
    Sample(peak);
  }
  benchmark::DoNotOptimize(contents.data());
  return {};
}

// Inflates one raw deflate stream into exactly `size` bytes; false when it
// is damaged or of another length.
bool Inflate(const std::string& packed, std::string& out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool whole = result == Z_STREAM_END && stream.total_out == out.size();
  inflateEnd(&stream);
  return whole;
}

std::string InflateInMemory(HeapPeak* peak) {
  std::vector<std::string> contents;
  contents.reserve(kAssets);
  for (const PackedEntry& entry : g_content->Packed()) {
    std::string bytes;
    if (entry.stored) {
      bytes = entry.bytes;
    } else {
      bytes.resize(entry.size);
      if (!Inflate(entry.bytes, bytes)) return "cannot inflate an entry";
    }
    if (crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())) != entry.crc) {
      return "an entry fails its CRC";
    }
    contents.push_back(std::move(bytes));
    Sample(peak);
  }
  benchmark::DoNotOptimize(contents.data());
  return {};
}

// Times `pass` per asset, after one untimed pass that samples the heap.
template <class Pass>
void Measure(benchmark::State& state, Pass pass) {
  HeapPeak peak;
  if (std::string problem = pass(&peak); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    if (std::string problem = pass(nullptr); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  state.counters["us_per_asset"] = seconds * 1e6 / static_cast<double>(state.iterations() * kAssets);
  state.counters["peak_MiB"] = peak.MiB();
  state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_LoadAtOnce(benchmark::State& state) {
  LoadingEngine loading;
  Measure(state, [&](HeapPeak* peak) { return LoadAtOnce(loading, peak); });
}

void BM_LoadAsync(benchmark::State& state) {
  LoadingEngine loading;
  Measure(state, [&](HeapPeak* peak) { return LoadAsync(loading, peak); });
}

void BM_PlainFileReads(benchmark::State& state) { Measure(state, PlainFileReads); }

void BM_InflateInMemory(benchmark::State& state) { Measure(state, InflateInMemory); }

// ---- the closing note -------------------------------------------------------------------

std::string Figure(double value, const char* format) {
  return value > 0 ? fmt::format(fmt::runtime(format), value) : "-";
}
std::string Ratio(double figure, double baseline) {
  return figure > 0 && baseline > 0 ? fmt::format("{:.2f}x", figure / baseline) : "-";
}

// The closing note: each way of loading per asset and its peak heap, beside
// plain reads of the same bytes, and the floor no load from these bundles
// can go below.
void WriteNote(std::ostream& out, const bench::Figures& figures) {
  const auto micros = [&](const char* name) { return figures.Counter(name, "us_per_asset"); };
  const auto peak = [&](const char* name) { return figures.Counter(name, "peak_MiB"); };
  const double plain = micros("PlainFileReads");
  out << fmt::format("\nClosing note: {} assets of {} KiB in {} bundles ({} shared), loaded and released\n", kAssets,
                     kAssetBytes / 1024, kBundles, kSharedBundles);
  out << fmt::format("{:<16}{:>14}{:>12}{:>16}{:>14}\n", "", "us per asset", "peak MiB", "time / plain",
                     "peak / plain");
  for (const char* name : {"LoadAtOnce", "LoadAsync", "PlainFileReads", "InflateInMemory"}) {
    out << fmt::format("{:<16}{:>14}{:>12}{:>16}{:>14}\n", name, Figure(micros(name), "{:.2f}"),
                       Figure(peak(name), "{:.1f}"), Ratio(micros(name), plain),
                       Ratio(peak(name), peak("PlainFileReads")));
  }
  // Nothing that reads these bundles can go below plain reads of the
  // stored bytes plus their inflating.
  const double inflate = micros("InflateInMemory");
  if (plain > 0 && inflate > 0) {
    const double floor = plain + inflate;
    out << fmt::format("\nFloor of a load from these bundles (plain read + inflate): {:.2f} us, {:.2f}x plain\n", floor,
                       floor / plain);
    for (const char* name : {"LoadAtOnce", "LoadAsync"}) {
      if (micros(name) > 0) {
        out << fmt::format("{:<16}{:>8.2f} us above the floor ({:.2f}x the floor)\n", name, micros(name) - floor,
                           micros(name) / floor);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A shipped run has the engine log switched off.
  engine::Log::SetEnabled(false);
  try {
    Content content;
    g_content = &content;
    for (auto* b : {benchmark::RegisterBenchmark("LoadAtOnce", BM_LoadAtOnce),
                    benchmark::RegisterBenchmark("LoadAsync", BM_LoadAsync),
                    benchmark::RegisterBenchmark("PlainFileReads", BM_PlainFileReads),
                    benchmark::RegisterBenchmark("InflateInMemory", BM_InflateInMemory)}) {
      b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
    }
    bench::ClosingNoteReporter reporter(WriteNote);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_content = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "asset_loading_bench: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
