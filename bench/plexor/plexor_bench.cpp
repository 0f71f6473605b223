// Frames through a graph of 8 pass-through nodes at 48000 Hz and 256 samples per frame, driven
// by the fake streamer one device buffer at a time, against the same 8 copies made directly.
// The difference per frame is the graph manager's overhead.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plexor/plexor.h"
#include "plexor/zetsitem.h"
#include "tests/plexor/fakestreamer.h"

namespace {

// At 48000 Hz, 256 samples last about 5.33 ms, the time a frame may take in real-time use.
constexpr uint32_t kFrame = 256;
constexpr double kRate = 48000.0;
constexpr int kNodes = 8;
constexpr uint64_t kStation = 0x0000004200000001ull;
constexpr ZeModuleId kManager{7, kStation};

// The same eight copies of one frame, made directly.
struct DirectChain {
    // Eight copies need nine buffers: buffer 0 is the source and copy i goes from buffer i to i +
    // 1.
    std::vector<std::vector<double>> buffers =
        std::vector<std::vector<double>>(kNodes + 1, std::vector<double>(kFrame, 0.0));
    int frame = 0;
    void Run() {
        std::fill(buffers[0].begin(), buffers[0].end(), ++frame * 100.0);
        for (int i = 0; i < kNodes; ++i)
            std::memcpy(buffers[i + 1].data(), buffers[i].data(), sizeof(double) * kFrame);
        // Marks the result as used, so that the compiler cannot drop the copies.
        benchmark::DoNotOptimize(buffers.back().data());
    }
};

// Averages over many rounds because a single chain of copies is too short to time reliably by
// itself.
double DirectMicrosPerFrame() {
    DirectChain chain;
    constexpr int kRounds = 20000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
        chain.Run();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
           kRounds;
}

int32_t NoEngine(ZeModule*, int32_t, ZeMessageHeader*, ZeMessageHeader*) {
    return 0;
}

// The buffer starts zeroed, so any field a caller does not set reads as 0. Requests go from module
// 3 to the manager.
std::vector<uint8_t> Request(size_t size) {
    std::vector<uint8_t> p(size, 0);
    WriteRouting(p.data(), 0, ZeModuleId{3, kStation}, kManager, ZeModuleId{3, kStation});
    return p;
}

// The answer is cleared and sized from the action's own entry plus 16 bytes, so a field the
// manager leaves unwritten reads 0, which the callers take as failure. The code must be one
// FindAction knows, as its result is used unchecked.
void Act(Plexor& plexor, uint32_t code, std::vector<uint8_t>& request, std::vector<uint8_t>& answer) {
    answer.assign(FindAction(code)->answerSize + 16, 0);
    plexor.OnMessage(KIND_ACTION, static_cast<int32_t>(code), answer.data(), request.data());
}

// An end is either a node's pin, with zets set and a mask of 0, or the streamer's, with zets 0 and
// a mask choosing its channels. For the latter the node id stays zero.
void WriteEnd(uint8_t* at, uint32_t direction, uint32_t index, uint32_t zets, uint64_t mask) {
    SetU32(at, endpoint::kDirection, direction);
    SetU32(at, endpoint::kIndex, index);
    if (zets)
        SetZetsId(at, endpoint::kZets, ZetsId{zets, kManager});
    SetU64(at, endpoint::kStreamerMask, mask);
}

// The two ends sit at offsets 72 and 112 of the request, and the second always uses index 0. A
// non-zero value at offset 72 of the answer counts as success.
bool Connect(Plexor& plexor, uint32_t dirA, uint32_t idxA, uint32_t zetsA, uint64_t maskA, uint32_t dirB,
             uint32_t zetsB, uint64_t maskB) {
    std::vector<uint8_t> r = Request(152), a;
    WriteEnd(r.data() + 72, dirA, idxA, zetsA, maskA);
    WriteEnd(r.data() + 112, dirB, 0, zetsB, maskB);
    Act(plexor, ACT_CONNECT, r, a);
    return GetU32(a.data(), 72) != 0;
}

void BM_GraphOf8PassThroughNodes(benchmark::State& state) {
    // The streamer outlives the graph manager, which unbinds from it as it goes.
    FakeStreamer streamer(0, 1, ZeModuleId{20, kStation}, 1, 1, kFrame, kRate);
    ZeModuleLoadRecord record{&NoEngine, nullptr, kManager.module, kManager.station, 0, 0};
    Plexor plexor(&record);
    ZarazStreamerBinding binding{};
    binding.streamer = streamer.id();
    // Binding takes two messages with the streamer's own Bind between them: the first in phase 0
    // and without an answer buffer, the second in phase 1 with one. The same record goes through
    // all three calls.
    plexor.OnMessage(KIND_ACTION, ACT_ADD_ZARAZ_TO_STREAMER, nullptr, &binding);
    streamer.Bind(&binding);
    binding.phase = 1;
    uint8_t bound[zaraz_answer::kSize] = {};
    plexor.OnMessage(KIND_ACTION, ACT_ADD_ZARAZ_TO_STREAMER, bound, &binding);

    std::vector<uint32_t> nodes;
    for (int i = 0; i < kNodes; ++i) {
        std::vector<uint8_t> r = Request(600), a;
        std::u16string path = u"" PASSTHROUGH_EFFECT_PATH;
        // Two bytes per UTF-16 unit are copied without a terminator; the zeroed request supplies
        // it. From offset 56 there are 544 bytes, so the path may have at most 271 units.
        std::memcpy(r.data() + 56, path.data(), 2 * path.size());
        Act(plexor, ACT_ADD_ZETS, r, a);
        nodes.push_back(GetU32(a.data(), 56));
    }
    // The node ids are expected to run from 1, so the eighth add must return 8. The chain is then
    // built from the streamer's input to the first node, node to node, and from the last node to
    // the streamer's output; the first failure skips the remaining connections.
    bool ok = nodes.back() == kNodes && Connect(plexor, 0, 0, nodes[0], 0, 0, 0, 1);
    for (int i = 0; ok && i + 1 < kNodes; ++i)
        ok = Connect(plexor, 1, 0, nodes[i], 0, 0, nodes[i + 1], 0);
    ok = ok && Connect(plexor, 1, 0, nodes.back(), 0, 1, 0, 1);
    if (!ok) {
        state.SkipWithError("the graph could not be built");
        return;
    }
    std::vector<uint8_t> start = Request(64), answer;
    SetU64(start.data(), 56, 1);
    Act(plexor, ACT_START_STREAMING, start, answer);

    double direct = DirectMicrosPerFrame();
    int frames = 0;
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        streamer.Tick();
        // The count is cumulative, so each iteration waits for the frame it has just triggered,
        // and frames do not overlap.
        streamer.WaitFrames(++frames, 10000);
    }
    double graph =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count() /
        static_cast<double>(state.iterations());
    std::vector<uint8_t> stop = Request(64);
    SetU64(stop.data(), 56, 1);
    Act(plexor, ACT_STOP_STREAMING, stop, answer);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // With 12 microseconds through the graph and 2 made directly, the overhead is 10 and the ratio
    // 6.
    state.counters["overhead_us_per_frame"] = graph - direct;
    state.counters["graph_to_direct"] = graph / direct;
    // Seconds of audio per second of run: 1000 frames hold about 5.33 s, so finishing them in 0.1
    // s gives about 53. Above 1 the graph keeps up.
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrame / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GraphOf8PassThroughNodes)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The reference alone.
void BM_DirectChainOf8Copies(benchmark::State& state) {
    DirectChain chain;
    for (auto _ : state)
        chain.Run();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectChainOf8Copies)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
