// Reading a 32 MB filter-settings text that is one line without an end, against 32 MB of
// ordinary band lines, in one run. Counters: line_ms (the one long line), lines_ms (the
// ordinary lines), ratio = line_ms / lines_ms (about 1: the reader is linear in a line's
// length, as it is in the number of lines).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "measure/rew_filter_settings.h"
#include "model/setup/eq_records.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBytes = size_t{32} << 20;

double ParseMs(const std::string& text) {
    ParametricEq13 curve;
    measure::RewReadReport report;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(measure::ParseRewFilterSettings(text, &curve, &report));
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_RewLongLine(benchmark::State& state) {
    const std::string line(kBytes, 'x');
    // Band lines that all fail on their Q, so the whole text is read.
    const std::string band = "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -5.0 dB  Q  x\r\n";
    std::string lines;
    while (lines.size() + band.size() <= kBytes)
        lines += band;
    double lineMs = 0, linesMs = 0;
    for (auto _ : state) {
        lineMs = ParseMs(line);
        linesMs = ParseMs(lines);
    }
    state.counters["line_ms"] = lineMs;
    state.counters["lines_ms"] = linesMs;
    state.counters["ratio"] = lineMs / linesMs;
}
BENCHMARK(BM_RewLongLine)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
