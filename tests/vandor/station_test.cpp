// Vandor.so and Plexor.so inside a running station: a graph bound to the streamer runs on the
// test-signal driver's buffers, and on a JACK server's when one can be started.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/station_fixture.h"
#include "tests/support/streamer_fixture.h"
#include "tests/support/testeffect.h"
#include "tests/vandor/jackserver.h"
#include "tests/vandor/testsignal.h"
#include "zema/zemadll.h"
#include "zema/zemoduleutility.h"
#include "zema/zeregistry.h"

// The JACK client library keeps a few allocations of every connection attempt, a failed one
// included, for the life of the process, and its property store (Berkeley DB) what a failed
// opening of its files allocated; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjack.so\nleak:libdb-5.3.so\n";
}

namespace {

bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class VandorStationTest : public StationFixture {
protected:
    VandorStationTest() : StationFixture("ZEMA.VANDOR.TEST.") {}

    // Plexor and Vandor loaded, the driver of that name chosen, the graph bound, one node with
    // its input on streamer input 0 and its output on streamer output 1.
    void BuildGraph(const std::string& driverName) {
        gm = ZEMa_AddZeModule(ctx, Wide(PLEXOR_SO_PATH).c_str(), 0, 0, 0, 0, nullptr);
        ASSERT_NE(gm.module, 0u);
        streamer = ZEMa_AddZeModule(ctx, Wide(VANDOR_SO_PATH).c_str(), 0, 0, 0, 0, nullptr);
        ASSERT_NE(streamer.module, 0u);
        StreamerDeviceSelect select{0, static_cast<uint32_t>(driverName.size() + 1), driverName.c_str()};
        ASSERT_EQ(ZEMa_SetStreamerInfo(ctx, streamer, 1, 0, 1, 12, &select, 0, 0, nullptr), 1u);
        ASSERT_EQ(ZEMa_AddZarazToStreamer(ctx, gm, streamer, 0, nullptr), 1u);
        node = ZEMa_AddZets(ctx, Wide(TEST_EFFECT_PATH).c_str(), gm, 0, nullptr);
        ASSERT_EQ(node.zets, 1u);
        ConnectionHandle in = ZEMa_ConnectZetsPinToStreamerIO(ctx, 0, node, 0, 0, 1, 0, nullptr);
        ConnectionHandle out = ZEMa_ConnectZetsPinToStreamerIO(ctx, 1, node, 0, 1, 1, 0, nullptr);
        ASSERT_NE(in.connectionId, 0u);
        ASSERT_NE(out.connectionId, 0u);
    }

    ZeModuleId gm{}, streamer{};
    ZetsId node{};
    SettingsFolder settings;
};

TEST_F(VandorStationTest, GraphRunsOnTheTestSignalDriver) {
    ListTestDrivers({{"Other", "inputs=1;outputs=1"},
                     {"TestSignal", "inputs=2;outputs=2;rate=48000;frames=256;type=18;in0=sine:1000:1.0"}});
    TestSignalControl driver;
    ASSERT_TRUE(driver.Open(TEST_SIGNAL_DRIVER_PATH));
    driver.reset();

    // The host sees the driver list with its names.
    gm = ZEMa_AddZeModule(ctx, Wide(PLEXOR_SO_PATH).c_str(), 0, 0, 0, 0, nullptr);
    streamer = ZEMa_AddZeModule(ctx, Wide(VANDOR_SO_PATH).c_str(), 0, 0, 0, 0, nullptr);
    void* info = nullptr;
    ASSERT_EQ(ZEMa_GetStreamerInfo(ctx, streamer, &info, 0, nullptr), 1u);
    auto* block = static_cast<const uint8_t*>(info);
    ASSERT_EQ(GetU32(block, 24), 2u);
    const uint8_t* second = block + GetU32(block, 28) + 12;
    EXPECT_STREQ(reinterpret_cast<const char*>(block + GetU32(second, 8)), "TestSignal");
    ZEMa_ReleaseData(info);
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &streamer, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &gm, 0, nullptr), 1u);

    BuildGraph("TestSignal");
    EXPECT_EQ(ZEMa_GetFrameSize_ByZaraz(ctx, gm, 1, 0, 0), 256.0);
    EXPECT_EQ(ZEMa_GetSampleRate_ByZaraz(ctx, gm, 1, 1, 0, 0), 48000.0);
    ASSERT_EQ(ZEMa_StartStopStreaming(ctx, 1, gm, 1, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_IsStreaming(ctx, streamer, 0, nullptr), 1u);
    ASSERT_TRUE(PumpUntil([&] { return State(1)->processCalls >= 20; }));
    EXPECT_EQ(ZEMa_StartStopStreaming(ctx, 0, gm, 1, 0, nullptr), 1u);
    // The graph ran its frames in the driver's buffer switch, not on a thread of its own.
    EXPECT_EQ(State(1)->thread, driver.thread());

    // The node saw the driver's full-scale int32 sine as the integers' values, frame by frame.
    TestEffectState* s = State(1);
    ASSERT_GE(s->traceCount, 20);
    for (int f = 0; f < s->traceCount; ++f)
        ASSERT_EQ(s->trace[f], driver.inputSample(0, int64_t{f} * 256)) << "frame " << f;
    // Its output (input plus one) came back on output 1, in the same buffer; output 0 is silent.
    std::vector<double> out = driver.Captured(1);
    ASSERT_GE(out.size(), 256u * 20);
    for (size_t k = 0; k < 256 * 20; ++k) {
        double expected = std::min(driver.inputSample(0, static_cast<int64_t>(k)) + 1.0, 2147483647.0);
        ASSERT_EQ(out[k], expected) << k;
    }
    for (double v : driver.Captured(0))
        ASSERT_EQ(v, 0.0);
    EXPECT_EQ(ZEMa_RemoveZets(ctx, node, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &gm, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &streamer, 0, nullptr), 1u);
    driver.Close();
}

#ifdef QHD_TEST_JACK_CLIENT
// The server's own clock: a client of the test's counts the cycles the server runs.
class CycleCounter {
public:
    bool Open(const std::string& server) {
        jack_status_t status;
        client_ = jack_client_open(DummyJackServer::UniqueName("clock").c_str(),
                                   static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   server.c_str());
        if (!client_)
            return false;
        jack_set_process_callback(client_, &CycleCounter::Process, this);
        return jack_activate(client_) == 0;
    }
    ~CycleCounter() { Close(); }
    void Close() {
        if (client_)
            jack_client_close(client_);
        client_ = nullptr;
    }
    int64_t Cycles() const { return cycles_.load(); }

private:
    static int Process(jack_nframes_t, void* arg) {
        ++static_cast<CycleCounter*>(arg)->cycles_;
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::atomic<int64_t> cycles_{0};
};

TEST_F(VandorStationTest, GraphRunsOnAJackServer) {
    if (!*JACK_DRIVER_PATH)
        GTEST_SKIP() << "built without the JACK driver";
    if (!DummyJackServer::Installed())
        GTEST_SKIP() << "jackd is not installed";
    // The driver's JACK library stays loaded until the process ends, so that what it keeps is
    // still known by name when the leak check runs.
    static void* keepJack = dlopen(JACK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keepJack, nullptr);
    // The server waits for late clients, so that a loaded machine slows its cycles down instead
    // of running them without Vandor: every cycle must reach the graph.
    DummyJackServer jack(128, 5000);
    if (!jack.Answers())
        GTEST_SKIP() << "jackd -d dummy could not be started";
    ListTestDrivers({{"JACK", "inputs=2;outputs=2;client=" + DummyJackServer::UniqueName("station") +
                                  ";server=" + jack.name()}},
                    JACK_DRIVER_PATH);
    CycleCounter clock;
    ASSERT_TRUE(clock.Open(jack.name()));

    BuildGraph("JACK");
    EXPECT_EQ(ZEMa_GetFrameSize_ByZaraz(ctx, gm, 1, 0, 0), 128.0);
    EXPECT_EQ(ZEMa_GetSampleRate_ByZaraz(ctx, gm, 1, 1, 0, 0), 48000.0);
    ASSERT_EQ(ZEMa_StartStopStreaming(ctx, 1, gm, 1, 0, nullptr), 1u);
    ASSERT_TRUE(PumpUntil([&] { return State(1)->processCalls > 0; }, 20000));
    // Periods counted by the server's clock, over 300 of its cycles: the wall-clock limit only
    // ends a stuck run. Both counts are taken within one cycle of the server: a test thread
    // preempted between the two reads would otherwise count the cycles of its wait on one side.
    auto sample = [&] {
        std::pair<int64_t, int64_t> counts{};
        for (int i = 0; i < 1000; ++i) {
            counts = {clock.Cycles(), State(1)->processCalls};
            if (clock.Cycles() == counts.first)
                break;
        }
        return counts;
    };
    auto [cycles0, processed0] = sample();
    bool ran = PumpUntil([&] { return clock.Cycles() >= cycles0 + 300; }, 60000);
    auto [cycles1, processed1] = sample();
    int64_t cycles = cycles1 - cycles0, processed = processed1 - processed0;
    EXPECT_EQ(ZEMa_StartStopStreaming(ctx, 0, gm, 1, 0, nullptr), 1u);
    clock.Close();
    ASSERT_TRUE(ran) << "the server ran " << cycles << " cycles";
    // Every cycle reached the graph. Each sample may fall inside a cycle: the clock's client and
    // Vandor's run side by side (one cycle apart either way) and the graph's thread may be one
    // period behind Vandor's, so two samples' gaps differ by up to 4 without a cycle lost.
    EXPECT_NEAR(processed, cycles, 4);
    EXPECT_EQ(ZEMa_RemoveZets(ctx, node, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &gm, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &streamer, 0, nullptr), 1u);
}
#endif

} // namespace
