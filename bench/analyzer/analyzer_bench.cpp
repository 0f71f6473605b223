// Processing time of the analyzer for one second of 48 kHz input in 256-sample frames, as a
// fraction of real time (counter "real_time_fraction": seconds of processing per second of
// audio): 31 third-octave bands with the 4096-point FFT, and the FFT path alone (no bands) at
// 4096 and 32768 points. Each case runs five times; the summary gives the best of the five as a
// share of one core (goal for the bands with the 4096-point FFT: at most 0.5 %).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analyzer/plugin.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = 256;

int32_t Host(QXEffect*, int32_t opcode, int32_t index, intptr_t value) {
    switch (opcode) {
    case HOST_GET_STREAM_INFO:
        return index == 0 ? kFrame : kRate;
    case HOST_GET_SAMPLE_KIND:
        return 2;
    case HOST_GET_INPUT_PIN: {
        auto* r = reinterpret_cast<PinRecord*>(value);
        *r = PinRecord{};
        r->flags = PIN_FMT_AUDIO;
        r->count = r->capacity = kFrame;
        return index;
    }
    default:
        return 0;
    }
}

void OneSecond(benchmark::State& state) {
    const int32_t division = static_cast<int32_t>(state.range(0));
    const int32_t fftSize = static_cast<int32_t>(state.range(1));
    QXEffect* e = analyzer::PlugIn::Create(&Host, nullptr, 0);
    e->ops->SetParameter(e, analyzer::PARAM_BAND_DIVISION, &division, 0);
    e->ops->SetParameter(e, analyzer::PARAM_FFT_SIZE, &fftSize, 0);
    analyzer::PlugIn::From(e)->FinishFilterCheck();
    e->ops->Start(e);

    std::vector<double> x(kRate);
    for (int i = 0; i < kRate; ++i)
        x[i] = 1e9 * std::sin(2 * M_PI * 1000.0 * i / kRate) + 3e8 * std::sin(0.37 * i);
    std::vector<double> passThrough(kFrame), bands(240), magnitude(fftSize / 2 + 1), phase(fftSize / 2 + 1);
    PinRecord in{}, out[4] = {};
    in.flags = PIN_FMT_AUDIO;
    in.count = in.capacity = kFrame;
    double* buffers[4] = {passThrough.data(), bands.data(), magnitude.data(), phase.data()};
    int sizes[4] = {kFrame, 240, fftSize / 2 + 1, fftSize / 2 + 1};
    for (int i = 0; i < 4; ++i) {
        out[i].buffer = buffers[i];
        out[i].count = out[i].capacity = sizes[i];
    }
    PinRecord* ins[1] = {&in};
    PinRecord* outs[4] = {&out[0], &out[1], &out[2], &out[3]};

    for (auto _ : state) {
        for (int at = 0; at < kRate; at += kFrame) {
            in.buffer = x.data() + at;
            e->ops->Process(e, ins, outs, nullptr);
        }
        benchmark::DoNotOptimize(magnitude.data());
        benchmark::DoNotOptimize(bands.data());
    }
    state.counters["real_time_fraction"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    e->ops->Stop(e);
    e->ops->Destroy(e, 1);
}

} // namespace

BENCHMARK(OneSecond)
    ->ArgNames({"division", "fft"})
    ->Args({1, 4096})
    ->Args({7, 4096})
    ->Args({7, 32768})
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

namespace {

// Prints the usual table and keeps each case's best CPU time per second of audio.
class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0)
                continue;
            const std::string name = run.run_name.args;
            const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            const auto known = best_.find(name);
            if (known == best_.end() || seconds < known->second)
                best_[name] = seconds;
        }
    }

    void PrintShares() const {
        if (best_.empty())
            return;
        std::printf("\nanalyzer, share of one core for 48 kHz input, best of the runs\n");
        for (const auto& [name, seconds] : best_) {
            const bool goal = name == "division:1/fft:4096";
            std::printf("  %-22s %6.3f %%%s\n", name.c_str(), 100.0 * seconds,
                        goal ? (seconds > 0.005 ? "  (goal <= 0.5 %: above goal)" : "  (goal <= 0.5 %)")
                             : "");
        }
    }

private:
    std::map<std::string, double> best_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintShares();
    benchmark::Shutdown();
    return 0;
}
