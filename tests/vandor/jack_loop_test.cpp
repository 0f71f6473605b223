// Periods through Vandor on a JACK server of the test's own: a JACK client of the test sends a
// sample counter into Vandor's inputs and reads Vandor's outputs back. Every sample must come back
// at one constant lag, with no period lost, repeated or silent: channel 1 on a direct link, channel
// 2 through a graph node running on the graph manager's own thread. The driver is also checked on
// its own: stopping it never ends the host inside its callback, the host's callback never holds up
// the JACK clients after it, a host late to complete a period still gets every input period
// once, and samples cross it at full scale both ways. Killed test servers never keep other servers from
// starting.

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
#include "tests/vandor/jackloop.h"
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

// Periods sent around the loop; all that came back are checked, at least kMinPeriods of them.
constexpr size_t kCheckedPeriods = 2000, kMinPeriods = 200;
// A loaded machine may run the dummy server well below real time: the test stops sending then and
// checks the periods the server's clock ran until then.
constexpr auto kRunLimit = std::chrono::seconds(28);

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
    DummyJackServer jack(period, kServerTimeoutMs);
    const std::string& server = jack.name();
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
    WaitFor([&] { return loop.Frames() >= capacity; }, kRunLimit, true);
    size_t frames = loop.Frames();
    // Checked from a few periods after the cycle that first ran with every connection made.
    const size_t joined = loop.Joined() + 4 * static_cast<size_t>(period);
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
    ASSERT_GE(frames / static_cast<size_t>(period), kMinPeriods) << "the server hardly ran";
    ASSERT_NE(loop.Joined(), LoopClient::kNotJoined) << "the connections never went live";
    const char* path[] = {"direct link", "graph node"};
    int64_t lags[2] = {};
    for (int c = 0; c < 2; ++c) {
        LoopCheck r = Check(loop.Received(c), frames, static_cast<size_t>(period), joined);
        SCOPED_TRACE(path[c]);
        ASSERT_GE(r.lag, 0) << "nothing came back";
        EXPECT_GE(r.checked, kMinPeriods - 64);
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

// The JACK driver alone on a server of the test's own, one input and one output, with the
// host's callbacks given.
class DriverOnServer {
public:
    // timeoutMs as DummyJackServer takes it: 0 for the server's asynchronous default.
    explicit DriverOnServer(int timeoutMs, bool realtime = false) : jack_(128, timeoutMs, realtime) {}
    ~DriverOnServer() {
        if (driver_) {
            driver_->DisposeBuffers();
            driver_->Exit();
            destroy_(driver_);
        }
    }
    // Empty when all is ready, else why the test is skipped or fails.
    std::string Open(void (*bufferSwitch)(long, int32_t)) {
        if (!DummyJackServer::Installed())
            return "jackd is not installed";
        static void* keepJack = dlopen(JACK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
        auto create = keepJack
                          ? reinterpret_cast<plat::asio::CreateDriverFn>(dlsym(keepJack, "CreateAsioDriver"))
                          : nullptr;
        destroy_ = keepJack
                       ? reinterpret_cast<plat::asio::DestroyDriverFn>(dlsym(keepJack, "DestroyAsioDriver"))
                       : nullptr;
        if (!create || !destroy_)
            return "the JACK driver could not be loaded";
        if (!jack_.Answers())
            return "jackd -d dummy could not be started";
        driver_ = create(("inputs=1;outputs=1;client=" + client_ + ";server=" + jack_.name()).c_str());
        plat::asio::DriverInfo info{};
        int32_t mn = 0, mx = 0, preferred = 0, granularity = 0;
        callbacks_ = plat::asio::Callbacks{bufferSwitch, nullptr, nullptr, nullptr};
        if (driver_->Init(&info) != plat::asio::ASE_OK ||
            driver_->GetBufferSize(&mn, &mx, &preferred, &granularity) != plat::asio::ASE_OK ||
            driver_->CreateBuffers(buffers_, 2, preferred, &callbacks_) != plat::asio::ASE_OK)
            return "the driver could not be set up";
        return "";
    }
    plat::asio::Driver* driver() const { return driver_; }
    const DummyJackServer& server() const { return jack_; }
    // A client of the test's own on the driver's server, named from tag.
    jack_client_t* OpenClient(const std::string& tag) const {
        jack_status_t status;
        return jack_client_open(DummyJackServer::UniqueName(tag).c_str(),
                                static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                jack_.name().c_str());
    }
    const std::string& client() const { return client_; }
    // The output channel's half h, and the input channel's.
    int32_t* Output(long h) const { return static_cast<int32_t*>(buffers_[1].buffers[h]); }
    const int32_t* Input(long h) const { return static_cast<const int32_t*>(buffers_[0].buffers[h]); }

private:
    DummyJackServer jack_;
    std::string client_ = DummyJackServer::UniqueName("driver");
    plat::asio::DestroyDriverFn destroy_ = nullptr;
    plat::asio::Driver* driver_ = nullptr;
    plat::asio::BufferInfo buffers_[2] = {{1, 0, {}}, {0, 0, {}}};
    plat::asio::Callbacks callbacks_{};
};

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
    DriverOnServer d(0);
    std::string why = d.Open(&HoldingSwitch);
    if (why == "jackd is not installed" || why == "jackd -d dummy could not be started")
        GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    plat::asio::Driver* driver = d.driver();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        g_switches = 0;
        ASSERT_EQ(driver->Start(), plat::asio::ASE_OK);
        // Three cycles take 8 ms; twelve rounds of the limit stay well inside the test's time-out.
        ASSERT_TRUE(WaitFor([] { return g_switches >= 3; }, std::chrono::seconds(5), false));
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
}

// A host that waits in its switch for the client after the driver to have played what it wrote
// in the switch before. Handed its switch before the driver let the JACK graph go on, it would
// wait in vain: whatever the host does in its switch must never hold up the clients after it.
DriverOnServer* g_ordered = nullptr;
std::atomic<int> g_heardAfter{0}, g_switched{0}, g_waitedInVain{0}, g_checkedFrom{0}, g_frames{0};
std::atomic<bool> g_connected{false};
void WaitingSwitch(long h, int32_t) {
    int k = ++g_switched;
    // A new connection reaches the graph some cycles later, many on a loaded machine: switches
    // are checked once the client after the driver has heard one.
    if (g_connected && g_checkedFrom == 0 && g_heardAfter > 0)
        g_checkedFrom = k + 1;
    if (g_checkedFrom != 0 && k >= g_checkedFrom && g_waitedInVain == 0 &&
        !WaitFor([&] { return g_heardAfter.load() >= k - 1; }, std::chrono::milliseconds(2000), false))
        ++g_waitedInVain;
    // Exact in the float the driver plays: k / 2^15.
    std::fill_n(g_ordered->Output(h), g_frames.load(), k << 16);
}

TEST(JackDriverTest, TheHostsSwitchNeverHoldsUpTheClientsAfterIt) {
    // A synchronous server runs the clients after the driver in every cycle however late the
    // driver is on a loaded machine: what they hear only depends on the order.
    DriverOnServer d(kServerTimeoutMs);
    g_ordered = &d;
    std::string why = d.Open(&WaitingSwitch);
    if (why == "jackd is not installed" || why == "jackd -d dummy could not be started")
        GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    int32_t mn = 0, mx = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(d.driver()->GetBufferSize(&mn, &mx, &preferred, &granularity), plat::asio::ASE_OK);
    g_frames = preferred;

    jack_client_t* after = d.OpenClient("after");
    ASSERT_NE(after, nullptr);
    static jack_port_t* in = nullptr;
    in = jack_port_register(after, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(
        after,
        [](jack_nframes_t n, void*) {
            const auto* x = static_cast<const float*>(jack_port_get_buffer(in, n));
            int heard = static_cast<int>(std::lrint(static_cast<double>(x[n - 1]) * 32768.0));
            if (heard > g_heardAfter.load())
                g_heardAfter.store(heard);
            return 0;
        },
        nullptr);
    ASSERT_EQ(jack_activate(after), 0);
    g_heardAfter = g_switched = g_waitedInVain = g_checkedFrom = 0;
    g_connected = false;
    ASSERT_EQ(d.driver()->Start(), plat::asio::ASE_OK);
    // Ports are joined once both clients run.
    bool joined = jack_connect(after, (d.client() + ":out_1").c_str(), jack_port_name(in)) == 0;
    g_connected = true;
    // Twenty cycles heard take 53 ms; a switch that waits in vain ends the waiting.
    bool ran = joined && WaitFor([] { return g_checkedFrom != 0 && g_heardAfter >= g_checkedFrom + 19; },
                                 std::chrono::seconds(20), false);
    d.driver()->Stop();
    jack_client_close(after);
    ASSERT_TRUE(joined);
    ASSERT_TRUE(ran);
    EXPECT_EQ(g_waitedInVain.load(), 0) << "a switch ran before the clients after the driver";
}

// A host that completes a period a few cycles late holds up the driver's next cycle, which the
// server then follows at once, within the same server cycle, by the cycle it ran meanwhile. The
// host must get each period once and in order: a second switch with one input hands the host one
// period twice, and what the driver plays runs a period early and then repeats (two periods lost
// where the late host cost one). The feeder completes the late period right after sending a period, so
// that the cycles caught up fall in one server cycle however loaded the machine.
DriverOnServer* g_late = nullptr;
// Enough for the 20 s the feeder may take to be joined on a loaded machine.
constexpr int kSwitchesKept = 1 << 14;
std::atomic<int> g_lateSwitches{0}, g_lateAt{0}, g_feederCycles{0}, g_owedAt{0};
std::atomic<bool> g_owed{false};
std::atomic<int64_t> g_heard[kSwitchesKept];
jack_port_t* g_feederOut = nullptr;
int FeederProcess(jack_nframes_t n, void*) {
    static int64_t sent = 0;
    auto* out = static_cast<float*>(jack_port_get_buffer(g_feederOut, n));
    for (jack_nframes_t k = 0; k < n; ++k)
        out[k] = Encode(static_cast<size_t>(sent + k));
    sent += n;
    int cycle = ++g_feederCycles;
    // Three of the feeder's cycles late, counted by its clock.
    if (g_owed && cycle >= g_owedAt + 3) {
        g_owed = false;
        g_late->driver()->OutputReady();
    }
    return 0;
}
void LateSwitch(long h, int32_t) {
    int k = g_lateSwitches++;
    if (k >= kSwitchesKept)
        return;
    // The driver's int32 sample of the feeder's counter c is c * 256.
    g_heard[k] = g_late->Input(h)[0] / 256;
    if (g_lateAt == 0 && g_heard[k] != 0 && k + 64 < kSwitchesKept)
        g_lateAt = k + 8;
    if (k == g_lateAt) {
        g_owedAt = g_feederCycles.load();
        g_owed = true;
    } else {
        g_late->driver()->OutputReady();
    }
}

TEST(JackDriverTest, AHostLateToCompleteGetsEveryInputPeriodOnce) {
    DriverOnServer d(0, true);
    g_late = &d;
    std::string why = d.Open(&LateSwitch);
    if (why == "jackd is not installed" || why == "jackd -d dummy could not be started")
        GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    g_lateSwitches = g_lateAt = g_feederCycles = 0;
    g_owed = false;
    jack_client_t* feeder = d.OpenClient("feeder");
    ASSERT_NE(feeder, nullptr);
    g_feederOut = jack_port_register(feeder, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(feeder, &FeederProcess, nullptr);
    ASSERT_EQ(jack_activate(feeder), 0);
    ASSERT_EQ(d.driver()->Start(), plat::asio::ASE_OK);
    bool joined = jack_connect(feeder, jack_port_name(g_feederOut), (d.client() + ":in_1").c_str()) == 0;
    // 40 switches after the late one take about 0.1 s.
    bool ran = joined && WaitFor([] { return g_lateAt != 0 && g_lateSwitches > g_lateAt + 40; },
                                 std::chrono::seconds(20), false);
    d.driver()->Stop();
    jack_client_close(feeder);
    ASSERT_TRUE(joined);
    ASSERT_TRUE(ran);
    for (int k = g_lateAt - 4; k < g_lateAt + 40; ++k)
        EXPECT_LT(g_heard[k].load(), g_heard[k + 1].load()) << "switches " << k << " and " << k + 1;
}

// A client before the driver that runs late runs its next cycle at once, in the same server
// cycle, and the driver is woken twice in that server cycle. When the driver took the late period
// in before the client overwrote it, the second input is a new period and must reach the host: a
// driver that took every second cycle in one server cycle for a repeat lost it (with jack_thru in
// its place, nothing is lost). The feeder sleeps 1.5 periods before sending one period, and sends
// the next only once the host had the late one, so that the driver wins that race however loaded
// the machine.
DriverOnServer* g_upstream = nullptr;
std::atomic<int> g_upstreamSwitches{0}, g_upstreamLateAt{0}, g_upstreamCycles{0};
std::atomic<int64_t> g_upstreamHeard[kSwitchesKept], g_upstreamLateSent{-1};
jack_port_t* g_upstreamOut = nullptr;
int LateFeederProcess(jack_nframes_t n, void*) {
    static int64_t sent = 0;
    static int switchesAtLate = -1;
    int cycle = g_upstreamCycles++;
    if (switchesAtLate >= 0) {
        // The cycle the server ran meanwhile: its period only once the driver took the late one.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (g_upstreamSwitches.load() <= switchesAtLate && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        switchesAtLate = -1;
    } else if (cycle == g_upstreamLateAt.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(4000));
        switchesAtLate = g_upstreamSwitches.load();
        g_upstreamLateSent = sent;
    }
    auto* out = static_cast<float*>(jack_port_get_buffer(g_upstreamOut, n));
    for (jack_nframes_t k = 0; k < n; ++k)
        out[k] = Encode(static_cast<size_t>(sent + k));
    sent += n;
    return 0;
}
void UpstreamSwitch(long h, int32_t) {
    int k = g_upstreamSwitches.load();
    if (k < kSwitchesKept)
        g_upstreamHeard[k] = g_upstream->Input(h)[0] / 256;
    // The feeder is late a few dozen cycles after the host first heard it.
    if (k < kSwitchesKept && g_upstreamHeard[k] != 0 && g_upstreamLateAt == 0)
        g_upstreamLateAt = g_upstreamCycles.load() + 32;
    g_upstreamSwitches = k + 1;
    g_upstream->driver()->OutputReady();
}

TEST(JackDriverTest, ANewPeriodFromALateClientBeforeItReachesTheHost) {
    DriverOnServer d(0, true);
    g_upstream = &d;
    std::string why = d.Open(&UpstreamSwitch);
    if (why == "jackd is not installed" || why == "jackd -d dummy could not be started")
        GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    g_upstreamSwitches = g_upstreamLateAt = g_upstreamCycles = 0;
    jack_client_t* feeder = d.OpenClient("latefeeder");
    ASSERT_NE(feeder, nullptr);
    g_upstreamOut = jack_port_register(feeder, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(feeder, &LateFeederProcess, nullptr);
    ASSERT_EQ(jack_activate(feeder), 0);
    ASSERT_EQ(d.driver()->Start(), plat::asio::ASE_OK);
    bool joined = jack_connect(feeder, jack_port_name(g_upstreamOut), (d.client() + ":in_1").c_str()) == 0;
    // 40 cycles after the late one take about 0.1 s.
    bool ran = joined && WaitFor(
                             [] {
                                 return g_upstreamLateAt != 0 && g_upstreamCycles > g_upstreamLateAt + 40 &&
                                        g_upstreamSwitches < kSwitchesKept;
                             },
                             std::chrono::seconds(20), false);
    d.driver()->Stop();
    jack_client_close(feeder);
    ASSERT_TRUE(joined);
    ASSERT_TRUE(ran);
    // The late period reaches the host once, after the periods before it and before those after
    // it. A sample encodes its counter plus 1. Whether its neighbours arrive is the scheduler's
    // business: a loaded machine can hold the driver's own thread past a cycle, which loses a
    // period beside the late one as it does anywhere else in the stream.
    int64_t late = g_upstreamLateSent.load() + 1;
    ASSERT_GT(late, 128);
    int n = std::min(g_upstreamSwitches.load(), kSwitchesKept);
    int at = 0;
    while (at < n && g_upstreamHeard[at] != late)
        ++at;
    ASSERT_LT(at, n) << "the host never had the late period";
    ASSERT_GT(at, 0);
    ASSERT_LT(at + 1, n);
    EXPECT_LT(g_upstreamHeard[at - 1].load(), late) << "the period before the late one";
    EXPECT_GT(g_upstreamHeard[at + 1].load(), late) << "the period after the late one";
}

// Samples cross the driver at full scale both ways: JACK's floats reach the host as int32
// rounded to nearest even, saturated, NaN as 0; the host's int32 reach JACK as the nearest
// float. A feeder sends the floats into the driver and a listener hears what the host wrote.
const float kFedIn[16] = {0.0f,
                          -0.0f,
                          1.0f,
                          -1.0f,
                          2.0f,
                          -3.5f,
                          std::nanf(""),
                          HUGE_VALF,
                          -HUGE_VALF,
                          0.25f,
                          std::ldexp(0.5f, -31),  // a tie rounds to the even 0
                          std::ldexp(1.5f, -31),  // and to 2
                          std::ldexp(-2.5f, -31), // and to -2
                          0.99999994f,            // 1 - 2^-24: 2147483520
                          -0.99999994f,
                          std::ldexp(1234567.0f, -24)};
const int32_t kHostOut[16] = {INT32_MIN,  INT32_MAX, 0,          1,          -1,         16777217,
                              -16777219,  123456789, -987654321, 0x40000040, 0x7fffffc0, -0x7fffffc1,
                              1073741825, 255,       -256,       2};
DriverOnServer* g_converting = nullptr;
std::atomic<bool> g_hostHeard{false}, g_listenerHeard{false};
int32_t g_hostIn[16];
float g_listened[16];
jack_port_t *g_convertOut = nullptr, *g_convertIn = nullptr;
void ConvertingSwitch(long h, int32_t) {
    const int32_t* in = g_converting->Input(h);
    if (!g_hostHeard && std::any_of(in, in + 16, [](int32_t x) { return x != 0; })) {
        std::copy(in, in + 16, g_hostIn);
        g_hostHeard = true;
    }
    for (int k = 0; k < 128; ++k)
        g_converting->Output(h)[k] = kHostOut[k % 16];
}

TEST(JackDriverTest, SamplesCrossAtFullScaleRoundedAndSaturatedBothWays) {
    DriverOnServer d(0);
    g_converting = &d;
    std::string why = d.Open(&ConvertingSwitch);
    if (why == "jackd is not installed" || why == "jackd -d dummy could not be started")
        GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    g_hostHeard = g_listenerHeard = false;
    jack_client_t* other = d.OpenClient("convert");
    ASSERT_NE(other, nullptr);
    g_convertOut = jack_port_register(other, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    g_convertIn = jack_port_register(other, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(
        other,
        [](jack_nframes_t n, void*) {
            auto* out = static_cast<float*>(jack_port_get_buffer(g_convertOut, n));
            for (jack_nframes_t k = 0; k < n; ++k)
                out[k] = kFedIn[k % 16];
            const auto* in = static_cast<const float*>(jack_port_get_buffer(g_convertIn, n));
            if (!g_listenerHeard && n >= 16 && std::any_of(in, in + 16, [](float x) { return x != 0.0f; })) {
                std::copy(in, in + 16, g_listened);
                g_listenerHeard = true;
            }
            return 0;
        },
        nullptr);
    ASSERT_EQ(jack_activate(other), 0);
    ASSERT_EQ(d.driver()->Start(), plat::asio::ASE_OK);
    bool joined = jack_connect(other, jack_port_name(g_convertOut), (d.client() + ":in_1").c_str()) == 0 &&
                  jack_connect(other, (d.client() + ":out_1").c_str(), jack_port_name(g_convertIn)) == 0;
    bool heard =
        joined && WaitFor([] { return g_hostHeard && g_listenerHeard; }, std::chrono::seconds(20), false);
    d.driver()->Stop();
    jack_client_close(other);
    ASSERT_TRUE(joined);
    ASSERT_TRUE(heard);
    const int32_t expectedIn[16] = {0,  0,          INT32_MAX,   INT32_MIN,    INT32_MAX, INT32_MIN,
                                    0,  INT32_MAX,  INT32_MIN,   1 << 29,      0,         2,
                                    -2, 2147483520, -2147483520, 1234567 * 128};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(g_hostIn[k], expectedIn[k]) << "fed " << kFedIn[k];
        EXPECT_EQ(g_listened[k], static_cast<float>(static_cast<double>(kHostOut[k]) / 2147483648.0))
            << "host wrote " << kHostOut[k];
    }
}

// More test servers killed than libjack's machine-wide table holds entries (8): each killed one's
// entry must go to a later server, or no JACK server of anyone on the machine starts any more.
TEST(DummyJackServerTest, KilledServersNeverFillTheServerTable) {
    if (!DummyJackServer::Installed())
        GTEST_SKIP() << "jackd is not installed";
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE("server " + std::to_string(k + 1));
        DummyJackServer jack;
        ASSERT_FALSE(jack.name().empty()) << "no server name of the pool came free";
        ASSERT_TRUE(jack.Answers());
        jack.Kill();
    }
    DummyJackServer after;
    EXPECT_TRUE(after.Answers());
}

} // namespace
