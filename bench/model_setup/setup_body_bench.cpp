// Writing and reading a whole setup body, against a plain copy of the same
// bytes in the same run: the reference shows what the layout walk and the
// redesign of the filters cost on top of moving the bytes. Reading a body and
// building a fresh model also report their time against a fixed goal:
//   ms       wall time of one operation
//   goal_ms  what it must stay under (read 5 ms, fresh model 20 ms)
//   met      1 when it does
#include "model/setup/body_layout.h"
#include "model/setup/setup_model.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

SetupModel& Model() {
    static SetupModel* model = [] {
        auto* m = new SetupModel(nullptr, 1, 1);
        m->ApplyDefaultSetup(1);
        return m;
    }();
    return *model;
}

const std::vector<uint8_t>& Body() {
    static const std::vector<uint8_t> body = [] {
        std::vector<uint8_t> b;
        Model().WriteSetupBody(b);
        return b;
    }();
    return body;
}

// Seconds one plain copy of the body takes, measured once in this run.
double CopySeconds() {
    static const double seconds = [] {
        const std::vector<uint8_t>& body = Body();
        std::vector<uint8_t> copy(body.size());
        constexpr int kRounds = 2000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            std::memcpy(copy.data(), body.data(), body.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
    }();
    return seconds;
}

// Runs op for every iteration; returns the seconds one run took.
template <class Op> double Timed(benchmark::State& state, Op op) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        op();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds / double(state.iterations());
}

void ReportGoal(benchmark::State& state, double seconds, double goalMs) {
    state.counters["ms"] = seconds * 1e3;
    state.counters["goal_ms"] = goalMs;
    state.counters["met"] = seconds * 1e3 < goalMs ? 1 : 0;
}

// Runs op for every iteration and reports its time as a multiple of the plain copy;
// returns the seconds one run took.
template <class Op> double AgainstCopy(benchmark::State& state, Op op) {
    const double reference = CopySeconds();
    const double seconds = Timed(state, op);
    state.counters["x_copy"] = seconds / reference;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSetupBodyBytes));
    return seconds;
}

void PlainCopy(benchmark::State& state) {
    const std::vector<uint8_t>& body = Body();
    std::vector<uint8_t> copy(body.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), body.data(), body.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

void WriteBody(benchmark::State& state) {
    std::vector<uint8_t> out;
    AgainstCopy(state, [&] {
        out.clear();
        Model().WriteSetupBody(out);
        benchmark::DoNotOptimize(out.data());
    });
}

void MeasureBody(benchmark::State& state) {
    AgainstCopy(state, [] { benchmark::DoNotOptimize(MeasureSetupBody(330, Body())); });
}

// Reading designs every section and IIR crossover again; the curves and the FIR
// crossovers take their settings and compute their responses and taps when next read.
void ReadBody(benchmark::State& state) {
    const double seconds =
        AgainstCopy(state, [] { benchmark::DoNotOptimize(Model().ReadSetupBody(330, 3, Body())); });
    ReportGoal(state, seconds, 5.0);
}

// The model as the program builds it at start: every record and curve at its defaults,
// then the default speaker assignment.
void FreshModel(benchmark::State& state) {
    const double seconds = Timed(state, [] {
        SetupModel model(nullptr, 1, 1);
        model.ApplyDefaultSetup(1);
        benchmark::DoNotOptimize(&model);
    });
    ReportGoal(state, seconds, 20.0);
}

BENCHMARK(PlainCopy);
BENCHMARK(WriteBody);
BENCHMARK(MeasureBody);
BENCHMARK(ReadBody)->Unit(benchmark::kMillisecond);
BENCHMARK(FreshModel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
