// Forward real FFT through our wrapper against a raw FFTW plan of the same kind (r2c, out of
// place, estimated), and the ratio of the two (goal: at most 1.10).
//
// The two sides of an order take turns in short timed chunks, each after an untimed call that
// brings its arrays back into the caches; each side's time is its best chunk. On a machine
// shared with other work the best chunk is the one nothing else disturbed, and taking turns
// exposes both sides to the same conditions.

#include "dsp/fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

namespace {

std::vector<double> Signal(int n) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = ((i * 7919) % 1000) / 1000.0 - 0.5;
    return x;
}

// Seconds per call of the best chunk of reps calls so far, kept in best.
template <typename Call> void TimeChunk(Call call, int reps, double& best) {
    call();
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r)
        call();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / reps);
}

void ForwardWrapperAgainstRaw(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const int n = 1 << order;
    const std::vector<double> x = Signal(n);

    double* rawIn = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* rawOut = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, rawIn, rawOut, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    std::copy(x.begin(), x.end(), rawIn);

    dsp::RealFft fft(order);
    std::vector<double> out(x.size());

    // Chunks of about 64k points, at least one call.
    const int reps = std::max(1, (1 << 16) >> order);
    double raw = std::numeric_limits<double>::infinity(), wrapper = raw;
    for (auto _ : state) {
        TimeChunk(
            [&] {
                fftw_execute(plan);
                benchmark::DoNotOptimize(rawOut);
            },
            reps, raw);
        TimeChunk(
            [&] {
                fft.Forward(x.data(), out.data());
                benchmark::DoNotOptimize(out.data());
            },
            reps, wrapper);
    }
    state.counters["raw_ns"] = raw * 1e9;
    state.counters["wrapper_ns"] = wrapper * 1e9;
    state.counters["ratio"] = wrapper / raw;
    fftw_destroy_plan(plan);
    fftw_free(rawIn);
    fftw_free(rawOut);
}

BENCHMARK(ForwardWrapperAgainstRaw)->DenseRange(10, 17);

// Prints the usual table, then the ratios against the goal.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("ratio");
            if (run.run_type == Run::RT_Iteration && ratio != run.counters.end())
                ratios_[std::stoi(run.run_name.args)] = ratio->second.value;
        }
    }

    void PrintRatios() const {
        if (ratios_.empty())
            return;
        std::printf("\nforward FFT, wrapper time / raw FFTW time (goal <= 1.10)\n");
        for (const auto& [order, ratio] : ratios_)
            std::printf("  order %2d  %6.3f%s\n", order, ratio, ratio > 1.10 ? "  above goal" : "");
    }

private:
    std::map<int, double> ratios_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
