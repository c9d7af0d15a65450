// One frame of the script host: the main-thread action queue drained, then
// the Lua function `LateUpdate` called with the frame time, with 1, 100 and
// 10 000 actions queued, each figure beside its baseline of running the same
// number of empty std::function's directly.
//
//   BM_FrameWithQueuedActions/N   engine frame: N queued empty actions run by
//                                 LoomManager, then LateUpdate into Lua
//   BM_EmptyFunctions/N           N empty std::function calls, nothing else
//   BM_LateUpdateCall             the Lua call alone, for scale
//
// The queueing of the actions is outside the timed part (the queue is filled
// by worker threads in the game), so each iteration pauses the timer for it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "scripthost/loom_manager.h"
#include "scripthost/lua_manager.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMain = R"lua(
frames = 0
function LateUpdate(dt) frames = frames + 1 end
)lua";

// An engine with the host object, the action queue and a started script host.
class ScriptFrame {
 public:
  ScriptFrame() {
    engine::Log::SetConsoleOutput(false);
    root_ = fs::temp_directory_path() / ("tw_late_update_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(root_ / "package");
    fs::create_directories(root_ / "lua");
    std::ofstream(root_ / "lua" / "Main.lua.txt") << kMain;
    engine_ = std::make_unique<engine::Engine>(
        engine::EngineOptions{.root = root_, .launchArguments = {{"lua-dir", (root_ / "lua").string()}}});
    engine::Object* host = engine_->CreateObject("GameManager");
    loom_ = host->AddComponent<LoomManager>();
    lua_ = host->AddComponent<Tarnwell::LuaManager>();
    lua_->InitStart(false);
    engine_->Step();  // first frame: starts
  }
  ~ScriptFrame() {
    engine_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  engine::Engine& Engine() { return *engine_; }
  LoomManager& Loom() { return *loom_; }
  Tarnwell::LuaManager& Lua() { return *lua_; }

 private:
  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
  LoomManager* loom_ = nullptr;
  Tarnwell::LuaManager* lua_ = nullptr;
};

void BM_FrameWithQueuedActions(benchmark::State& bench) {
  ScriptFrame frame;
  const auto actions = static_cast<int>(bench.range(0));
  int ran = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    for (int i = 0; i < actions; ++i) frame.Loom().QueueOnMainThread([&ran] { ++ran; });
    bench.ResumeTiming();
    frame.Engine().Step();
  }
  benchmark::DoNotOptimize(ran);
  if (ran != actions * static_cast<int>(bench.iterations())) bench.SkipWithError("not every action ran");
  bench.SetItemsProcessed(bench.iterations() * actions);
}
// Arg 0 is the frame itself: the engine step and the LateUpdate call.
BENCHMARK(BM_FrameWithQueuedActions)->Arg(0)->Arg(1)->Arg(100)->Arg(10000);

void BM_EmptyFunctions(benchmark::State& bench) {
  const auto count = static_cast<std::size_t>(bench.range(0));
  int ran = 0;
  std::vector<std::function<void()>> functions(count, [&ran] { ++ran; });
  for (auto _ : bench) {
    for (const auto& f : functions) f();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(ran);
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_EmptyFunctions)->Arg(1)->Arg(100)->Arg(10000);

void BM_LateUpdateCall(benchmark::State& bench) {
  ScriptFrame frame;
  lua::FunctionRef lateUpdate = frame.Lua().GetLuaFunction("LateUpdate");
  for (auto _ : bench) lateUpdate.Call(1.0f / 60);
}
BENCHMARK(BM_LateUpdateCall);

}  // namespace

BENCHMARK_MAIN();
