// Taking and returning pooled objects beside making and destroying them,
// each figure beside its baseline in the same run:
// - Pooled: 20 pools, one per object template of 20 objects (a root, four
//   branches of three leaves each, three more leaves), each object with
//   three components holding a few fields, as an effect or a unit would;
//   each pool filled with 10 idle instances; 100 000 objects are taken from and
//   returned to them, 10 at a time from one pool after the other;
// - Instantiated (the baseline): the same 100 000 objects made from the same
//   templates, 10 at a time, and destroyed again.
// Both step one engine frame after every 10 objects, so destroyed objects are
// really gone (destruction is deferred to the end of the frame) and the
// pools' timed checks run as they would. The templates come through the
// asset package from a built-in bundle; the engine log is off, as in a
// shipped run.
// Each reports objects per second ("objects_per_s") and the peak heap use
// above the level before it ("peak_MiB", sampled after every batch in one
// extra, untimed pass). A closing note gives both and their ratios.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "closing_note.h"
#include "heap_peak.h"
#include "assets/asset.h"
#include "assets/player_settings.h"
#include "assets/updater.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "devtools/content_build.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "resources/object_pool_manager.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPools = 20;
constexpr int kBatch = 10;
constexpr int kObjects = 100'000;
constexpr auto kGiveUpAfter = std::chrono::seconds(60);

std::string TemplatePath(int index) { return fmt::format("Assets/ResSource/Bench/Effect{:02}.prefab", index); }

// Three small component kinds, as renderers, animators and colliders are:
// fields read from the template, a little work when switched on and off.
class BenchComponent : public engine::Component {
 public:
  void ApplyFields(const nlohmann::json& fields) override {
    speed_ = fields.value("speed", 1.0);
    layerMask_ = fields.value("mask", 0);
  }
  void OnEnable() override { ++switches_; }
  void OnDisable() override { ++switches_; }

 private:
  double speed_ = 1;
  int layerMask_ = 0;
  int switches_ = 0;
};
class BenchRenderer final : public BenchComponent {};
class BenchAnimator final : public BenchComponent {};
class BenchCollider final : public BenchComponent {};

void RegisterBenchComponents() {
  engine::ComponentClasses::Register<BenchRenderer>("BenchRenderer");
  engine::ComponentClasses::Register<BenchAnimator>("BenchAnimator");
  engine::ComponentClasses::Register<BenchCollider>("BenchCollider");
}

nlohmann::json TemplateObject(const std::string& name, int seed) {
  nlohmann::json components = nlohmann::json::array();
  for (const char* kind : {"BenchRenderer", "BenchAnimator", "BenchCollider"}) {
    components.push_back({{"class", kind}, {"fields", {{"speed", 1 + seed % 7}, {"mask", seed % 32}}}});
  }
  return {{"name", name}, {"position", {seed % 3, 0, -1}}, {"components", components}};
}

// 20 objects: the root, four branches of three leaves, three leaves of the root.
std::string TemplateText(int index) {
  nlohmann::json root = TemplateObject(fmt::format("Effect{:02}", index), index);
  int seed = index;
  for (int branch = 0; branch < 4; ++branch) {
    nlohmann::json node = TemplateObject(fmt::format("Branch{}", branch), ++seed);
    for (int leaf = 0; leaf < 3; ++leaf)
      node["children"].push_back(TemplateObject(fmt::format("Leaf{}", leaf), ++seed));
    root["children"].push_back(node);
  }
  for (int leaf = 0; leaf < 3; ++leaf) root["children"].push_back(TemplateObject(fmt::format("Tip{}", leaf), ++seed));
  root["layer"] = 2;
  return root.dump();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using bench::HeapPeak;

// A root folder whose package holds the templates in one built-in bundle,
// and an engine on it with the registry initialised and the templates loaded.
class World {
 public:
  World() : root_(MakeTemporaryFolder()) {
    nlohmann::json build = {
        {"manifest", "qv"},
        {"version", 1},
        {"bundles", {{{"name", "bench.bundle"}, {"folders", {{{"from", "res"}, {"as", "Assets/ResSource"}}}}}}}};
    for (int i = 0; i < kPools; ++i) {
      WriteFile(root_ / "source" / "res" / fmt::format("Bench/Effect{:02}.prefab", i), TemplateText(i));
    }
    WriteFile(root_ / "source" / Tarnwell::devtools::kBuildFileName, build.dump());
    const auto built = Tarnwell::devtools::BuildContent((root_ / "source").string(),
                                                        (root_ / "engine" / "package" / "Bundles").string());
    if (!built.error.empty()) throw std::runtime_error(built.error);
    Strata::PlayerSettings settings;
    settings.manifests = {built.manifestName};
    for (const auto& bundle : built.bundles) settings.assets.push_back(bundle.name);
    WriteFile(root_ / "engine" / "package" / "PlayerSettings.json", settings.ToJson());

    engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_ / "engine"});
    Strata::Versions::Reset();
    Strata::Updater::EnsureCreated(*engine_);
    auto initialize = Strata::Versions::InitializeAsync();
    if (!StepUntil([&] { return initialize->isDone(); }) || initialize->status != Strata::OperationStatus::Success) {
      throw std::runtime_error("the registry did not initialise: " + initialize->error);
    }
    for (int i = 0; i < kPools; ++i) {
      auto asset = Strata::Asset::Load(TemplatePath(i), engine::AssetType::Template);
      if (!asset || !asset->Get<engine::TemplateAsset>()) throw std::runtime_error("cannot load " + TemplatePath(i));
      templates_.push_back(std::move(asset));
    }
  }
  ~World() {
    templates_.clear();
    engine_->Shutdown();
    engine_.reset();
    Strata::Versions::Reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  engine::Engine& E() { return *engine_; }
  const engine::Template& TemplateOf(int pool) const {
    return templates_[static_cast<std::size_t>(pool)]->Get<engine::TemplateAsset>()->GetTemplate();
  }
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine_->Step();
    }
    return true;
  }

 private:
  static fs::path MakeTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "pool_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
  }
  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
  std::vector<std::shared_ptr<Strata::Asset>> templates_;
};

World* g_world = nullptr;

std::string PoolName(int pool) { return fmt::format("effect{:02}", pool); }

// ---- the passes: 100 000 objects each; the problem, or empty ----------------------------

class PooledPass {
 public:
  PooledPass() : pools_(*g_world->E().CreateObject("GameManager")->AddComponent<Tarnwell::ObjectPoolManager>()) {
    for (int pool = 0; pool < kPools; ++pool) pools_.CreatePool(PoolName(pool), TemplatePath(pool), 10, false, kBatch);
    ready_ = g_world->StepUntil([&] {
      for (int pool = 0; pool < kPools; ++pool) {
        if (!pools_.GetPool(PoolName(pool))->PoolIsReady()) return false;
      }
      return true;
    });
  }
  ~PooledPass() {
    pools_.DestroyAllObject();
    pools_.GetObject().Destroy();
    g_world->E().Step();
  }

  std::string Run(HeapPeak* peak) {
    if (!ready_) return "the pools did not fill";
    std::vector<engine::Handle<engine::Object>> taken(kBatch);
    for (int done = 0, pool = 0; done < kObjects; done += kBatch, pool = (pool + 1) % kPools) {
      const std::string& name = names_[static_cast<std::size_t>(pool)];
      for (auto& object : taken) {
        object = pools_.GetObject(name);
        if (!object) return "the pool " + name + " gave nothing";
      }
      if (peak) peak->Sample();
      for (const auto& object : taken) pools_.Release(name, object);
      g_world->E().Step();
      if (peak) peak->Sample();
    }
    return {};
  }

 private:
  Tarnwell::ObjectPoolManager& pools_;
  std::vector<std::string> names_ = [] {
    std::vector<std::string> names;
    for (int pool = 0; pool < kPools; ++pool) names.push_back(PoolName(pool));
    return names;
  }();
  bool ready_ = false;
};

std::string InstantiatedPass(HeapPeak* peak) {
  engine::Engine& e = g_world->E();
  std::vector<engine::Object*> made(kBatch);
  for (int done = 0, pool = 0; done < kObjects; done += kBatch, pool = (pool + 1) % kPools) {
    const engine::Template& original = g_world->TemplateOf(pool);
    for (auto& object : made) {
      object = e.Instantiate(original);
      if (object == nullptr) return "cannot instantiate";
    }
    if (peak) peak->Sample();
    for (engine::Object* object : made) object->Destroy();
    e.Step();
    if (peak) peak->Sample();
  }
  return {};
}

// Times `pass` per object, after one untimed pass that samples the heap
// (above the level when `peak` was made).
template <class Pass>
void Measure(benchmark::State& state, HeapPeak& peak, Pass pass) {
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
  state.counters["objects_per_s"] = static_cast<double>(state.iterations() * kObjects) / seconds;
  state.counters["peak_MiB"] = peak.MiB();
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_Pooled(benchmark::State& state) {
  HeapPeak peak;  // before the pools: their idle instances count
  PooledPass pooled;
  Measure(state, peak, [&](HeapPeak* sample) { return pooled.Run(sample); });
}

void BM_Instantiated(benchmark::State& state) {
  HeapPeak peak;
  Measure(state, peak, InstantiatedPass);
}

// ---- the closing note -------------------------------------------------------------------

// The closing note: pooling's objects per second and peak heap beside
// making and destroying the same objects.
void WriteNote(std::ostream& out, const bench::Figures& figures) {
  const double pooled = figures.Counter("Pooled", "objects_per_s"),
               made = figures.Counter("Instantiated", "objects_per_s");
  const double pooledMiB = figures.Counter("Pooled", "peak_MiB"), madeMiB = figures.Counter("Instantiated", "peak_MiB");
  out << fmt::format(
      "\nClosing note: {} objects taken and returned across {} pools, {} at a time,\n"
      "beside making and destroying them from the same templates\n",
      kObjects, kPools, kBatch);
  out << fmt::format("{:<14}{:>16}{:>12}\n", "", "objects per s", "peak MiB");
  out << fmt::format("{:<14}{:>16.0f}{:>12.2f}\n", "Pooled", pooled, pooledMiB);
  out << fmt::format("{:<14}{:>16.0f}{:>12.2f}\n", "Instantiated", made, madeMiB);
  if (pooled > 0 && made > 0) {
    out << fmt::format("Pooling handles {:.1f}x the objects per second of instantiating", pooled / made);
    if (madeMiB > 0) out << fmt::format(", at {:.2f}x its peak heap", pooledMiB / madeMiB);
    out << ".\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  engine::Log::SetEnabled(false);
  RegisterBenchComponents();
  try {
    World world;
    g_world = &world;
    for (auto* b : {benchmark::RegisterBenchmark("Pooled", BM_Pooled),
                    benchmark::RegisterBenchmark("Instantiated", BM_Instantiated)}) {
      b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
    }
    bench::ClosingNoteReporter reporter(WriteNote);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_world = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pool_bench: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
