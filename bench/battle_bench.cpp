// Cost of a battle frame: 200 units and 2 000 summons in flight (all seven
// moving kinds mixed), stepped by the engine's frame on its virtual clock,
// while the scripts move every unit and re-fire the summons about to land.
// Beside it, the same 2 000 points moved (and the look-at kinds turned) by
// the same formulas in flat arrays, with the same re-firing and unit moves
// and no objects at all.
//
// The HUD churn: the same 200 units each taking a floating hit number every
// frame (shown for half a second, so about 6 000 on screen), each text
// animated by its tweens and recycled by the battle itself, timed beside
// the HUD-free battle frame. It also checks that the number of text objects
// ever made equals the peak on screen: nothing is made while a retired one
// could be reused.
//
// Heap allocations are counted by this program's own operator new; the
// battle frame's counter gives them per frame once the battle has warmed up.
// The closing note gives both times, their ratio and the allocations
// (goals: under 0.83 ms, 5 % of a 60 fps frame; within 3x; none per frame).
//
// A third figure is the same battle frame with 300 effects live on the
// units, each a pooled object with a time switch and a particle system,
// each with its timed stop pending; five of them are played again per
// frame (the old one handed back, its timer cancelled, a new one taken and
// timed), so every effect is renewed once a second. The note gives its cost
// beside the effect-free frame. Every unit carries a pooled render for the
// effects' bind points in both runs, so the two differ by the effects alone.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "assets/player_settings.h"
#include "assets/updater.h"
#include "assets/version_operations.h"
#include "assets/versions.h"
#include "battle/battle_obj_mgr.h"
#include "battle/battle_pause_ctrl.h"
#include "battle/battle_summon_ctrl.h"
#include "devtools/content_build.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "framework/facade.h"
#include "resources/object_pool_manager.h"
#include "tween/tween.h"
#include "ui/panel.h"
#include "ui/toolkit.h"

#include "closing_note.h"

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
// GCC, inlining these into a caller, takes the free for a mismatch with the
// new above; both sides are this program's own malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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
constexpr int kEffects = 300;
constexpr int kReplayPerFrame = 5;    // 300 / 5 = 60 frames: each effect renewed once a second
constexpr float kEffectSeconds = 10;  // never reached: every timer is pending
constexpr const char* kUnitModel = R"({"name": "Unit", "children": [{"name": "Body", "position": [0, 1, 0]}]})";
constexpr const char* kEffect = R"({"name": "Spark", "components": [{"class": "ParticleTimeController"}],
  "children": [{"name": "Dots", "components": [{"class": "ParticleSystem", "fields":
    {"rateOverTime": 6, "startLifetime": 1, "startSpeed": 1, "maxParticles": 20}}]}]})";
constexpr const char* kUnitPath = "Assets/ResSource/Bench/Unit.prefab";
constexpr const char* kEffectPath = "Assets/ResSource/Bench/Spark.prefab";

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lays `templates` (paths below Assets/ResSource/) out as the one built-in
// bundle of `root`'s package, with the settings that name it, as the content
// build and `tarnwell install` would.
void InstallBuiltInBundle(const fs::path& root, const std::string& manifest,
                          const std::vector<std::pair<std::string, std::string>>& templates) {
  const fs::path source = root / "source";
  for (const auto& [path, text] : templates) WriteFile(source / "res" / path, text);
  const nlohmann::json build = {
      {"manifest", manifest},
      {"version", 1},
      {"bundles", {{{"name", manifest + ".bundle"}, {"folders", {{{"from", "res"}, {"as", "Assets/ResSource"}}}}}}}};
  WriteFile(source / Tarnwell::devtools::kBuildFileName, build.dump());
  const auto built = Tarnwell::devtools::BuildContent(source.string(), (root / "package" / "Bundles").string());
  if (!built.error.empty()) throw std::runtime_error(built.error);
  Strata::PlayerSettings settings;
  settings.manifests = {built.manifestName};
  for (const auto& bundle : built.bundles) settings.assets.push_back(bundle.name);
  WriteFile(root / "package" / "PlayerSettings.json", settings.ToJson());
}

// The pool manager, found by the battle under its registry name.
class PoolRegistry : public Facade {
 public:
  explicit PoolRegistry(Tarnwell::ObjectPoolManager& pools) { AddManager("ObjectPoolManager", &pools); }
  ~PoolRegistry() override { ClearManagers(); }
};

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
    StartEngineOnBundle();
    RegisterBattleComponents();
    pools_ = engine_->CreateObject("GameManager")->AddComponent<Tarnwell::ObjectPoolManager>();
    registry_ = std::make_unique<PoolRegistry>(*pools_);
    mgr_ = engine_->CreateObject("Battle")->AddComponent<BattleObjMgr>();
    mgr_->SetRoot(&engine_->CreateObject("Units")->GetTransform(), &engine_->CreateObject("Effects")->GetTransform());
    mgr_->InitBattle(kBattle);
    for (int u = 0; u < kUnits; ++u) {
      mgr_->AddUnitPauseCtrl(u);
      const Vector3 p = UnitPlace(u, 0);
      units_[u] = mgr_->CreateAndGetUnitGO(u, u % 2 + 1, p.x, p.y, p.z, 0, 1, 0);
      mgr_->CreateUnitRenderNormalize(u, u % 2 + 1, "unit", kUnitPath);
    }
    StepUntil([&] { return mgr_->GetUnitRenderTra(kUnits - 1) != nullptr; });
    mgr_->Enable();
    for (int sid = 0; sid < kSummons; ++sid) Fire(sid);
    // Warm-up: every summon re-fired at least once, so carriers, controllers
    // and table entries have all been through their recycling.
    for (int i = 0; i < 2 * kSummons / kRefirePerFrame; ++i) Frame();
  }
  ~Battle() {
    registry_.reset();
    engine_->Shutdown();
    engine_.reset();
    Strata::Versions::Reset();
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
    for (int i = 0; effectsOn_ && i < kReplayPerFrame; ++i) {
      PlayEffect(nextEffect_);
      nextEffect_ = (nextEffect_ + 1) % kEffects;
    }
    engine_->Step();
  }
  std::size_t InFlight() const { return mgr_->SummonsInFlight(); }
  std::size_t LiveEffects() const { return mgr_->LiveEffects(); }

  // 300 effects on the units, their pool filled and every one placed; false
  // when the pool never delivered.
  bool StartEffects() {
    effectsOn_ = true;
    for (int id = 0; id < kEffects; ++id) PlayEffect(id);
    return StepUntil([&] { return mgr_->LiveEffects() == kEffects; });
  }
  void StopEffects() {
    effectsOn_ = false;
    mgr_->ClearAllEffect();
  }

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

  void PlayEffect(int id) {
    mgr_->PlayEffectOnUnit(id, "spark", kEffectPath, kEffectSeconds, id % kUnits, "Body", true, false, 1, 0);
  }

  // The templates in one built-in bundle of the engine's package, loaded
  // through the asset package as in the product.
  void StartEngineOnBundle() {
    InstallBuiltInBundle(root_, "qv", {{"Bench/Unit.prefab", kUnitModel}, {"Bench/Spark.prefab", kEffect}});
    engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.root = root_});
    Strata::Versions::Reset();
    Strata::Updater::EnsureCreated(*engine_);
    auto initialize = Strata::Versions::InitializeAsync();
    if (!StepUntil([&] { return initialize->isDone(); }) || initialize->status != Strata::OperationStatus::Success) {
      throw std::runtime_error("the registry did not initialise: " + initialize->error);
    }
  }
  // Bundles open on worker threads: bounded in real time.
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine_->Step();
    }
    return true;
  }

  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
  Tarnwell::ObjectPoolManager* pools_ = nullptr;
  std::unique_ptr<PoolRegistry> registry_;
  BattleObjMgr* mgr_ = nullptr;
  std::array<engine::Transform*, kUnits> units_{};
  int frame_ = 0;
  int next_ = 0;
  bool effectsOn_ = false;
  int nextEffect_ = 0;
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

// ---- the HUD churn ----------------------------------------------------------------------------

constexpr float kTextSeconds = 0.5f;
constexpr const char* kTextPath = "Assets/ResSource/Hud/HurtText.prefab";
constexpr const char* kHudUnitPath = "Assets/ResSource/Hud/Unit.prefab";
constexpr const char* kHudPackage = R"({"id": "bh01", "name": "BenchHud", "components": {"HurtText": {"children": [
  {"type": "text", "name": "txt_0", "x": -80, "y": -24, "width": 160, "height": 48, "fontSize": 40, "text": ""}],
  "controllers": [{"name": "Ctrl_Type", "pages": ["0", "1"]}, {"name": "Ctrl_Crit", "pages": ["0", "1"]}]}}})";

// The units with renders from a pool (each with its bind point "Head") and
// the hit text's template, in one built-in bundle loaded through the asset
// package as the game's are; the engine on a virtual clock of 60 frames a
// second, its tweens and toolkit driven as the start-up drives them.
class HudChurn {
 public:
  HudChurn() : root_(fs::temp_directory_path() / ("tw_hud_bench_" + std::to_string(getpid()))) {
    BuildContent();
    engine_ = std::make_unique<engine::Engine>(
        engine::EngineOptions{.root = root_ / "engine", .virtualFrameSeconds = kFrame});
    Strata::Versions::Reset();
    Strata::Updater::EnsureCreated(*engine_);
    auto initialize = Strata::Versions::InitializeAsync();
    if (!StepUntil([&] { return initialize->isDone(); }) || initialize->status != Strata::OperationStatus::Success) {
      throw std::runtime_error("the asset registry did not initialise");
    }
    ui::RegisterPanelClass();
    RegisterBattleComponents();
    ui::Toolkit::Default().AddPackage("Bench/Hud", [](std::string_view) -> std::optional<std::string> {
      return std::string(kHudPackage);
    });
    engine_->AddFrameHook(engine::FramePhase::Update, [this] {
      const engine::Time& time = engine_->GetTime();
      tween::Manager::Default().Update(time.DeltaTime(), time.UnscaledDeltaTime());
      ui::Toolkit::Default().Update(time.UnscaledDeltaTime());
    });
    pools_ = engine_->CreateObject("GameManager")->AddComponent<Tarnwell::ObjectPoolManager>();
    registry_ = std::make_unique<PoolRegistry>(*pools_);
    mgr_ = engine_->CreateObject("Battle")->AddComponent<BattleObjMgr>();
    mgr_->SetRoot(&engine_->CreateObject("Units")->GetTransform(), nullptr);
    mgr_->InitBattle(kBattle + 1);
    for (int u = 0; u < kUnits; ++u) {
      const Vector3 p = UnitPlace(u, 0);
      mgr_->CreateAndGetUnitGO(u, u % 2 + 1, p.x, p.y, p.z, 0, 1, 0);
      mgr_->CreateUnitRenderNormalize(u, u % 2 + 1, "unit", kHudUnitPath);
    }
    if (!StepUntil([&] { return mgr_->GetUnitRenderTra(kUnits - 1) != nullptr; })) {
      throw std::runtime_error("the unit renders did not arrive");
    }
    // Warm-up: the first half second fills the screen, the next reuses.
    for (int i = 0; i < 2 * static_cast<int>(kTextSeconds / kFrame); ++i) Frame();
  }
  ~HudChurn() {
    mgr_->ClearAllUI();
    tween::Manager::Default().KillAll();
    ui::Toolkit::Default().RemovePackage("BenchHud");
    registry_.reset();
    engine_->Shutdown();
    engine_.reset();
    Strata::Versions::Reset();
    BattlePauseCtrl::Instance().RemoveBattle(kBattle + 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void Frame() {
    ++frame_;
    for (int u = 0; u < kUnits; ++u) {
      mgr_->CreateBattleHurtText(u, "hurt", kTextPath, "Head", 0.02f, kTextSeconds, 0, (u + frame_) % 7 == 0 ? 1 : 0,
                                 "123", 0, 0.5f, 0);
    }
    peak_ = std::max(peak_, mgr_->HudTextsOnScreen());
    engine_->Step();
  }
  std::size_t Peak() const { return peak_; }
  int Made() const {
    const auto pool = pools_->GetPool("hurt");
    return pool ? pool->GetPoolCurAllSize() : 0;
  }

 private:
  void BuildContent() {
    InstallBuiltInBundle(root_ / "engine", "hud",
                         {{"Hud/HurtText.prefab", R"({"name": "HurtText", "components": [
      {"class": "UIPanel", "fields": {"packageName": "BenchHud", "componentName": "HurtText", "worldSpace": true}},
      {"class": "HurtTextRender"}]})"},
                          {"Hud/Unit.prefab",
                           R"({"name": "Unit", "children": [{"name": "Head", "position": [0, 2, 0]}]})"}});
  }
  // Frames until `done`, giving the bundle's worker thread a moment between them.
  bool StepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
      engine_->Step();
      usleep(200);
    }
    return done();
  }

  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
  Tarnwell::ObjectPoolManager* pools_ = nullptr;
  std::unique_ptr<PoolRegistry> registry_;
  BattleObjMgr* mgr_ = nullptr;
  int frame_ = 0;
  std::size_t peak_ = 0;
};

// Made when its benchmark first runs, after the HUD-free ones: thousands of
// live objects elsewhere in the process would slow those down.
std::unique_ptr<HudChurn> g_hudChurn;
HudChurn* g_hud = nullptr;

// Made in main; given up before the HUD churn, which needs the asset
// registry and the engine to itself.
std::unique_ptr<Battle> g_battleOwned;
Battle* g_battle = nullptr;
double g_allocationsPerFrame = -1;

// The timed frames; the heap allocations per frame.
double TimedFrames(benchmark::State& state, Battle& battle) {
  const long long before = g_allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    battle.Frame();
    ++frames;
  }
  const double perFrame = frames ? static_cast<double>(g_allocations.load() - before) / frames : 0;
  state.counters["allocs_per_frame"] = perFrame;
  return perFrame;
}

void BM_BattleFrame(benchmark::State& state) {
  Battle& battle = *g_battle;
  g_allocationsPerFrame = TimedFrames(state, battle);
  state.counters["in_flight"] = static_cast<double>(battle.InFlight());
}

double g_effectAllocationsPerFrame = -1;

void BM_BattleFrameWithEffects(benchmark::State& state) {
  Battle& battle = *g_battle;
  if (!battle.StartEffects()) {
    state.SkipWithError("the effect pool never delivered");
    return;
  }
  // Warm-up: every effect renewed twice, so pools and tables have settled.
  for (int i = 0; i < 2 * kEffects / kReplayPerFrame; ++i) battle.Frame();
  g_effectAllocationsPerFrame = TimedFrames(state, battle);
  state.counters["live_effects"] = static_cast<double>(battle.LiveEffects());
  battle.StopEffects();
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

void BM_HudChurn(benchmark::State& state) {
  if (!g_hudChurn) {
    g_battle = nullptr;
    g_battleOwned.reset();
    g_hudChurn = std::make_unique<HudChurn>();
  }
  g_hud = g_hudChurn.get();
  HudChurn& hud = *g_hud;
  for (auto _ : state) hud.Frame();
  state.counters["texts_made"] = hud.Made();
  state.counters["peak_on_screen"] = static_cast<double>(hud.Peak());
}

// ---- the closing note -------------------------------------------------------------------

// The closing note: the battle frame beside the same formulas in flat arrays,
// then the frame with live effects and the HUD churn beside the plain frame.
void WriteNote(std::ostream& out, const bench::Figures& figures) {
  const double battle = figures.Real("BattleFrame"), flat = figures.Real("FlatArrays");  // ms
  const double battleCpu = figures.Cpu("BattleFrame"), flatCpu = figures.Cpu("FlatArrays");
  const double effects = figures.Real("BattleFrameWithEffects"), effectsCpu = figures.Cpu("BattleFrameWithEffects");
  out << fmt::format(
      "\nClosing note: a battle frame of {} units and {} summons in flight ({} re-fired per frame)\n"
      "  the battle (objects, tables, pause checks, engine frame): {:.3f} ms, CPU {:.3f} ms (goal: under 0.83 ms)\n"
      "  flat arrays with the same formulas:                      {:.3f} ms, CPU {:.3f} ms\n"
      "  ratio {:.2f}x, in CPU time {:.2f}x (goal: within 3x)\n"
      "  heap allocations per frame after warm-up: {:.2f} (goal: 0)\n",
      kUnits, kSummons, kRefirePerFrame, battle, battleCpu, flat, flatCpu, flat > 0 ? battle / flat : 0.0,
      flatCpu > 0 ? battleCpu / flatCpu : 0.0, g_allocationsPerFrame);
  out << fmt::format(
      "  with {} live effects and their timers ({} played again per frame): {:.3f} ms, CPU {:.3f} ms,\n"
      "    {:.3f} ms more than the effect-free frame ({:.2f}x), {:.2f} heap allocations per frame\n",
      kEffects, kReplayPerFrame, effects, effectsCpu, effects - battle, battle > 0 ? effects / battle : 0.0,
      g_effectAllocationsPerFrame);
  if (g_hud != nullptr && figures.Has("HudChurn")) {
    const int made = g_hud->Made();
    const auto peak = static_cast<long long>(g_hud->Peak());
    const double churn = figures.Real("HudChurn");
    out << fmt::format(
        "  HUD churn, {} units each taking a hit text every frame: {:.3f} ms, CPU {:.3f} ms, beside the\n"
        "    HUD-free battle frame above ({:.2f}x); text objects ever made {}, peak on screen {}: {}\n",
        kUnits, churn, figures.Cpu("HudChurn"), battle > 0 ? churn / battle : 0.0, made, peak,
        made == peak ? "equal, as they must be" : "NOT EQUAL: texts are made that a retired one could replace");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  engine::Log::SetEnabled(false);
  g_battleOwned = std::make_unique<Battle>();
  g_battle = g_battleOwned.get();
  for (auto* b : {benchmark::RegisterBenchmark("BattleFrame", BM_BattleFrame),
                  benchmark::RegisterBenchmark("BattleFrameWithEffects", BM_BattleFrameWithEffects),
                  benchmark::RegisterBenchmark("FlatArrays", BM_FlatArrays),
                  benchmark::RegisterBenchmark("HudChurn", BM_HudChurn)}) {
    b->Unit(benchmark::kMillisecond)->MinTime(0.5);
  }
  bench::ClosingNoteReporter reporter(WriteNote);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  g_hud = nullptr;
  g_hudChurn.reset();
  g_battle = nullptr;
  g_battleOwned.reset();
  benchmark::Shutdown();
  return 0;
}
