// Round trip of the low-latency streamer path on the test-signal driver, input 0 back to output 0
// at frame sizes 64, 256 and 1024 (48000 Hz), on two paths: a direct link between the channels
// (path 0), and a graph that, like the graph manager, copies the channel on a thread of its own
// after the buffer switch returned (path 1); on the direct path the bound graph only flushes
// silence into the channel, as the graph manager does for channels it does not feed. Reported per
// size and path: the latency the driver's own double buffering sets (the floor: one frame in, one
// frame out), the lag of the path in frames (the floor plus what the path adds, found by matching
// the captured output against the input signal), the lag in ms, its ratio to the floor, and the
// frame's duration beside the reported time one buffer takes through the path.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "base/utf16.h"
#include "streamer/streamermodule.h"
#include "zema/zebinding.h"

extern "C" ZeModule* LoadZeModule(const ZeModuleLoadRecord* record);

namespace {

constexpr ZeModuleId kModuleId{5, 0x0000004200000001ull};
constexpr double kRate = 48000.0;

int32_t NoEngine(ZeModule*, int32_t, ZeMessageHeader*, ZeMessageHeader*) {
    return 0;
}

void Set(const std::string& name, const std::string& value) {
    std::u16string n = Utf8ToUtf16(name), v = Utf8ToUtf16(value);
    SetRegistryString(n.c_str(), v.c_str());
}

StreamerCallbacks g_streamer{};
std::vector<double> g_frame(1 << 16);

// The graph's thread: woken by OnProcess, it runs one frame under the streamer lock.
struct GraphThread {
    std::mutex lock;
    std::condition_variable wake;
    int frames = 0;
    bool quit = false, copy = true;
    std::thread thread;

    void Run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [&] { return quit || frames > 0; });
                if (quit)
                    return;
                --frames;
            }
            g_streamer.Lock(0);
            if (copy)
                g_streamer.Transfer(0, 0, g_frame.data(), 0);
            g_streamer.Transfer(1, 0, copy ? g_frame.data() : nullptr, 0);
            g_streamer.Transfer(1, -1, nullptr, 0);
            g_streamer.Unlock(0);
        }
    }
};
GraphThread* g_graph = nullptr;

int32_t WakeGraph(ZeModuleId, uint64_t, void*, void**, uint32_t, void**, uint32_t) {
    {
        std::lock_guard<std::mutex> guard(g_graph->lock);
        ++g_graph->frames;
    }
    g_graph->wake.notify_all();
    return 1;
}

void RoundTrip(benchmark::State& state) {
    const auto frames = static_cast<int>(state.range(0));
    const bool direct = state.range(1) == 0;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qhd-streamers-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Set("ASIO\\0\\Description", "TestSignal");
    Set("ASIO\\0\\Library", TEST_SIGNAL_DRIVER_PATH);
    Set("ASIO\\0\\Parameters",
        "inputs=1;outputs=1;type=18;rate=48000;pace=lockstep;waitms=1000;in0=sine:997:0.5;frames=" +
            std::to_string(frames));
    void* driver = dlopen(TEST_SIGNAL_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    auto buffers = reinterpret_cast<int64_t (*)()>(dlsym(driver, "TestSignalBuffers"));
    auto input = reinterpret_cast<double (*)(int, int64_t)>(dlsym(driver, "TestSignalInputSample"));
    auto captured = reinterpret_cast<size_t (*)(int, double*, size_t)>(dlsym(driver, "TestSignalCaptured"));
    auto reset = reinterpret_cast<void (*)()>(dlsym(driver, "TestSignalReset"));
    reset();

    ZeModuleLoadRecord record{&NoEngine, nullptr, kModuleId.module, kModuleId.station, 0, 0};
    ZeModule* module = LoadZeModule(&record);
    std::vector<uint8_t> choose(96 + 12 + 11, 0);
    SetModuleId(choose.data(), 56, kModuleId);
    SetU32(choose.data(), 72, 1);
    SetU32(choose.data(), 80, 1);
    SetU32(choose.data(), 84, 12);
    SetU32(choose.data(), 88, 96);
    SetU32(choose.data(), 100, 11);
    SetU32(choose.data(), 104, 108);
    std::memcpy(choose.data() + 108, "TestSignal", 10);
    std::vector<uint8_t> answer(128, 0);
    module->OnMessage(KIND_ACTION, ACT_SET_STREAMER_INFO, answer.data(), choose.data());
    if (direct) {
        std::vector<uint8_t> link(152, 0), linked(192, 0);
        SetU64(link.data(), 72 + endpoint::kStreamerMask, 1);
        SetU32(link.data(), 112 + endpoint::kDirection, 1);
        SetU64(link.data(), 112 + endpoint::kStreamerMask, 1);
        module->OnMessage(KIND_ACTION, ACT_CONNECT, linked.data(), link.data());
    }
    GraphThread graph;
    graph.copy = !direct;
    g_graph = &graph;
    graph.thread = std::thread(&GraphThread::Run, &graph);
    ZarazStreamerBinding binding{};
    binding.graphManager = ZeModuleId{7, kModuleId.station};
    binding.zaraz.OnProcess = &WakeGraph;
    module->OnMessage(KIND_ACTION, ACT_ADD_ZARAZ_TO_STREAMER, answer.data(), &binding);
    g_streamer = binding.streamerCallbacks;
    auto endGraph = [&] {
        {
            std::lock_guard<std::mutex> guard(graph.lock);
            graph.quit = true;
        }
        graph.wake.notify_all();
        graph.thread.join();
    };
    double inLatency = g_streamer.GetLatency(0, 0), outLatency = g_streamer.GetLatency(1, 0);
    if (g_streamer.GetFrameSize(0) != frames || g_streamer.Start(0) != 1) {
        state.SkipWithError("the test-signal driver did not start");
        endGraph();
        delete module;
        return;
    }
    for (auto _ : state) {
        int64_t seen = buffers();
        while (buffers() == seen) {
        }
    }
    g_streamer.Stop(0);
    endGraph();

    // The delay the path adds: the shift at which the output matches the input.
    std::vector<double> out(captured(0, nullptr, 0));
    out.resize(captured(0, out.data(), out.size()));
    int64_t added = -1;
    for (int64_t d = 0; d <= 4 * frames && added < 0; ++d) {
        bool match = out.size() > static_cast<size_t>(d + frames);
        for (size_t k = static_cast<size_t>(d); match && k < out.size(); ++k)
            match = out[k] == input(0, static_cast<int64_t>(k) - d);
        if (match)
            added = d;
    }
    double floor = inLatency + outLatency;
    double lag = added < 0 ? -1.0 : floor + static_cast<double>(added);
    state.counters["floor_frames"] = floor;
    state.counters["floor_ms"] = 1000.0 * floor / kRate;
    state.counters["lag_frames"] = lag;
    state.counters["lag_ms"] = 1000.0 * lag / kRate;
    state.counters["lag_over_floor"] = lag / floor;
    state.counters["frame_ms"] = 1000.0 * frames / kRate;
    delete module;
    reset();
    dlclose(driver);
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(RoundTrip)
    ->ArgNames({"frames", "path"})
    ->ArgsProduct({{64, 256, 1024}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
