// Writing and reading a whole setup body, against a plain copy of the same
// bytes in the same run: the reference shows what the layout walk and the
// redesign of every filter cost on top of moving the bytes.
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

// Runs op for every iteration and reports its time as a multiple of the plain copy.
template <class Op> void AgainstCopy(benchmark::State& state, Op op) {
    const double reference = CopySeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        op();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_copy"] = seconds / double(state.iterations()) / reference;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSetupBodyBytes));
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

// Reading designs every section, crossover and curve again, as the model must.
void ReadBody(benchmark::State& state) {
    AgainstCopy(state, [] { benchmark::DoNotOptimize(Model().ReadSetupBody(330, 3, Body())); });
}

BENCHMARK(PlainCopy);
BENCHMARK(WriteBody);
BENCHMARK(MeasureBody);
BENCHMARK(ReadBody)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
