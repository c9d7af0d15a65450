// Cost of a battle frame: 200 units and 2 000 summons in flight (all seven
// moving kinds mixed), stepped by the engine's frame on its virtual clock,
// while the scripts move every unit and re-fire the summons about to land.
// Beside it, the same 2 000 points moved (and the look-at kinds turned) by
// the same formulas in flat arrays, with the same re-firing and unit moves
// and no objects at all.
//
// Heap allocations are counted by this program's own operator new; the
// battle frame's counter gives them per frame once the battle has warmed up.
// The closing note gives both times, their ratio and the allocations
// (goals: under 0.83 ms, 5 % of a 60 fps frame; within 3x; none per frame).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "figure_runs.h"
#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "battle/battle_summon_ctrl.h"
#include "engine/engine.h"
#include "engine/log.h"

// ---- counting every allocation of the program ----------------------------------------------

namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using engine::Vector3;

constexpr int kBattle = 90;
constexpr int kUnits = 200;
constexpr int kSummons = 2000;
constexpr int kKinds = 7;
constexpr float kFlight = 2.5f;      // seconds; re-fired before landing
constexpr int kRefirePerFrame = 16;  // 2 000 / 16 = 125 frames, about 2.1 s at 60 fps
constexpr float kFrame = 1.0f / 60;

// Where everything stands: units on a ring, each summon launched by one unit
// at another.
Vector3 UnitPlace(int unit, int frame) {
  const float a = 0.0314f * static_cast<float>(unit) + 0.002f * static_cast<float>(frame);
  return {20 * std::sin(a), 0, 20 * std::cos(a)};
}
int Attacker(int sid) { return sid % kUnits; }
int Target(int sid) { return (sid * 7 + 3) % kUnits; }
// The two arc kinds that turn along their flight.
bool LooksAlong(int sid) { return sid % kKinds >= 5; }

// ---- the battle -----------------------------------------------------------------------------

class Battle {
 public:
  Battle() : root_(fs::temp_directory_path() / ("tw_battle_bench_" + std::to_string(getpid()))) {
    fs::create_directories(root_ / "package");
    engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_});
    mgr_ = engine_->CreateObject("Battle")->AddComponent<BattleObjMgr>();
    mgr_->SetRoot(&engine_->CreateObject("Units")->GetTransform(), &engine_->CreateObject("Effects")->GetTransform());
    mgr_->InitBattle(kBattle);
    for (int u = 0; u < kUnits; ++u) {
      mgr_->AddUnitPauseCtrl(u);
      const Vector3 p = UnitPlace(u, 0);
      units_[u] = mgr_->CreateAndGetUnitGO(u, u % 2 + 1, p.x, p.y, p.z, 0, 1, 0);
    }
    mgr_->Enable();
    for (int sid = 0; sid < kSummons; ++sid) Fire(sid);
    // Warm-up: every summon re-fired at least once, so carriers, controllers
    // and table entries have all been through their recycling.
    for (int i = 0; i < 2 * kSummons / kRefirePerFrame; ++i) Frame();
  }
  ~Battle() {
    engine_.reset();
    BattlePauseCtrl::Instance().RemoveBattle(kBattle);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void Frame() {
    ++frame_;
    for (int u = 0; u < kUnits; ++u) units_[u]->SetPosition(UnitPlace(u, frame_));
    for (int i = 0; i < kRefirePerFrame; ++i) {
      const int sid = next_;
      next_ = (next_ + 1) % kSummons;
      mgr_->DestroySummon(sid);
      Fire(sid);
    }
    engine_->Step();
  }
  std::size_t InFlight() const { return mgr_->SummonsInFlight(); }

 private:
  void Fire(int sid) {
    const int a = Attacker(sid), t = Target(sid);
    const Vector3 to = UnitPlace(t, frame_);
    switch (sid % kKinds) {
      case 0: mgr_->CreateSummonMoveBy(sid, a, 1, "", 45, 6, kFlight, 0, 1, 0); break;
      case 1: mgr_->CreateSummonMoveTo(sid, 1, a, 1, "", 0, 1, 0, t, 2, "", 0, 1, 0, kFlight); break;
      case 2: mgr_->CreateSummonU2P(sid, 1, a, "", to.x, 0, to.z, kFlight); break;
      case 3: mgr_->CreateSummonToPos(sid, a, 1, 0, 1, 0, to.x, 1, to.z, kFlight); break;
      case 4: mgr_->CreateSummonRadianTo(sid, 1, a, 1, "", t, 2, "", 0, 0, 0, 4, kFlight); break;
      case 5: mgr_->CreateSummonRadianToPos(sid, 1, a, "", to.x, 0, to.z, 3, kFlight, true); break;
      default: mgr_->CreateSummonMissile(sid, a, "", t, "", 2, 0.5f, 60, kFlight, true); break;
    }
  }

  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
  BattleObjMgr* mgr_ = nullptr;
  std::array<engine::Transform*, kUnits> units_{};
  int frame_ = 0;
  int next_ = 0;
};

// ---- the flat baseline: the same points and formulas, no objects ----------------------------

class Flat {
 public:
  Flat() {
    for (int sid = 0; sid < kSummons; ++sid) Fire(sid);
    for (int i = 0; i < 2 * kSummons / kRefirePerFrame; ++i) Frame();
  }
  void Frame() {
    ++frame_;
    for (int u = 0; u < kUnits; ++u) units_[u] = UnitPlace(u, frame_);
    for (int i = 0; i < kRefirePerFrame; ++i) {
      Fire(next_);
      next_ = (next_ + 1) % kSummons;
    }
    for (int sid = 0; sid < kSummons; ++sid) {
      elapsed_[sid] += kFrame;
      const float t = std::min(elapsed_[sid] / kFlight, 1.0f);
      const Vector3 p = BattleSummonCtrl::Bezier(segments_[sid], t);
      if (LooksAlong(sid)) {
        const Vector3 heading = p - positions_[sid];
        if (heading.Length() > 1e-5f) rotations_[sid] = engine::Quaternion::LookRotation(heading);
      }
      positions_[sid] = p;
    }
  }
  const Vector3* Positions() const { return positions_.data(); }
  const engine::Quaternion* Rotations() const { return rotations_.data(); }

 private:
  void Fire(int sid) {
    const Vector3 a = units_[Attacker(sid)], t = units_[Target(sid)];
    const Vector3 to = UnitPlace(Target(sid), frame_);
    TargetVector& s = segments_[sid];
    switch (sid % kKinds) {
      case 0: s = BattleSummonCtrl::MoveBy(a + Vector3{0, 1, 0}, 45, 6, kFlight); break;
      case 1: s = BattleSummonCtrl::Straight(a + Vector3{0, 1, 0}, t + Vector3{0, 1, 0}); break;
      case 2: s = BattleSummonCtrl::Straight(a, {to.x, 0, to.z}); break;
      case 3: s = BattleSummonCtrl::Straight({0, 1, 0}, {to.x, 1, to.z}); break;
      case 4: s = BattleSummonCtrl::Arc(a, t, 4); break;
      case 5: s = BattleSummonCtrl::Arc(a, {to.x, 0, to.z}, 3); break;
      default: s = BattleSummonCtrl::Missile(a, t, 2, 0.5f, 60); break;
    }
    elapsed_[sid] = -kFrame;  // like the controller, the first frame only arms
    positions_[sid] = s.V0;
  }

  std::array<Vector3, kUnits> units_{};
  std::array<TargetVector, kSummons> segments_{};
  std::array<float, kSummons> elapsed_{};
  std::array<Vector3, kSummons> positions_{};
  std::array<engine::Quaternion, kSummons> rotations_{};
  int frame_ = 0;
  int next_ = 0;
};

Battle* g_battle = nullptr;
double g_allocationsPerFrame = -1;

void BM_BattleFrame(benchmark::State& state) {
  Battle& battle = *g_battle;
  const long long before = g_allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    battle.Frame();
    ++frames;
  }
  g_allocationsPerFrame = frames ? static_cast<double>(g_allocations.load() - before) / frames : 0;
  state.counters["allocs_per_frame"] = g_allocationsPerFrame;
  state.counters["in_flight"] = static_cast<double>(battle.InFlight());
}

void BM_FlatArrays(benchmark::State& state) {
  Flat flat;
  for (auto _ : state) {
    flat.Frame();
    benchmark::DoNotOptimize(flat.Positions());
    benchmark::DoNotOptimize(flat.Rotations());
    benchmark::ClobberMemory();
  }
}

// ---- the closing note -------------------------------------------------------------------

class NoteReporter final : public benchmark::ConsoleReporter {
 public:
  NoteReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!figureRuns_.Stands(run)) continue;
      const std::string& name = run.run_name.function_name;
      // In ms, the unit set below; the CPU time is the steadier figure on a busy machine.
      real_[name] = run.GetAdjustedRealTime();
      cpu_[name] = run.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double battle = real_["BattleFrame"], flat = real_["FlatArrays"];
    const double battleCpu = cpu_["BattleFrame"], flatCpu = cpu_["FlatArrays"];
    GetOutputStream() << fmt::format(
        "\nClosing note: a battle frame of {} units and {} summons in flight ({} re-fired per frame)\n"
        "  the battle (objects, tables, pause checks, engine frame): {:.3f} ms, CPU {:.3f} ms (goal: under 0.83 ms)\n"
        "  flat arrays with the same formulas:                      {:.3f} ms, CPU {:.3f} ms\n"
        "  ratio {:.2f}x, in CPU time {:.2f}x (goal: within 3x)\n"
        "  heap allocations per frame after warm-up: {:.2f} (goal: 0)\n",
        kUnits, kSummons, kRefirePerFrame, battle, battleCpu, flat, flatCpu, flat > 0 ? battle / flat : 0.0,
        flatCpu > 0 ? battleCpu / flatCpu : 0.0, g_allocationsPerFrame);
  }

 private:
  std::map<std::string, double> real_, cpu_;
  bench::FigureRuns figureRuns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  engine::Log::SetEnabled(false);
  Battle battle;
  g_battle = &battle;
  for (auto* b : {benchmark::RegisterBenchmark("BattleFrame", BM_BattleFrame),
                  benchmark::RegisterBenchmark("FlatArrays", BM_FlatArrays)}) {
    b->Unit(benchmark::kMillisecond)->MinTime(0.5);
  }
  NoteReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  g_battle = nullptr;
  benchmark::Shutdown();
  return 0;
}
