// Storing, resetting and restarting the unit and firmware blocks, on a virtual clock so the
// long time-outs and the restart's pauses pass at once.
#include "tests/device_protocol_writes/write_fixture.h"

#include "device/link_clock.h"
#include "device/link_status.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace writetest;

namespace {

// Runs the block commands against a simulated unit over TCP while the protocol reads a virtual
// clock, so a forty-second time-out costs almost no real time. Tests check three things: the bytes
// that reached the unit, the flags the protocol keeps, and the virtual time spent. To provoke a
// failure they replace the unit's handler for one opcode, then count the requests that still
// arrived. The connection is made in SetUp, so each test starts connected.
class UnitControl : public WriteTest {
protected:
    void SetUp() override {
        // Calls the base fixture's set-up by name, then replaces its protocol with one built on
        // the virtual clock. The port has to be set on the new object before it connects.
        prototest::ProtocolTest::SetUp();
        protocol = std::make_unique<device::DeviceProtocol>(&host, 1, clock);
        protocol->SetUnitPort(server->Port());
        ASSERT_EQ(Connect(prototest::Medium::Tcp), 0);
    }

    // Runs the command while another thread moves the virtual clock on, a step each time the
    // command has looked at it; the result and the virtual milliseconds it took.
    template <typename F> std::pair<int, int64_t> Timed(F&& call) {
        // Shared by both threads, hence atomic: the ticker runs until the command has returned.
        std::atomic<bool> done{false};
        const int64_t start = clock.NowUs();
        std::thread ticker([&] {
            while (!done) {
                // The clock has to move while the command blocks in this thread, otherwise its
                // time-out would never come.
                clock.AdvanceAfterReadMs(50);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const int rc = call();
        // Read before the ticker is stopped and joined, so that those steps add as little as
        // possible to the result. Microseconds become milliseconds.
        const int64_t elapsed = (clock.NowUs() - start) / 1000;
        done = true;
        // The ticker holds references to locals of this call, so it must end before they go out of
        // scope.
        ticker.join();
        return {rc, elapsed};
    }

    // An empty reply stands for a unit that says nothing, which the tests below see as a time-out.
    void Silence(uint8_t opcode) {
        unit.SetHandler(opcode, [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{}; });
    }

    size_t CountSent(uint8_t opcode) const {
        size_t n = 0;
        for (const auto& q : unit.Requests())
            n += !q.empty() && q[0] == opcode;
        return n;
    }

    device::VirtualLinkClock clock;
};

TEST_F(UnitControl, StoreWaitsFortySecondsAndMarksTheSettingsStored) {
    ASSERT_EQ(protocol->WriteMasterLevels(-20, 0), 0);
    ASSERT_EQ(protocol->AreSettingsStored(), 0);
    EXPECT_EQ(Sent([&] { return protocol->StoreSettings(); }), (Bytes{0xE1}));
    EXPECT_EQ(protocol->AreSettingsStored(), 1);
    int unitStored = 0;
    ASSERT_EQ(protocol->ReadStoredFlag(&unitStored), 0);
    EXPECT_EQ(unitStored, 1);

    // Another write clears the flag the store has just set, so the failed store below can be seen
    // to leave it at 0.
    ASSERT_EQ(protocol->WriteMasterLevels(-21, 0), 0);
    Silence(0xE1);
    const auto [rc, ms] = Timed([&] { return protocol->StoreSettings(); });
    EXPECT_EQ(rc, device::Timeout);
    EXPECT_GE(ms, 40000);
    // The clock moves in steps of 50 ms, so the 2000 ms margin allows for 40 extra steps.
    EXPECT_LT(ms, 42000);
    EXPECT_EQ(protocol->AreSettingsStored(), 0);
}

// A firmware block is given 15 seconds and a plain command 5, where storing gets 40.
TEST_F(UnitControl, TimeOutsOfFirmwareBlocksAndPlainCommands) {
    Silence(0xE0);
    Silence(0xC7);
    const uint8_t data[4] = {1, 2, 3, 4};
    const auto [blockRc, blockMs] =
        Timed([&] { return protocol->WriteFirmwareBlock(0x100, 0, 0, 1, data, 4); });
    EXPECT_EQ(blockRc, device::Timeout);
    EXPECT_GE(blockMs, 15000);
    EXPECT_LT(blockMs, 17000);
    const auto [plainRc, plainMs] = Timed([&] { return protocol->WriteMasterLevels(-1, 0); });
    EXPECT_EQ(plainRc, device::Timeout);
    EXPECT_GE(plainMs, 5000);
    EXPECT_LT(plainMs, 7000);
}

TEST_F(UnitControl, FirmwareBlockLayout) {
    uint8_t data[54];
    for (int i = 0; i < 54; ++i)
        data[i] = static_cast<uint8_t>(200 + i);
    const Bytes q = Sent([&] { return protocol->WriteFirmwareBlock(0xBEEF, 1, 4, 1, data, 54); });
    ASSERT_EQ(q.size(), 58u);
    // The address goes low byte first, 0xBEEF as EF BE. In the fourth byte, 0x1C is the third
    // argument, 4, plus 0x08 and 0x10 for the two arguments that are 1; with both at 0, the call
    // below gives just 0x01.
    EXPECT_EQ((Bytes{q[0], q[1], q[2], q[3]}), (Bytes{0xE0, 0xEF, 0xBE, 0x1C}));
    EXPECT_EQ(Bytes(q.begin() + 4, q.end()), Bytes(data, data + 54));
    // With no data the request is the four header bytes alone.
    EXPECT_EQ(Sent([&] { return protocol->WriteFirmwareBlock(0x0012, 0, 1, 0, data, 0); }),
              (Bytes{0xE0, 0x12, 0x00, 0x01}));
    ASSERT_EQ(writes.Snapshot().firmwareBlocks.size(), 2u);
    // Blocks leave the stored flag alone.
    EXPECT_EQ(protocol->AreSettingsStored(), 1);
}

TEST_F(UnitControl, ResetAndStoreDoNothingInTheBootLoader) {
    ASSERT_EQ(protocol->StoreSettings(), 0);
    EXPECT_EQ(Sent([&] { return protocol->ResetUnit(); }), (Bytes{0xEB}));
    EXPECT_EQ(protocol->AreSettingsStored(), 0);
    unit.State().statusFlags = 0x01;
    // Changing the simulated flags is not enough: the protocol learns of the boot loader when it
    // reads the status.
    ASSERT_EQ(protocol->ReadDeviceStatus(), 0);
    ASSERT_EQ(protocol->bootLoader, 1);
    EXPECT_TRUE(Sent([&] { return protocol->StoreSettings(); }).empty());
    EXPECT_TRUE(Sent([&] { return protocol->ResetUnit(); }).empty());
    GongSignalSettings gong;
    EXPECT_TRUE(Sent([&] { return protocol->WriteGongSignal(&gong); }).empty());
    EXPECT_TRUE(Sent([&] { return protocol->WritePowerDelay(1, 2); }).empty());
}

TEST_F(UnitControl, NormalRestartWithoutWaitingDisconnects) {
    // Compared with the count afterwards to show that this form of restart never pauses.
    const int sleeps = clock.Sleeps();
    EXPECT_EQ(Sent([&] { return protocol->RestartUnit(0, 0); }), (Bytes{0xEA, 0x00}));
    EXPECT_EQ(protocol->IsConnected(), 0);
    EXPECT_EQ(clock.Sleeps(), sleeps);
}

TEST_F(UnitControl, RestartIntoTheBootLoaderReconnects) {
    host.Model().bank->powerOnDelay2 = 750;
    const int64_t slept = clock.SleptMs();
    EXPECT_EQ(protocol->RestartUnit(1, 1), 0);
    EXPECT_EQ(CountSent(0xEA), 1u);
    EXPECT_EQ(protocol->IsConnected(), 1);
    EXPECT_EQ(protocol->bootLoader, 1);
    // At least 10000 ms of pauses, plus the 750 ms set as power-on delay above.
    EXPECT_GE(clock.SleptMs() - slept, 10750);
    // The unit answers from its boot loader now.
    EXPECT_EQ(server->Connections(), 2);
}

// The unit acknowledges every time but comes back in normal mode `normalReturns` times first.
class RestartCycles : public UnitControl, public ::testing::WithParamInterface<int> {};

TEST_P(RestartCycles, RequestGoesAgainUntilTheUnitComesBackInItsBootLoader) {
    const int normalReturns = GetParam();
    int count = 0;
    // Replaces the unit's own restart handler. Each request is acknowledged with 0x61, but the
    // boot-loader flag is taken from the request only once count exceeds normalReturns: with 5,
    // the sixth request is the first to succeed.
    unit.SetHandler(0xEA, [this, &count, normalReturns](const std::vector<uint8_t>& q) {
        if (++count > normalReturns)
            unit.State().statusFlags = static_cast<uint8_t>(q[1] & 1);
        return std::vector<uint8_t>{0x61};
    });
    const int rc = protocol->RestartUnit(1, 1);
    if (normalReturns < 6) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(CountSent(0xEA), size_t(normalReturns) + 1);
        EXPECT_EQ(protocol->bootLoader, 1);
    } else {
        EXPECT_EQ(rc, device::RestartGaveUp);
        EXPECT_EQ(CountSent(0xEA), 6u);
        EXPECT_EQ(protocol->bootLoader, 0);
    }
}

// One retry, the last count that still succeeds within six requests, and the first that does not.
INSTANTIATE_TEST_SUITE_P(Returns, RestartCycles, ::testing::Values(1, 5, 6));

TEST_F(UnitControl, RestartGivesUpWhenTheUnitNeverAcknowledges) {
    // 0x7F in place of the 0x61 that acknowledges a restart.
    unit.SetHandler(0xEA, [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{0x7F}; });
    const int sleeps = clock.Sleeps();
    EXPECT_EQ(protocol->RestartUnit(1, 1), device::RestartGaveUp);
    EXPECT_EQ(CountSent(0xEA), 6u);
    // One pause for each of the six attempts.
    EXPECT_EQ(clock.Sleeps() - sleeps, 6);
    EXPECT_EQ(protocol->IsConnected(), 1); // nothing acknowledged, nothing closed
}

} // namespace
