// The analyzer panel's work per poll: 31 new band levels and the overall level into the held
// levels, the bars, the highlight, the meter and the chart's window, then the panel painted
// with its target curve (400 points) and trigger line. Counters: "ms_per_update" and
// "core_percent", the share of one core the panel takes at its 100 ms poll (the goal: under
// 5 % in the release build). A second case gives the target drawing (a 16384-sample impulse
// through the curve's 13 sections, a 32768-point transform, the grid), which runs only when
// the target or the reference level changes. The engine's own analysis and the level read are
// not part of either.

#include "bench/support/app_bench.h"
#include "measure/sorvik_ui.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kBands = measure::SorvikUI::kBands;

struct Bench {
    Bench() : host("bench.analyzer.main") {
        app::Quenta2App* application = &host.App();
        panel = dynamic_cast<measure::SorvikUI*>(application->Panel(app::kAnalyzer));
        ok = host.Started() && panel;
        if (!ok)
            return;
        application->ShowEqEditor();
        application->ShowAnalyzerBesideEq();
        plat::headless::Pump();
        ok = panel->IsVisible() != 0;
    }
    benchsupport::AppBench host;
    measure::SorvikUI* panel = nullptr;
    bool ok = false;
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

void BM_AnalyzerUpdate(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.ok) {
        state.SkipWithError("the analyzer did not start");
        return;
    }
    // Levels that move every poll, as music does: every bar and the meter change.
    double levels[kBands];
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBands; ++i)
            levels[i] = -30.0 + 12.0 * std::sin(0.7 * n + 0.4 * i);
        b.panel->UpdateDisplay(-30.0 + 6.0 * std::sin(0.3 * n), levels);
        plat::headless::Pump();
        ++n;
    }
    state.counters["ms_per_update"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // ms per update over the 100 ms poll, in percent.
    state.counters["core_percent"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 1e-3 * measure::SorvikUI::kPollMs / 100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalyzerUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TargetDrawing(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.ok) {
        state.SkipWithError("the analyzer did not start");
        return;
    }
    for (auto _ : state) {
        b.panel->DrawTargetCurve();
        plat::headless::Pump();
    }
    state.counters["ms_per_drawing"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TargetDrawing)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
