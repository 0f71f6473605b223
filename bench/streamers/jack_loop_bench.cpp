// Periods lost around a loop on a dummy JACK server running asynchronously at period 128 (48000
// Hz), against JACK's own pass-through client in the same run: a client of the bench sends a
// sample counter into Vandor's input 1 (linked straight to output 1), Vandor's input 2 (through a
// graph node to output 2), and the inputs of two jack_thru
// processes, and reads the four back. The second jack_thru is the control: how far two identical
// clients differ in one run is how far a per-run comparison can be trusted. A server that runs a
// cycle without a late client shifts the counter on that path; reported per path: periods lost or
// repeated (the change of the path's lag, in periods, summed over the run; _own: of those, the
// ones the path lost alone) and periods that came back silent, over about 3000 periods, with the
// server's own count of late cycles. The order the three clients open in rotates over the runs
// (see RunLoop): compare Vandor with jack_thru over a multiple of three repetitions. Run with a
// server and clients without real-time scheduling (/0) and, as JACK is normally run, with it (/1:
// realtime reports whether the system granted it).
//
// Both of Vandor's paths are one JACK client: each cycle plays the direct link's half and the
// graph's together, once the graph completed it, so a late cycle costs both paths the same and
// their figures match unless the graph misses the driver's whole wait. _node shows that each
// column still reads its own path: the share of the path's returned samples (of counters small
// enough to keep it) that carry the node's +1 on the driver's int32 value, 1 through the node
// and 0 on the direct link.
//
// The graph runs its frame on Vandor's JACK thread after the cycle's signal, and on the graph
// manager's thread only when the engine holds the node list: only then does the driver wait for a
// thread of the graph's. BM_LostPeriodsGraphWait1ms runs the same loop with the driver waiting at
// most 1 ms for a late graph.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "base/utf16.h"
#include "platform/window/window.h"
#include "tests/vandor/jackloop.h"
#include "tests/vandor/jackserver.h"
#include "zema/zemadll.h"
#include "zema/zemoduleutility.h"
#include "zema/zeregistry.h"

namespace {

constexpr int kPeriod = 128;
constexpr size_t kPeriods = 3000;

void Set(const std::string& name, const std::string& value) {
    SetRegistryString(Utf8ToUtf16(name).c_str(), Utf8ToUtf16(value).c_str());
}
std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}
void Pump() {
    plat::Msg msg;
    while (plat::PeekMessage(&msg))
        plat::DispatchMessage(&msg);
}
int32_t Host(uint32_t, int32_t, void*, void*) {
    return 0;
}

// jack_thru as a process of the bench's own, named and on the bench's server. It ends with the
// bench, and is killed when it does not end soon after being asked: it closes its client from
// its signal handler, which can hang.
class JackThru {
public:
    JackThru(const std::string& client, const std::string& server) {
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("jack_thru", "jack_thru", client.c_str(), server.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~JackThru() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 300 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }

private:
    pid_t pid_ = -1;
};

// The share of the returned samples that passed the node: its +1 on the driver's value (counter
// * 256) survives the conversion to float below 2^24 (counters below 65536) and is rounded away
// when decoded.
double ThroughNode(const std::vector<float>& received, size_t frames) {
    size_t small = 0, marked = 0;
    for (size_t k = 0; k < std::min(frames, received.size()); ++k) {
        int64_t counter = Decode(received[k]);
        if (counter <= 0 || counter >= 65536)
            continue;
        ++small;
        marked += (std::llrint(static_cast<double>(received[k]) * 2147483648.0) & 1) != 0;
    }
    return small ? static_cast<double>(marked) / static_cast<double>(small) : -1.0;
}

size_t Sum(const std::vector<size_t>& slips) {
    size_t sum = 0;
    for (size_t s : slips)
        sum += s;
    return sum;
}

// Episodes of a path's lag changing: slips within a few periods of each other are one, however
// many periods each cost. Lost periods over episodes tells how a path recovers from a late cycle
// apart from how often it is late.
size_t Episodes(const std::vector<size_t>& slips) {
    size_t episodes = 0, quiet = 4;
    for (size_t s : slips) {
        if (s != 0 && quiet >= 4)
            ++episodes;
        quiet = s != 0 ? 0 : quiet + 1;
    }
    return episodes;
}

// A path's periods lost where the other path kept its lag within a period either side: lost by
// that path's own client, not by the bench's client or the server, which both paths share.
size_t OwnSlips(const std::vector<size_t>& path, const std::vector<size_t>& other) {
    size_t own = 0;
    for (size_t p = 0; p < path.size() && p < other.size(); ++p) {
        bool shared = other[p] || (p > 0 && other[p - 1]) || (p + 1 < other.size() && other[p + 1]);
        if (!shared)
            own += path[p];
    }
    return own;
}

bool Until(const std::function<bool()>& done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RunLoop(benchmark::State& state, const std::string& driverParameters) {
    std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("qhd-jack-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    SetStationRegistryName("ZEMA.JACK.BENCH." + std::to_string(getpid()));
    static void* keepJack = dlopen(JACK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    // Each repetition is a call of its own.
    static int run = 0;
    for (auto _ : state) {
        DummyJackServer jack(kPeriod, 0, state.range(0) != 0);
        if (!keepJack || !jack.Answers()) {
            state.SkipWithError("jackd -d dummy could not be started");
            break;
        }
        const size_t capacity = (kPeriods + 64) * kPeriod;
        LoopClient loop(4);
        const char* failed =
            !loop.Open(jack.name(), capacity) ? "the bench's client could not be opened" : nullptr;
        std::string thrus[2] = {DummyJackServer::UniqueName("thru"), DummyJackServer::UniqueName("thru")};
        std::optional<JackThru> references[2];
        std::string vandor = DummyJackServer::UniqueName("vandor");
        Set("ASIO\\0\\Description", "JACK");
        Set("ASIO\\0\\Library", JACK_DRIVER_PATH);
        Set("ASIO\\0\\Parameters",
            "inputs=2;outputs=2;client=" + vandor + ";server=" + jack.name() + driverParameters);
        ZeModule* ctx = nullptr;
        ZeModuleId gm{}, streamer{};
        ZetsId node{};
        // The server wakes the clients after the bench's in the order they were opened, and when
        // the bench's client runs late and then twice at once, the first woken are the likeliest
        // to read a period before the second run overwrites it: the order decides a good share
        // of each client's losses. It rotates over the runs, so that Vandor, jack_thru and the
        // control each open first, second and last equally often.
        const int firstOpened = run++ % 3;
        // Where Vandor and jack_thru stood in that order (1: opened first).
        state.counters["vandor_opened"] = (3 - firstOpened) % 3 + 1;
        state.counters["jack_thru_opened"] = (4 - firstOpened) % 3 + 1;
        for (int k = 0; k < 3 && !failed; ++k) {
            int who = (firstOpened + k) % 3;
            if (who == 0) {
                ZEMa_Start({8, &Host});
                ctx = ZEMa_GetZeModulePtr();
                gm = ZEMa_AddZeModule(ctx, Wide(PLEXOR_SO_PATH).c_str(), 0, 0, 0, 0, nullptr);
                streamer = ZEMa_AddZeModule(ctx, Wide(VANDOR_SO_PATH).c_str(), 0, 0, 0, 0, nullptr);
                StreamerDeviceSelect select{0, 5, "JACK"};
                ZEMa_SetStreamerInfo(ctx, streamer, 1, 0, 1, 12, &select, 0, 0, nullptr);
                ZEMa_AddZarazToStreamer(ctx, gm, streamer, 0, nullptr);
                ZEMa_ConnectStreamerIO(ctx, streamer, 0, 0, 1, 0, nullptr);
                node = ZEMa_AddZets(ctx, Wide(TEST_EFFECT_PATH).c_str(), gm, 0, nullptr);
                ZEMa_ConnectZetsPinToStreamerIO(ctx, 0, node, 0, 1, 1, 0, nullptr);
                ZEMa_ConnectZetsPinToStreamerIO(ctx, 1, node, 0, 1, 1, 0, nullptr);
                ZEMa_StartStopStreaming(ctx, 1, gm, 1, 0, nullptr);
                if (!Until(
                        [&] {
                            return jack_port_by_name(loop.client(), (vandor + ":out_1").c_str()) != nullptr;
                        },
                        120000))
                    failed = "Vandor did not join the server";
                continue;
            }
            const std::string& thru = thrus[who - 1];
            JackThru& running = references[who - 1].emplace(thru, jack.name());
            // jack_thru's start can take long on a loaded machine: it is waited for as long as it
            // runs, for at most 2 minutes.
            if (!Until(
                    [&] {
                        return jack_port_by_name(loop.client(), (thru + ":output_1").c_str()) != nullptr ||
                               !running.Running();
                    },
                    120000) ||
                !running.Running())
                failed = "jack_thru did not join the server";
        }
        if (!failed && !loop.Connect(vandor))
            failed = "Vandor's ports could not be joined";
        for (int t = 0; t < 2 && !failed; ++t) {
            const std::string& thru = thrus[t];
            JackThru& running = *references[t];
            // Its ports are there before it is active, and cannot be joined until it is.
            if (!Until(
                    [&] {
                        return loop.ConnectThrough(2 + t, thru + ":input_1", thru + ":output_1") ||
                               !running.Running();
                    },
                    120000))
                failed = "jack_thru's ports could not be joined";
            else if (!running.Running())
                failed = "jack_thru ended";
        }
        bool ok = !failed;
        if (ok)
            // The server keeps wall time: the periods take about 8 s however loaded the machine.
            Until([&] { return loop.Frames() >= capacity; }, 60000);
        size_t frames = loop.Frames();
        int xruns = loop.Xruns();
        loop.Close();
        if (ctx) {
            ZEMa_StartStopStreaming(ctx, 0, gm, 1, 0, nullptr);
            ZEMa_RemoveZets(ctx, node, 0, nullptr);
            ZEMa_RemoveZeModule(ctx, &gm, 0, nullptr);
            ZEMa_RemoveZeModule(ctx, &streamer, 0, nullptr);
            ZEMa_Stop(0);
        }
        if (!ok) {
            state.SkipWithError(failed);
            break;
        }
        const char* names[] = {"direct", "graph", "jack_thru", "jack_thru2"};
        // Counted from a few periods after the cycle that first ran with every connection made:
        // the loop's order changes with each one, which costs a period on any path.
        const size_t from = loop.Joined() == LoopClient::kNotJoined ? frames : loop.Joined() / kPeriod + 4;
        std::vector<size_t> slips[4];
        for (int c = 0; c < 4; ++c) {
            slips[c] = SlipsByPeriod(loop.Received(c), frames, kPeriod);
            std::fill_n(slips[c].begin(), std::min(from, slips[c].size()), 0);
        }
        // Vandor's paths and the control against jack_thru, jack_thru against the direct link.
        const int against[] = {2, 2, 0, 2};
        for (int c = 0; c < 4; ++c) {
            LoopCheck r = Check(loop.Received(c), frames, kPeriod);
            state.counters[std::string(names[c]) + "_lost"] = static_cast<double>(Sum(slips[c]));
            state.counters[std::string(names[c]) + "_own"] =
                static_cast<double>(OwnSlips(slips[c], slips[against[c]]));
            state.counters[std::string(names[c]) + "_silent"] = static_cast<double>(r.silent);
            state.counters[std::string(names[c]) + "_episodes"] = static_cast<double>(Episodes(slips[c]));
            // 1 where the path lost no more than jack_thru: over repetitions, the mean is the
            // share of runs, and the control's share shows what chance alone gives.
            if (c != 2)
                state.counters[std::string(names[c]) + "_le_thru"] = Sum(slips[c]) <= Sum(slips[2]) ? 1 : 0;
            if (c < 2)
                state.counters[std::string(names[c]) + "_node"] = ThroughNode(loop.Received(c), frames);
        }
        state.counters["periods"] = static_cast<double>(frames / kPeriod - std::min(from, frames / kPeriod));
        state.counters["server_late"] = xruns;
        state.counters["realtime"] = loop.Realtime() ? 1 : 0;
    }
    std::error_code ec;
    std::filesystem::remove_all(settings, ec);
}
void BM_LostPeriods(benchmark::State& state) {
    RunLoop(state, "");
}
void BM_LostPeriodsGraphWait1ms(benchmark::State& state) {
    RunLoop(state, ";waitms=1");
}
// Per-run figures vary more than the paths differ (see the control): run with
// --benchmark_repetitions for their spread over runs.
BENCHMARK(BM_LostPeriods)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
BENCHMARK(BM_LostPeriodsGraphWait1ms)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
