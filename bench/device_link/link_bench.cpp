// Unit transactions against the simulated unit over TCP loopback, each beside a raw socket
// ping-pong of the same packets with the same unit: the floor the link layer adds to.
// Goal: each link run at most 1.5 times its floor (the x_raw counter and the closing lines).
// Every run is repeated; the closing lines compare the fastest repetitions, which on a shared
// machine tell the layer's cost from the load of the moment better than one mean does.

#include "device/link_packet.h"
#include "device/link_session.h"
#include "tests/sim/unit/sim_unit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Both the raw and the link run send this opcode, and Bench registers its 300-byte reply, so the
// two exchange the same payload.
constexpr uint8_t kBigRead = 0x9C;

// The server is built from the unit, so unit is declared first: members are destroyed in reverse
// order, and the server goes before the unit it was given.
struct Bench {
    Bench() {
        unit.SetHandler(kBigRead, [](const std::vector<uint8_t>&) {
            std::vector<uint8_t> r(300, 0x33);
            r[0] = 0x0C;
            return r;
        });
        server = std::make_unique<sim::SimUnitTcpServer>(unit);
        // Port 0 names no fixed port, so clients ask Port() for the one in use.
        server->Start(0);
    }
    sim::SimUnit unit;
    std::unique_ptr<sim::SimUnitTcpServer> server;
};

// Built on the first call, which each run makes while connecting, before its clock starts.
// Starting the server is therefore in no mean.
Bench& Shared() {
    static Bench bench;
    return bench;
}

// Mean microseconds per exchange of the fastest repetition of each run.
double gRawStatusUs = 0;
// Zero means not measured yet, both to KeepFastest and to the code that divides by it.
double gRawRead300Us = 0;
double gLinkStatusUs = 0;
double gLinkRead300Us = 0;
constexpr double kGoal = 1.5;
constexpr int kRepetitions = 5;

// A best of 0 takes whatever mean comes first. Means of 42, 40 and 45 leave 42, 40 and 40. Runs
// the library makes to find its iteration count enter here too.
void KeepFastest(double* best, double mean) {
    if (*best <= 0 || mean < *best)
        *best = mean;
}

// Takes one packet off the stream, payload plus 6 bytes of framing, and drops its content. The
// 64-byte buffer limits payload to 58.
bool ReadPacket(plat::net::TcpSocket& socket, size_t payload) {
    uint8_t buf[64];
    size_t have = 0;
    while (have < payload + 6) {
        if (socket.WaitReadable(1000000) <= 0)
            return false;
        // TCP may deliver a packet in pieces, so the loop asks just for what is left of it. Bytes
        // of the following packet stay in the socket for the next call.
        int n = socket.Receive(buf + have, payload + 6 - have);
        if (n <= 0)
            return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

// Does by hand what a transaction puts on the wire: one request, then the reply packet by packet,
// with lengths worked out beforehand by SliceMessage.
bool RawExchange(plat::net::TcpSocket& socket, uint8_t op, size_t replyLength) {
    const uint8_t request[] = {op, 0, 0, 0};
    auto block =
        device::BuildPacket(device::kUnitAddress, device::kPcAddress, request, op == 0xF2 ? 1 : 4, 0, true);
    socket.SendAll(block.data(), block.size());
    for (const auto& slice : device::SliceMessage(replyLength)) {
        if (!ReadPacket(socket, slice.length))
            return false;
        // A slice with an index above 0 is answered with a request for the next packet; index 0
        // needs none.
        if (slice.index > 0) {
            const uint8_t next = device::kNextPacket;
            auto control = device::BuildPacket(device::kUnitAddress, device::kPcAddress, &next, 1, 0, true);
            socket.SendAll(control.data(), control.size());
        }
    }
    return true;
}

// One connection serves the whole run and is opened before the clock starts. A failed run returns
// before KeepFastest, so it can't set a floor.
void RawPingPong(benchmark::State& state, uint8_t op, size_t replyLength, double* meanUs) {
    auto socket = plat::net::TcpSocket::Create();
    if (!socket || socket->Connect({127, 0, 0, 1}, Shared().server->Port(), 2000) != 0) {
        state.SkipWithError("no connection to the simulated unit");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!RawExchange(*socket, op, replyLength)) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    KeepFastest(meanUs, us / static_cast<double>(state.iterations()));
    state.counters["exchanges_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The request has the same bytes as in RawExchange: one for 0xF2, four otherwise. rawUs is the
// floor as it stood when the run began.
void LinkTransactions(benchmark::State& state, uint8_t op, size_t replyLength, uint8_t expected, double rawUs,
                      double* meanUs) {
    device::LinkSession session;
    device::UnitAddress address{{0, 0, 0, 0}, {127, 0, 0, 1}, Shared().server->Port()};
    int socket = session.OpenTcp(address.local, address);
    if (socket <= 0) {
        state.SkipWithError("no connection to the simulated unit");
        return;
    }
    std::vector<uint8_t> out(replyLength);
    std::vector<uint8_t> request{op};
    if (op != 0xF2)
        request = {op, 0, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int r = session.Transact(device::kLinkTcp, socket, device::kUnitAddress, request, replyLength,
                                 expected, false, out.data(), true, device::kCommandTimeoutMs, 1, false);
        if (r != device::Ok) {
            state.SkipWithError("transaction failed");
            return;
        }
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const double mean = us / static_cast<double>(state.iterations());
    KeepFastest(meanUs, mean);
    state.counters["transactions_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // No floor exists if the raw run was filtered out or failed, and then the counter is left out.
    // It sets this run's mean against the fastest floor: with a floor of 40 us, means of 66 and 58
    // give 1.65 and 1.45, and the closing line shows 1.45.
    if (rawUs > 0)
        state.counters["x_raw"] = mean / rawUs;
}

void BM_RawStatusPingPong(benchmark::State& state) {
    RawPingPong(state, 0xF2, 33, &gRawStatusUs);
}
void BM_LinkStatus(benchmark::State& state) {
    LinkTransactions(state, 0xF2, 33, 0x62, gRawStatusUs, &gLinkStatusUs);
}
void BM_RawRead300PingPong(benchmark::State& state) {
    RawPingPong(state, kBigRead, 300, &gRawRead300Us);
}
void BM_LinkRead300(benchmark::State& state) {
    // 0x0C is the first byte of the reply that Bench registers for kBigRead; the two must change
    // together.
    LinkTransactions(state, kBigRead, 300, 0x0C, gRawRead300Us, &gLinkRead300Us);
}

// Registered in this order so that each floor is measured before the run it scales.
BENCHMARK(BM_RawStatusPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);
// Real time counts the waits on the socket, which CPU time would leave out of the rates.
BENCHMARK(BM_LinkStatus)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_RawRead300PingPong)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_LinkRead300)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);

// Prints nothing unless both sides were measured, as when a filter picks one run. A ratio of
// exactly 1.5 meets the goal; 93 us over 60 us, 1.55, is marked.
void Report(const char* name, double linkUs, double rawUs) {
    if (linkUs <= 0 || rawUs <= 0)
        return;
    const double ratio = linkUs / rawUs;
    std::printf("  %-28s %7.1f us / %7.1f us = %5.2f%s\n", name, linkUs, rawUs, ratio,
                ratio > kGoal ? "  above goal" : "");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The runs fill the globals that the Report calls read, so they must come first.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nlink transaction / raw ping-pong of the same packets, fastest of %d (goal <= %.2f)\n",
                kRepetitions, kGoal);
    Report("status (0xF2, 33 bytes)", gLinkStatusUs, gRawStatusUs);
    Report("300-byte read (6 packets)", gLinkRead300Us, gRawRead300Us);
    return 0;
}
