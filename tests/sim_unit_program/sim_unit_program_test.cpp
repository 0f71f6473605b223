// qhd-sim-unit: its state and log files, and the program serving on an address of its own,
// starting from a saved state and writing its files when a signal stops it.
#include "tests/sim/unit_program/unit_files.h"

#include "device/link_packet.h"
#include "tests/app_startup/program_runner.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using sim::Bytes;

// Checks a few literal lines of the text as well as the round trip, so a change made alike in
// FormatState and ParseState still fails here when it alters what is written to disk.
TEST(SimUnitFiles, StateSurvivesItsTextAndFlashRunsAreCutIntoRows) {
    sim::UnitFiles state;
    state.pid = 4242;
    state.address = "127.3.4.1";
    state.port = 23000;
    state.connections = 2;
    state.requests = 77;
    state.status = 0x05;
    state.firmware = {1, 2, 0, 330};
    // The second read has an empty body on purpose: it must come back as a recorded read with no
    // bytes, not vanish from the list.
    state.reads = {{{0xFE}, {0xD2, 0x04, 0x2C, 0x01}}, {{0x92, 0x23}, {}}};
    // Addresses 0x10000 to 0x10027. The first row takes 32 bytes, up to 0x1001F, so the second
    // starts at 0x10020 with the last 8. The values wrap at a byte: 39 * 7 = 273 is stored as 17.
    for (uint32_t a = 0; a < 40; ++a)
        state.flash[1][0x10000 + a] = static_cast<uint8_t>(a * 7);
    state.flash[1][0x30040] = 0xDE;
    const std::string text = sim::FormatState(state);
    // 40 bytes in a row of 32 and one of 8, then the lone byte elsewhere.
    EXPECT_NE(text.find("\nflash 1 00010000 "), std::string::npos);
    EXPECT_NE(text.find("\nflash 1 00010020 "), std::string::npos);
    // The newline right after de shows that the row ends with its single byte and is not padded to
    // 32.
    EXPECT_NE(text.find("\nflash 1 00030040 de\n"), std::string::npos);
    EXPECT_NE(text.find("\nread fe d2042c01\n"), std::string::npos);

    sim::UnitFiles back;
    std::string error;
    ASSERT_TRUE(sim::ParseState(text, &back, &error)) << error;
    EXPECT_EQ(back.pid, 4242);
    EXPECT_EQ(back.address, state.address);
    EXPECT_EQ(back.port, state.port);
    EXPECT_EQ(back.connections, 2);
    EXPECT_EQ(back.requests, 77);
    EXPECT_EQ(back.status, 0x05);
    EXPECT_EQ(back.firmware, state.firmware);
    EXPECT_EQ(back.reads, state.reads);
    EXPECT_EQ(back.flash, state.flash);
    EXPECT_EQ(back.Read({0xFE}), (Bytes{0xD2, 0x04, 0x2C, 0x01}));
    // A request with no recorded read gives an empty body.
    EXPECT_TRUE(back.Read({0xF1}).empty());
}

TEST(SimUnitFiles, DamagedStateIsRefusedWithItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 0: empty"},
        {"something else\n", "line 1: not a simulated unit's state"},
        {"qhd-sim-unit state 1\nstatus 0g\n", "line 2: cannot read 'status 0g'"},
        {"qhd-sim-unit state 1\nfirmware 1.2.0\n", "line 2: cannot read 'firmware 1.2.0'"},
        {"qhd-sim-unit state 1\n\nread f 00\n", "line 3: cannot read 'read f 00'"},
        {"qhd-sim-unit state 1\nflash 1 100 00\n", "line 2: cannot read 'flash 1 100 00'"},
        {"qhd-sim-unit state 1\nmemory 3\n", "line 2: unknown record 'memory'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sim::UnitFiles out;
        std::string error;
        EXPECT_FALSE(sim::ParseState(c.text, &out, &error));
        EXPECT_EQ(error, c.error);
    }
    // The log has one request per line in hex, and a line that is not hex makes the whole parse
    // fail.
    std::vector<Bytes> log;
    EXPECT_TRUE(sim::ParseLog("fe\nf201\n", &log));
    EXPECT_EQ(log, (std::vector<Bytes>{{0xFE}, {0xF2, 0x01}}));
    EXPECT_FALSE(sim::ParseLog("fe\nzz\n", &log));
}

class SimUnitProgram : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder_ / name; }
    // Gives a default UnitFiles while the file does not exist. The parse result is ignored,
    // because Start calls this repeatedly and simply tries again.
    sim::UnitFiles State() const {
        std::string text, error;
        sim::UnitFiles out;
        if (sim::ReadWholeFile(Path("unit.state"), &text))
            sim::ParseState(text, &out, &error);
        return out;
    }
    // Ready means that the state file carries this child's own pid. A file left by a seed or an
    // earlier run does not match, so it cannot end the wait early. The wait lasts about 10 seconds
    // at most, 500 rounds of 20 ms.
    bool Start(apptest::ChildProcess& unit, const std::string& address) {
        if (!unit.Start({QHD_SIM_UNIT, "--address", address, "--state", Path("unit.state"), "--log",
                         Path("unit.log")}))
            return false;
        for (int i = 0; i < 500; ++i) {
            // A child that has already exited ends the wait at once and gives false, so a failed
            // start does not use up the whole time.
            if (State().pid == unit.Pid() || !unit.Running())
                return unit.Running();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // One request in one framed packet; the reply's payload (empty when none came in time).
    static Bytes Exchange(plat::net::TcpSocket& socket, const Bytes& request) {
        const auto framed = device::BuildPacket(device::kUnitAddress, device::kPcAddress, request.data(),
                                                request.size(), 0, true);
        if (socket.SendAll(framed.data(), framed.size()) < 0 || socket.WaitReadable(5000000) != 1)
            return {};
        uint8_t reply[64];
        const int n = socket.Receive(reply, sizeof reply);
        // A reply is 5 header bytes, the payload and one closing byte, so 6 is the smallest. A
        // payload of 5 bytes needs 11 received bytes; the 64-byte buffer has room for payloads up
        // to 58.
        if (n < 6)
            return {};
        const size_t length = device::ParseHeader(reply).length;
        return static_cast<size_t>(n) < 6 + length ? Bytes{} : Bytes(reply + 5, reply + 5 + length);
    }

    TempFolder folder_;
};

TEST_F(SimUnitProgram, ServesItsAddressRestoresItsStateAndWritesItsFilesWhenStopped) {
    // The pid picks the second part, from 1 to 250, so that test processes running side by side
    // seldom meet: pid 1234 gives 127.235.77.1. The other program test uses 78 in the third part.
    const std::string address = "127." + std::to_string(1 + getpid() % 250) + ".77.1";
    sim::UnitFiles seed;
    seed.firmware = {1, 2, 0, 330};
    seed.status = 0x04; // memory 2
    seed.reads = {{{0xFE}, {0xD2, 0x04, 0x2C, 0x01}}};
    // Must be written before Start, since the program reads its saved state when it starts.
    ASSERT_TRUE(sim::WriteFileAtomically(Path("unit.state"), sim::FormatState(seed)));

    apptest::ChildProcess unit;
    ASSERT_TRUE(Start(unit, address)) << unit.Stderr();
    auto socket = plat::net::TcpSocket::Create();
    plat::net::Ipv4 ip{};
    ASSERT_TRUE(plat::net::ParseIpv4(address, &ip));
    // No --port was passed, so this is the program's default port. Connecting without a retry
    // relies on the unit already listening when its pid appears in the state file.
    ASSERT_EQ(socket->Connect(ip, 23000, 5000), 0);
    // The seeded read answers with its reply code and the saved body.
    EXPECT_EQ(Exchange(*socket, {0xFE}), (Bytes{0x6E, 0xD2, 0x04, 0x2C, 0x01}));
    socket->Shutdown();

    kill(unit.Pid(), SIGTERM);
    // Taken before Wait, so the later comparison does not depend on what Pid gives once the child
    // has ended.
    const int pid = unit.Pid();
    // Exit code 0 shows that the program handled SIGTERM and ended by itself; the signal's default
    // action would have killed it.
    ASSERT_EQ(unit.Wait(10000), 0) << unit.Stderr();
    const sim::UnitFiles after = State();
    EXPECT_EQ(after.pid, pid);
    EXPECT_EQ(after.connections, 1);
    EXPECT_EQ(after.requests, 1);
    EXPECT_EQ(after.status, 0x04);
    EXPECT_EQ(after.Read({0xFE}), (Bytes{0xD2, 0x04, 0x2C, 0x01}));
    std::string log;
    ASSERT_TRUE(sim::ReadWholeFile(Path("unit.log"), &log));
    // The log holds the bare request, without the packet framing that Exchange put around it.
    EXPECT_EQ(log, "fe\n");

    // The address is free again for the next start.
    apptest::ChildProcess again;
    // This run begins from the state file the first one left, which still holds the old pid until
    // the new program writes its own. It is stopped with SIGINT to cover the second signal.
    ASSERT_TRUE(Start(again, address)) << again.Stderr();
    kill(again.Pid(), SIGINT);
    EXPECT_EQ(again.Wait(10000), 0);
}

TEST_F(SimUnitProgram, WrongArgumentsAndATakenAddressEndItWithTheirCodes) {
    const std::string address = "127." + std::to_string(1 + getpid() % 250) + ".78.1";
    // Code 2 stands for bad arguments or an unreadable state. 70000 has only digits but is above
    // the largest port, 65535, and gets the same message as text would. The README exists but is
    // no state file.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"--state", Path("s"), "--log", Path("l")}, 2, "--address, --state and --log are needed"},
        {{"--address", "127.1", "--state", Path("s"), "--log", Path("l")},
         2,
         "'127.1' is not an IPv4 address"},
        {{"--address", address, "--port", "70000", "--state", Path("s"), "--log", Path("l")},
         2,
         "--port '70000' is not a number"},
        {{"--address", address, "--state", Path("s"), "--log"}, 2, "--log needs a value"},
        {{"--address", address, "--state", QHD_SOURCE_DIR "/README.md", "--log", Path("l")},
         2,
         "cannot read the state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> argv{QHD_SIM_UNIT};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        apptest::ChildProcess unit;
        ASSERT_TRUE(unit.Start(argv));
        EXPECT_EQ(unit.Wait(10000), c.code);
        EXPECT_NE(unit.Stderr().find(c.says), std::string::npos) << unit.Stderr();
    }

    apptest::ChildProcess first, second;
    ASSERT_TRUE(Start(first, address)) << first.Stderr();
    // Started directly, not through Start, because it is expected to exit. It has its own state
    // and log paths, so the taken address is the only conflict with the first; the missing
    // other.state is no error, as the code is 3 and not 2.
    ASSERT_TRUE(second.Start(
        {QHD_SIM_UNIT, "--address", address, "--state", Path("other.state"), "--log", Path("other.log")}));
    EXPECT_EQ(second.Wait(10000), 3);
    EXPECT_NE(second.Stderr().find("cannot listen on " + address + " port 23000"), std::string::npos);
}

} // namespace
