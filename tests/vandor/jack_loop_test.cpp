// Periods through Vandor on a JACK server of the test's own: a JACK client of the test sends a
// sample counter into Vandor's inputs and reads Vandor's outputs back. Every sample must come back
// at one constant lag, with no period lost, repeated or silent: channel 1 on a direct link, channel
// 2 through a graph node running on the graph manager's own thread. The driver is also checked on
// its own: stopping it never ends the host inside its callback.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/asio/asio.h"
#include "tests/support/station_fixture.h"
#include "tests/support/streamer_fixture.h"
#include "tests/vandor/jackserver.h"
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

// Periods that must come back whole, after the loop has filled.
constexpr size_t kCheckedPeriods = 2000;
// A loaded machine may run the dummy server well below real time; the test stops waiting then.
constexpr auto kRunLimit = std::chrono::seconds(28);

// Counter values are exact in a float and in the driver's int32 samples (k * 256), and a graph
// node's +1 on the int32 value rounds away when read back.
constexpr double kCounterScale = 8388608.0; // 2^23
float Encode(size_t n) {
    return static_cast<float>(static_cast<double>(n % 8388607 + 1) / kCounterScale);
}
int64_t Decode(float x) {
    return std::lrint(static_cast<double>(x) * kCounterScale);
}

// The test's JACK client: two outputs that send the counter, two inputs that record what comes
// back, sample for sample with what was sent in the same cycle.
class LoopClient {
public:
    static constexpr int kChannels = 2;

    bool Open(const std::string& server, size_t capacity) {
        jack_status_t status;
        client_ = jack_client_open(DummyJackServer::UniqueName("loop").c_str(),
                                   static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   server.c_str());
        if (!client_)
            return false;
        for (int c = 0; c < kChannels; ++c) {
            out_[c] = jack_port_register(client_, ("send_" + std::to_string(c + 1)).c_str(),
                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            in_[c] = jack_port_register(client_, ("back_" + std::to_string(c + 1)).c_str(),
                                        JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            received_[c].assign(capacity, 0.0f);
        }
        jack_set_process_callback(client_, &LoopClient::Process, this);
        jack_set_latency_callback(client_, &LoopClient::Latency, this);
        jack_set_xrun_callback(
            client_, [](void* arg) { return ++static_cast<LoopClient*>(arg)->xruns_, 0; }, this);
        return jack_activate(client_) == 0;
    }
    ~LoopClient() { Close(); }
    void Close() {
        if (client_)
            jack_client_close(client_);
        client_ = nullptr;
    }
    // Joins send_c to the other client's in_c and its out_c to back_c.
    bool Connect(const std::string& other) {
        for (int c = 0; c < kChannels; ++c) {
            std::string n = std::to_string(c + 1);
            if (jack_connect(client_, jack_port_name(out_[c]), (other + ":in_" + n).c_str()) != 0)
                return false;
            if (jack_connect(client_, (other + ":out_" + n).c_str(), jack_port_name(in_[c])) != 0)
                return false;
        }
        return true;
    }
    jack_latency_range_t PortLatency(const std::string& port, jack_latency_callback_mode_t mode) {
        jack_latency_range_t r{};
        if (jack_port_t* p = jack_port_by_name(client_, port.c_str()))
            jack_port_get_latency_range(p, mode, &r);
        return r;
    }
    size_t Frames() const { return frames_.load(); }
    int Xruns() const { return xruns_.load(); }
    const std::vector<float>& Received(int c) const { return received_[c]; }
    jack_client_t* client() const { return client_; }

    // What the test's own ports declare: its sends carry a source this old, its returns go on to
    // a sink this far away; Vandor's ports must pass both on.
    static constexpr jack_nframes_t kSourceAge = 1000, kSinkDelay = 2000;

private:
    static int Process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<LoopClient*>(arg);
        size_t at = self->frames_.load();
        for (int c = 0; c < kChannels; ++c) {
            auto* out = static_cast<float*>(jack_port_get_buffer(self->out_[c], n));
            for (jack_nframes_t k = 0; k < n; ++k)
                out[k] = Encode(at + k);
            const auto* in = static_cast<const float*>(jack_port_get_buffer(self->in_[c], n));
            std::vector<float>& keep = self->received_[c];
            for (jack_nframes_t k = 0; k < n && at + k < keep.size(); ++k)
                keep[at + k] = in[k];
        }
        self->frames_.store(at + n);
        return 0;
    }
    static void Latency(jack_latency_callback_mode_t mode, void* arg) {
        auto* self = static_cast<LoopClient*>(arg);
        for (int c = 0; c < kChannels; ++c) {
            if (mode == JackCaptureLatency) {
                jack_latency_range_t r{kSourceAge, kSourceAge};
                jack_port_set_latency_range(self->out_[c], mode, &r);
            } else {
                jack_latency_range_t r{kSinkDelay, kSinkDelay};
                jack_port_set_latency_range(self->in_[c], mode, &r);
            }
        }
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_[kChannels] = {};
    jack_port_t* in_[kChannels] = {};
    std::vector<float> received_[kChannels];
    std::atomic<size_t> frames_{0};
    std::atomic<int> xruns_{0};
};

// One channel's return, against the counter sent.
struct LoopCheck {
    int64_t lag = -1;   // frames from sending a sample to reading it back
    size_t checked = 0; // periods from the first returned sample on
    size_t bad = 0;     // of those, periods with any sample not at the lag
    size_t silent = 0;  // of those, periods that came back all zero
    std::string firstBad;
};

LoopCheck Check(const std::vector<float>& received, size_t frames, size_t period) {
    LoopCheck r;
    frames = std::min(frames, received.size()) / period * period;
    // A graph node's +1 on silence reads back as counter 0 too.
    size_t first = 0;
    while (first < frames && Decode(received[first]) == 0)
        ++first;
    if (first == frames)
        return r;
    r.lag = static_cast<int64_t>(first) + 1 - Decode(received[first]);
    for (size_t p = first / period; p < frames / period; ++p) {
        ++r.checked;
        bool bad = false, silent = true;
        for (size_t k = p * period; k < (p + 1) * period; ++k) {
            if (Decode(received[k]) != 0)
                silent = false;
            // Samples before the first one returned belong to the loop's filling.
            if (k >= first && Decode(received[k]) != static_cast<int64_t>(k) + 1 - r.lag)
                bad = true;
        }
        if (p * period >= first && silent)
            ++r.silent;
        if (bad && r.firstBad.empty()) {
            size_t k = std::max(p * period, first);
            while (Decode(received[k]) == static_cast<int64_t>(k) + 1 - r.lag)
                ++k;
            r.firstBad = "period " + std::to_string(p) + ": sample " + std::to_string(k) +
                         " came back as counter " + std::to_string(Decode(received[k])) + ", lag " +
                         std::to_string(static_cast<int64_t>(k) + 1 - Decode(received[k]));
        }
        if (bad)
            ++r.bad;
    }
    return r;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit, bool pump) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (pump)
            PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The server waits this long for a late client, so that a loaded machine slows the loop down
// instead of having the server run cycles without it: the test checks Vandor's periods, not how
// well the machine keeps time.
constexpr int kServerTimeoutMs = 5000;

class VandorJackLoopTest : public StationFixture, public ::testing::WithParamInterface<int> {
protected:
    VandorJackLoopTest() : StationFixture("ZEMA.VANDOR.LOOP.") {}

    SettingsFolder settings;
};

TEST_P(VandorJackLoopTest, EveryPeriodComesBackAtOneLag) {
    if (!*JACK_DRIVER_PATH)
        GTEST_SKIP() << "built without the JACK driver";
    if (!DummyJackServer::Installed())
        GTEST_SKIP() << "jackd is not installed";
    const int period = GetParam();
    // The driver's JACK library stays loaded until the process ends, so that what it keeps is
    // still known by name when the leak check runs.
    static void* keepJack = dlopen(JACK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keepJack, nullptr);
    std::string server = DummyJackServer::UniqueName("loop-" + std::to_string(period));
    DummyJackServer jack(server, period, kServerTimeoutMs);
    if (!jack.Answers())
        GTEST_SKIP() << "jackd -d dummy could not be started";

    // Vandor on the server, channel 1 linked straight through, channel 2 through a node.
    std::string vandorClient = DummyJackServer::UniqueName("vandor");
    SetSetting("ASIO\\0\\Description", "JACK");
    SetSetting("ASIO\\0\\Library", JACK_DRIVER_PATH);
    SetSetting("ASIO\\0\\Parameters",
               "inputs=2;outputs=2;waitms=5000;client=" + vandorClient + ";server=" + server);
    ZeModuleId gm = ZEMa_AddZeModule(ctx, Wide(PLEXOR_SO_PATH).c_str(), 0, 0, 0, 0, nullptr);
    ZeModuleId streamer = ZEMa_AddZeModule(ctx, Wide(VANDOR_SO_PATH).c_str(), 0, 0, 0, 0, nullptr);
    ASSERT_NE(gm.module, 0u);
    ASSERT_NE(streamer.module, 0u);
    StreamerDeviceSelect select{0, 5, "JACK"};
    ASSERT_EQ(ZEMa_SetStreamerInfo(ctx, streamer, 1, 0, 1, 12, &select, 0, 0, nullptr), 1u);
    ASSERT_EQ(ZEMa_AddZarazToStreamer(ctx, gm, streamer, 0, nullptr), 1u);
    ASSERT_EQ(ZEMa_GetFrameSize_ByZaraz(ctx, gm, 1, 0, 0), static_cast<double>(period));
    // Opened with its ports unconnected: the driver's own period on the way out, nothing on the
    // way in.
    EXPECT_EQ(ZEMa_GetStreamerLatency_ByZaraz(ctx, gm, 1, 1, 0, 0), static_cast<double>(period));
    EXPECT_EQ(ZEMa_GetStreamerLatency_ByZaraz(ctx, gm, 1, 0, 0, 0), 0.0);
    ConnectionHandle direct = ZEMa_ConnectStreamerIO(ctx, streamer, 0, 0, 1, 0, nullptr);
    ASSERT_NE(direct.connectionId, 0u);
    ZetsId node = ZEMa_AddZets(ctx, Wide(TEST_EFFECT_PATH).c_str(), gm, 0, nullptr);
    ASSERT_EQ(node.zets, 1u);
    ASSERT_NE(ZEMa_ConnectZetsPinToStreamerIO(ctx, 0, node, 0, 1, 1, 0, nullptr).connectionId, 0u);
    ASSERT_NE(ZEMa_ConnectZetsPinToStreamerIO(ctx, 1, node, 0, 1, 1, 0, nullptr).connectionId, 0u);
    ASSERT_EQ(ZEMa_StartStopStreaming(ctx, 1, gm, 1, 0, nullptr), 1u);

    // Enough room for the loop to fill and for the periods checked after it.
    const size_t capacity = (kCheckedPeriods + 64) * static_cast<size_t>(period);
    LoopClient loop;
    ASSERT_TRUE(loop.Open(server, capacity));
    ASSERT_TRUE(loop.Connect(vandorClient));
    bool full = WaitFor([&] { return loop.Frames() >= capacity; }, kRunLimit, true);
    size_t frames = loop.Frames();
    int xruns = loop.Xruns();
    // Vandor's ports pass the test's port latencies on, adding the driver's period.
    jack_latency_range_t out = loop.PortLatency(vandorClient + ":out_1", JackCaptureLatency);
    jack_latency_range_t in = loop.PortLatency(vandorClient + ":in_2", JackPlaybackLatency);
    loop.Close();
    EXPECT_EQ(ZEMa_StartStopStreaming(ctx, 0, gm, 1, 0, nullptr), 1u);
    EXPECT_GT(State(1)->processCalls, 0);
    EXPECT_EQ(ZEMa_RemoveZets(ctx, node, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &gm, 0, nullptr), 1u);
    EXPECT_EQ(ZEMa_RemoveZeModule(ctx, &streamer, 0, nullptr), 1u);

    EXPECT_EQ(out.max, LoopClient::kSourceAge + static_cast<jack_nframes_t>(period));
    EXPECT_EQ(in.max, LoopClient::kSinkDelay + static_cast<jack_nframes_t>(period));
    ASSERT_TRUE(full) << "only " << frames / static_cast<size_t>(period) << " periods within the time limit";
    const char* path[] = {"direct link", "graph node"};
    int64_t lags[2] = {};
    for (int c = 0; c < 2; ++c) {
        LoopCheck r = Check(loop.Received(c), frames, static_cast<size_t>(period));
        SCOPED_TRACE(path[c]);
        ASSERT_GE(r.lag, 0) << "nothing came back";
        EXPECT_GE(r.checked, kCheckedPeriods);
        EXPECT_EQ(r.bad, 0u) << r.firstBad << "; the server reported " << xruns << " late cycles";
        EXPECT_EQ(r.silent, 0u);
        lags[c] = r.lag;
    }
    // The JACK graph closes the loop through one feedback connection, which costs one period;
    // the driver adds one on either path.
    EXPECT_EQ(lags[0], 2 * period);
    EXPECT_EQ(lags[1], 2 * period);
}

INSTANTIATE_TEST_SUITE_P(Periods, VandorJackLoopTest, ::testing::Values(64, 128, 256),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param);
                         });

// The host's callback as Vandor's is: it takes a lock by hand and holds it for most of the
// period. A thread ended inside it would leave the lock held for good.
std::timed_mutex g_hostLock;
std::atomic<int> g_switches{0};
void HoldingSwitch(long, int32_t) {
    g_hostLock.lock();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++g_switches;
    g_hostLock.unlock();
}

TEST(JackDriverTest, StoppingNeverEndsTheHostInsideItsCallback) {
    if (!DummyJackServer::Installed())
        GTEST_SKIP() << "jackd is not installed";
    static void* keepJack = dlopen(JACK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keepJack, nullptr);
    auto create = reinterpret_cast<plat::asio::CreateDriverFn>(dlsym(keepJack, "CreateAsioDriver"));
    auto destroy = reinterpret_cast<plat::asio::DestroyDriverFn>(dlsym(keepJack, "DestroyAsioDriver"));
    ASSERT_TRUE(create && destroy);
    DummyJackServer jack(DummyJackServer::UniqueName("stop"));
    if (!jack.Answers())
        GTEST_SKIP() << "jackd -d dummy could not be started";
    plat::asio::Driver* driver = create(
        ("inputs=1;outputs=1;client=" + DummyJackServer::UniqueName("driver") + ";server=" + jack.name())
            .c_str());
    plat::asio::DriverInfo info{};
    ASSERT_EQ(driver->Init(&info), plat::asio::ASE_OK);
    int32_t mn = 0, mx = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(driver->GetBufferSize(&mn, &mx, &preferred, &granularity), plat::asio::ASE_OK);
    plat::asio::BufferInfo buffers[2] = {{1, 0, {}}, {0, 0, {}}};
    plat::asio::Callbacks callbacks{&HoldingSwitch, nullptr, nullptr, nullptr};
    ASSERT_EQ(driver->CreateBuffers(buffers, 2, preferred, &callbacks), plat::asio::ASE_OK);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        g_switches = 0;
        ASSERT_EQ(driver->Start(), plat::asio::ASE_OK);
        ASSERT_TRUE(WaitFor([] { return g_switches >= 3; }, std::chrono::seconds(20), false));
        driver->Stop();
        std::unique_lock<std::timed_mutex> free(g_hostLock, std::defer_lock);
        ASSERT_TRUE(free.try_lock_for(std::chrono::seconds(2)))
            << "the host's callback was ended holding its lock";
        free.unlock();
        // Stopped means no further callback.
        int after = g_switches;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(g_switches, after);
    }
    driver->DisposeBuffers();
    driver->Exit();
    destroy(driver);
}

} // namespace
