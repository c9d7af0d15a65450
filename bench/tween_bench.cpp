// Cost of running tweens: 10 000 float tweens stepped for 600 frames, per
// tween per frame, beside an empty loop that visits the same 10 000 values.

#include <benchmark/benchmark.h>

#include <vector>

#include "tween/tween.h"

namespace {

constexpr int kTweens = 10000;
constexpr int kFrames = 600;
constexpr float kFrame = 1.0f / 60;

void BM_TweensStepped(benchmark::State& state) {
  std::vector<float> values(kTweens);
  for (auto _ : state) {
    state.PauseTiming();
    tween::Manager manager;
    for (int i = 0; i < kTweens; ++i) {
      // Longer than the run, so every tween is live in every frame.
      manager.FromTo(0.0f, 1.0f, 60.0f, [&values, i](const float& v) { values[i] = v; });
    }
    state.ResumeTiming();
    for (int f = 0; f < kFrames; ++f) manager.Update(kFrame, kFrame);
    benchmark::DoNotOptimize(values.data());
    state.PauseTiming();
    manager.KillAll();
    state.ResumeTiming();
  }
  state.counters["ns_per_tween_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTweens * kFrames,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TweensStepped)->Unit(benchmark::kMillisecond);

void BM_EmptyLoopBaseline(benchmark::State& state) {
  std::vector<float> values(kTweens);
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      for (float& v : values) benchmark::DoNotOptimize(v);
    }
  }
  state.counters["ns_per_tween_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTweens * kFrames,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EmptyLoopBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
