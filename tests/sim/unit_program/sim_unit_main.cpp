// qhd-sim-unit: the simulated unit on a TCP address and port of its own, until SIGTERM or
// SIGINT. Its state and request log are kept current in files while it runs (within a tenth of
// a second of a change) and written a last time when it stops; see unit_files.h for the format.
//
//   qhd-sim-unit --address 127.1.2.1 [--port 23000] --state FILE --log FILE [--build N]
//
// A state file that exists at start is the unit's state to begin with. Exit 0 after a signal,
// 2 for wrong arguments or an unreadable state file, 3 when the address cannot be had.

#include "tests/sim/unit_program/unit_files.h"
#include "tests/sim/unit_writes/unit_jobs.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct Options {
    plat::net::Ipv4 address{};
    std::string addressText;
    uint16_t port = 23000;
    std::string state, log;
    int build = -1;
};

int Usage(const char* why) {
    std::fprintf(stderr,
                 "qhd-sim-unit: %s\nusage: qhd-sim-unit --address A.B.C.D [--port N] --state FILE --log FILE "
                 "[--build N]\n",
                 why);
    return 2;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* why) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            *why = name + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--address") {
            if (!plat::net::ParseIpv4(value, &o->address)) {
                *why = "'" + value + "' is not an IPv4 address";
                return false;
            }
            o->addressText = value;
        } else if (name == "--port" || name == "--build") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || n < 0 || n > 65535) {
                *why = name + " '" + value + "' is not a number from 0 to 65535";
                return false;
            }
            (name == "--port" ? static_cast<void>(o->port = static_cast<uint16_t>(n))
                              : static_cast<void>(o->build = static_cast<int>(n)));
        } else if (name == "--state") {
            o->state = value;
        } else if (name == "--log") {
            o->log = value;
        } else {
            *why = "unknown option " + name;
            return false;
        }
    }
    if (o->addressText.empty() || o->state.empty() || o->log.empty()) {
        *why = "--address, --state and --log are needed";
        return false;
    }
    return true;
}

// What the unit measures in the car its wizard jobs run in: every master input at one level,
// the second input 60 samples behind the first and reversed, a source that falls by 3 dB
// towards the treble. The input lamps show a signal on every master input.
constexpr uint8_t kMeasuredSensitivity = 140;
constexpr int32_t kMeasuredDelay = 60;
constexpr int kMeasuredInputs = 12, kDeEqInputs = 6, kDeEqBlocks = 65, kDeEqPoints = 513;
constexpr double kDeEqTiltDb = -3.0;

void PutI32(sim::Bytes& b, size_t at, int32_t v) {
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void PutF32(sim::Bytes& b, size_t at, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    PutI32(b, at, static_cast<int32_t>(bits));
}

class Unit {
public:
    Unit() : reads_(unit_), writes_(unit_, reads_), jobs_(unit_), server_(unit_) {
        jobs_.SetResults([this](int kind) { GiveResults(kind); });
        // Bytes 6 and 7 of the channel status: a signal on master inputs 1 to 12.
        sim::Bytes status(20, 0);
        status[5] = 0xFF;
        status[6] = 0x0F;
        reads_.SetDefault(0xD4, status);
    }

    void Restore(const sim::UnitFiles& saved) {
        unit_.UpdateState([&](sim::UnitState& s) {
            s.statusFlags = saved.status;
            s.firmwareVersion = saved.firmware;
        });
        for (const auto& [request, body] : saved.reads)
            writes_.Restore(request, body);
        flash_ = saved.flash;
    }
    void SetBuild(int build) {
        unit_.UpdateState([&](sim::UnitState& s) { s.firmwareVersion[3] = static_cast<uint16_t>(build); });
    }
    bool Start(const Options& o) {
        address_ = o.addressText;
        return server_.Start(o.port, o.address);
    }
    void Stop() { server_.Stop(); }

    sim::UnitFiles Files() {
        sim::UnitFiles f;
        f.pid = static_cast<int>(getpid());
        f.address = address_;
        f.port = server_.Port();
        f.connections = server_.Connections();
        f.requests = static_cast<int>(unit_.Requests().size());
        unit_.UpdateState([&](sim::UnitState& s) {
            f.status = s.statusFlags;
            f.firmware = s.firmwareVersion;
        });
        f.reads = reads_.Blocks();
        f.flash = flash_;
        for (int segment : {0, 1})
            for (const auto& [address, byte] : writes_.Flash(segment))
                f.flash[segment][address] = byte;
        return f;
    }
    std::vector<sim::Bytes> Requests() const { return unit_.Requests(); }

private:
    // The answers of the reads that follow a job, bodies after the reply code.
    void GiveResults(int kind) {
        switch (kind) {
        case 2:
            for (int input = 0; input < kMeasuredInputs; ++input)
                writes_.Restore({0xB0, static_cast<uint8_t>(input << 3)}, {0, kMeasuredSensitivity, 0});
            break;
        case 4: {
            // Compensation on, delays given; a polarity bit per input from byte 50 on.
            sim::Bytes delays(51, 0);
            delays[0] = 0x03;
            PutI32(delays, 1 + 4, kMeasuredDelay);
            delays[49] = 0x02;
            writes_.Restore({0xDB}, delays);
            break;
        }
        case 1:
        case 5:
            for (int input = 0; input < kDeEqInputs; ++input)
                for (int block = 0; block < kDeEqBlocks; ++block) {
                    // Status 0 (a result), more blocks; eight points from byte 3 on.
                    sim::Bytes body(34, 0);
                    for (int k = 0; k < 8; ++k) {
                        const int point = std::min(8 * block + k, kDeEqPoints - 1);
                        const double db = kDeEqTiltDb * point / (kDeEqPoints - 1);
                        PutF32(body, 2 + 4 * static_cast<size_t>(k),
                               static_cast<float>(std::pow(10.0, db / 20)));
                    }
                    for (uint8_t selector : {0x00, 0x80})
                        writes_.Restore(
                            {0x9A, static_cast<uint8_t>(input), static_cast<uint8_t>(block | selector)},
                            body);
                }
            break;
        default:
            break;
        }
    }

    sim::SimUnit unit_;
    sim::UnitReads reads_;
    sim::UnitWrites writes_;
    // Measurement jobs report done after two status reads, so a wizard can be walked.
    sim::UnitJobs jobs_;
    sim::SimUnitTcpServer server_;
    std::string address_;
    std::map<int, std::map<uint32_t, uint8_t>> flash_;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string why;
    if (!ParseOptions(argc, argv, &options, &why))
        return Usage(why.c_str());

    // Signals are taken by this thread only: the server's thread must not be the one they end.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Unit unit;
    if (std::filesystem::exists(options.state)) {
        std::string text;
        sim::UnitFiles saved;
        if (!sim::ReadWholeFile(options.state, &text) || !sim::ParseState(text, &saved, &why)) {
            std::fprintf(stderr, "qhd-sim-unit: cannot read the state %s: %s\n", options.state.c_str(),
                         why.c_str());
            return 2;
        }
        unit.Restore(saved);
    }
    if (options.build >= 0)
        unit.SetBuild(options.build);
    if (!unit.Start(options)) {
        std::fprintf(stderr, "qhd-sim-unit: cannot listen on %s port %u\n", options.addressText.c_str(),
                     options.port);
        return 3;
    }

    // The files tell a reader that the unit listens: they are written once it does.
    std::string lastState, lastLog;
    auto writeFiles = [&]() {
        auto keep = [](const std::string& path, std::string text, std::string* last) {
            if (text == *last)
                return true;
            if (!sim::WriteFileAtomically(path, text))
                return false;
            *last = std::move(text);
            return true;
        };
        const bool state = keep(options.state, sim::FormatState(unit.Files()), &lastState);
        return keep(options.log, sim::FormatLog(unit.Requests()), &lastLog) && state;
    };
    if (!writeFiles()) {
        std::fprintf(stderr, "qhd-sim-unit: cannot write %s or %s\n", options.state.c_str(),
                     options.log.c_str());
        return 2;
    }
    std::printf("qhd-sim-unit: listening on %s port %u\n", options.addressText.c_str(), options.port);
    std::fflush(stdout);

    const timespec tick{0, 100 * 1000 * 1000};
    for (;;) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal == SIGTERM || signal == SIGINT)
            break;
        writeFiles();
    }
    unit.Stop();
    return writeFiles() ? 0 : 1;
}
