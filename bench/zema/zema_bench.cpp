// Synchronous request and answer through the station's loopback link, against the bare cost
// of handing a message to another thread and back (the two thread hops every request makes).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "zema/zemadll.h"
#include "zema/zemoduleutility.h"
#include "zema/zeregistry.h"

namespace {

int32_t AnswerZero(uint32_t, int32_t, void*, void*) {
    return 0;
}

// Mean time of one message to a waiting thread and one back, with a mutex and condition variable.
double ThreadHopMicros(int rounds) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;
    bool done = false;
    std::thread peer([&] {
        std::unique_lock<std::mutex> l(m);
        for (;;) {
            cv.wait(l, [&] { return turn == 1 || done; });
            if (done)
                return;
            turn = 0;
            cv.notify_all();
        }
    });
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        std::unique_lock<std::mutex> l(m);
        turn = 1;
        cv.notify_all();
        cv.wait(l, [&] { return turn == 0; });
    }
    auto took = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard<std::mutex> l(m);
        done = true;
    }
    cv.notify_all();
    peer.join();
    return std::chrono::duration<double, std::micro>(took).count() / rounds;
}

// ACT_USER_MESSAGE from the host module to itself: routed, copied, looped back by the sender
// thread, delivered inside the wait, answered, looped back again and handed to the caller.
void BM_SyncRoundTrip(benchmark::State& state) {
    SetStationRegistryName("ZEMA.BENCH." + std::to_string(getpid()));
    ZeModuleId host = ZEMa_Start({8, &AnswerZero});
    ZeModule* ctx = ZEMa_GetZeModulePtr();
    if (!ctx) {
        state.SkipWithError("no station");
        return;
    }
    const uint32_t data = 1;
    const double reference = ThreadHopMicros(2000);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uint32_t ok = ZEMa_SendUserMessage(ctx, host, 1, &data, sizeof data, nullptr, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(ok);
    }
    double perCall =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["thread_hop_us"] = reference;
    state.counters["x_thread_hop"] = perCall / reference;
    ZEMa_Stop(0);
}

} // namespace

// Median over repetitions; items_per_second is requests per second.
BENCHMARK(BM_SyncRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
