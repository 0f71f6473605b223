// Round trip of the low-latency streamer path on the test-signal driver: input buffers through
// the streamer to a graph that copies input 0 to output 0, and back to the driver, at frame sizes
// 64, 256 and 1024 (48000 Hz). Reported per size: the latency the driver's own double buffering
// sets (the floor: one frame in, one frame out), the delay the path adds on top of it (found by
// matching the captured output against the input signal), both in frames and ms, their ratio, and
// the frame's duration beside the reported time one buffer takes through the path.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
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

int32_t CopyThrough(ZeModuleId, uint64_t, void*, void**, uint32_t, void**, uint32_t) {
    g_streamer.Transfer(0, 0, g_frame.data(), 0);
    g_streamer.Transfer(1, 0, g_frame.data(), 0);
    g_streamer.Transfer(1, -1, nullptr, 0);
    return 1;
}

void RoundTrip(benchmark::State& state) {
    const auto frames = static_cast<int>(state.range(0));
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
    ZarazStreamerBinding binding{};
    binding.graphManager = ZeModuleId{7, kModuleId.station};
    binding.zaraz.OnProcess = &CopyThrough;
    module->OnMessage(KIND_ACTION, ACT_ADD_ZARAZ_TO_STREAMER, answer.data(), &binding);
    g_streamer = binding.streamerCallbacks;
    double inLatency = g_streamer.GetLatency(0, 0), outLatency = g_streamer.GetLatency(1, 0);
    if (g_streamer.GetFrameSize(0) != frames || g_streamer.Start(0) != 1) {
        state.SkipWithError("the test-signal driver did not start");
        delete module;
        return;
    }
    for (auto _ : state) {
        int64_t seen = buffers();
        while (buffers() == seen) {
        }
    }
    g_streamer.Stop(0);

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
    state.counters["floor_frames"] = floor;
    state.counters["floor_ms"] = 1000.0 * floor / kRate;
    state.counters["added_frames"] = static_cast<double>(added);
    state.counters["total_ms"] = 1000.0 * (floor + static_cast<double>(added)) / kRate;
    state.counters["total_over_floor"] = (floor + static_cast<double>(added)) / floor;
    state.counters["frame_ms"] = 1000.0 * frames / kRate;
    delete module;
    reset();
    dlclose(driver);
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(RoundTrip)->Arg(64)->Arg(256)->Arg(1024)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
