// One status-poll cycle of the application (dispatcher, protocol read, the poll's reactions
// and the result policy) against the simulated unit over TCP loopback, beside the raw
// protocol read it is built on, with the same unit and link: the ratio is what the
// application adds.

#include "app/quenta2_app.h"
#include "platform/net/net.h"
#include "platform/window/window.h"
#include "tests/sim/unit/sim_unit.h"
#include "tests/sim/unit_reads/unit_reads.h"
#include "tests/support/unit_network.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct Bench {
    Bench() {
        // Settings and data folders of the run stay out of the user's own.
        std::string pattern = (std::filesystem::temp_directory_path() / "qhd-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        // The unit reports indicators, a source and the battery, so the poll has work to do.
        std::vector<uint8_t> status(20, 0);
        status[1] = 0x55, status[3] = 0x0F, status[7] = 0x30, status[14] = 2, status[15] = 124;
        reads.SetDefault(0xD4, status);
        server = std::make_unique<sim::SimUnitTcpServer>(unit);
        ok = server->Start(0);
        // The unit's network as the finder sees it: one wireless adapter whose gateway is the
        // simulated unit on loopback.
        testnet::UseSimulatedUnitNetwork();
        plat::WindowClass cls;
        cls.name = "bench.app.main";
        cls.proc = &plat::DefWindowProc;
        plat::RegisterClass(cls);
        window = plat::CreateWindowEx(0, cls.name, "main", plat::ws::OverlappedWindow, 0, 0, 1020, 600, 0, 0,
                                      nullptr);
        app::AppOptions options;
        options.view.readDescription = false;
        options.view.programFolder = u"/nonexistent-program-folder";
        options.dataHome = folder + "/data";
        application = std::make_unique<app::Quenta2App>(window, options);
        application->SetSwMode(1);
        application->GetModel()->ApplyDefaultSetup(1);
        application->GetProtocol()->SetUnitPort(server->Port());
        ok = ok && application->GetProtocol()->Connect(1) == 0;
        // Warm the link and the unit's threads up before either run is timed.
        for (int i = 0; ok && i < 500; ++i)
            ok = application->GetProtocol()->ReadChannelStatus(1) == 0;
    }
    ~Bench() {
        application.reset();
        plat::DestroyWindow(window);
        server->Stop();
        plat::net::SetFakeNetwork(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    sim::SimUnit unit;
    sim::UnitReads reads{unit};
    std::unique_ptr<sim::SimUnitTcpServer> server;
    plat::Hwnd window = 0;
    std::unique_ptr<app::Quenta2App> application;
    bool ok = false;
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

double gRawUs = 0;

template <typename F> void Run(benchmark::State& state, F&& call, double* meanOut, double rawUs) {
    Bench& b = Shared();
    if (!b.ok) {
        state.SkipWithError("no connection to the simulated unit");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (call(b) != 0) {
            state.SkipWithError("the poll failed");
            return;
        }
    }
    const double mean =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    if (meanOut)
        *meanOut = mean;
    state.counters["polls_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (rawUs > 0)
        state.counters["x_raw"] = mean / rawUs;
}

void BM_RawChannelStatusRead(benchmark::State& state) {
    Run(
        state, [](Bench& b) { return b.application->GetProtocol()->ReadChannelStatus(1); }, &gRawUs, 0);
}

void BM_StatusPollCycle(benchmark::State& state) {
    Run(
        state, [](Bench& b) { return b.application->SendCommand(0, 212, 0, nullptr, 1, nullptr); }, nullptr,
        gRawUs);
}

// The raw read first, so that its mean is known when the cycle's ratio is taken.
BENCHMARK(BM_RawChannelStatusRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StatusPollCycle)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
