// Forward real FFT through our wrapper against a raw FFTW plan of the same kind (r2c,
// out of place, estimated), and the ratio of the two (goal: at most 1.10).

#include "dsp/fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<double> Signal(int n) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = ((i * 7919) % 1000) / 1000.0 - 0.5;
    return x;
}

void WrapperForward(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    dsp::RealFft fft(order);
    const std::vector<double> in = Signal(fft.Size());
    std::vector<double> out(in.size());
    for (auto _ : state) {
        fft.Forward(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * fft.Size());
}

void RawFftwForward(benchmark::State& state) {
    const int n = 1 << state.range(0);
    double* in = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    const std::vector<double> x = Signal(n);
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

// Registered in main: each order runs the raw plan and then the wrapper, so the pair shares
// the machine's state.

// Prints the usual table and keeps each name's best time per iteration (over repetitions) for
// the ratios: on a shared machine the fastest run is the one least disturbed by the others.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool best = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (best || (run.run_type == Run::RT_Iteration && run.iterations > 0)) {
                const std::string name = run.run_name.function_name + "/" + run.run_name.args;
                const double t = run.GetAdjustedCPUTime();
                const auto known = times_.find(name);
                if (known == times_.end() || t < known->second)
                    times_[name] = t;
            }
        }
    }

    void PrintRatios() const {
        bool header = false;
        for (int order = 10; order <= 17; ++order) {
            char rawName[40], ourName[40];
            std::snprintf(rawName, sizeof rawName, "RawFftwForward/%d", order);
            std::snprintf(ourName, sizeof ourName, "WrapperForward/%d", order);
            const auto raw = times_.find(rawName);
            const auto ours = times_.find(ourName);
            if (raw == times_.end() || ours == times_.end() || raw->second <= 0.0)
                continue;
            if (!header) {
                std::printf("\nforward FFT, wrapper time / raw FFTW time (goal <= 1.10)\n");
                header = true;
            }
            const double ratio = ours->second / raw->second;
            std::printf("  order %2d  %6.3f%s\n", order, ratio, ratio > 1.10 ? "  above goal" : "");
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    const auto min = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    for (int order = 10; order <= 17; ++order) {
        for (auto* b : {benchmark::RegisterBenchmark("RawFftwForward", RawFftwForward),
                        benchmark::RegisterBenchmark("WrapperForward", WrapperForward)})
            b->Arg(order)->Repetitions(5)->ComputeStatistics("min", min)->DisplayAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
