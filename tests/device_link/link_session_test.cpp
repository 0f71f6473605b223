/*
 * Runs whole transactions between a LinkSession and the simulated unit, once for each medium, and
 * checks both the result and the packets the unit saw. A test first sets a handler or queues a
 * fault on the unit, then calls Command, which runs Transact on another thread and hands back its
 * status and reply. Time is virtual: it moves only when a test passes a step or advances the clock
 * itself, so waits of seconds pass quickly. Requests, Controls and PacketsReceived add up over the
 * whole test, so expected counts include earlier commands.
 */
#include "tests/device_link/link_fixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace device;
using linktest::Medium;
using sim::UnitFault;

namespace {

// Builds a message with a chosen first byte and a body that steps by 13 modulo 256: Pattern(300,
// 0x0C, 1) starts 0x0C, 14, 27. Stretches 58 bytes apart differ, so a lost, repeated or swapped
// packet shows in a comparison. The length must be at least 1, since the first byte is always
// written.
std::vector<uint8_t> Pattern(size_t length, uint8_t first, uint8_t seed) {
    std::vector<uint8_t> v(length);
    v[0] = first;
    for (size_t i = 1; i < length; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 13);
    return v;
}

constexpr uint8_t kBigRead = 0x9C;  // answered with a 300-byte reply in these tests
constexpr uint8_t kBigWrite = 0x90; // takes a 100-byte request

class LinkSessionTest : public ::testing::TestWithParam<Medium>, public linktest::LinkFixture {
protected:
    // The handlers are in place before the link opens. A failed ASSERT inside Connect only leaves
    // Connect, but googletest then skips the test body and still runs TearDown.
    void SetUp() override {
        unit.SetHandler(kBigRead, [](const std::vector<uint8_t>&) { return Pattern(300, 0x0C, 1); });
        // A request that arrives with the wrong length is answered with an error byte, so bad
        // reassembly in the unit shows up as a failed command.
        unit.SetHandler(kBigWrite, [](const std::vector<uint8_t>& q) {
            return std::vector<uint8_t>{q.size() == 100 ? kAckUpper : uint8_t{0x5F}};
        });
        Connect(GetParam());
    }
    void TearDown() override { Disconnect(); }
};

TEST_P(LinkSessionTest, StatusRequestReturnsTheUnitsReply) {
    unit.State().serial = "ABCDEFGHIJKLMN";
    std::vector<uint8_t> reply;
    ASSERT_EQ(Command({0xF2}, 33, 0x62, &reply), Ok);
    EXPECT_EQ(reply[0], 0x62);
    EXPECT_EQ(reply[2] | (reply[3] << 8), 1); // firmware version part 1, little-endian
    EXPECT_EQ(std::string(reply.begin() + 18, reply.begin() + 32), "ABCDEFGHIJKLMN");
    ASSERT_EQ(unit.Requests().size(), 1u);
    EXPECT_EQ(unit.Requests()[0], std::vector<uint8_t>{0xF2});
    // Control packets are counted too, so 1 means that a reply fitting in one packet is not
    // acknowledged.
    EXPECT_EQ(unit.PacketsReceived(), 1);

    std::vector<uint8_t> again(33);
    EXPECT_EQ(Drive([&] {
                  return session->TransactOpcode(kind, socket, kUnitAddress, 0xF2, 33, 0x62, false,
                                                 again.data(), 1, false);
              }),
              Ok);
    EXPECT_EQ(again, reply);
}

TEST_P(LinkSessionTest, TraceNamesPacketsButNotTheStatusPoll) {
    std::vector<std::string> trace;
    session->SetTrace([&](const std::string& line) { trace.push_back(line); });
    unit.UpdateState([](sim::UnitState& s) { s.channelStatus[0] = 0x11; });
    std::vector<uint8_t> status;
    ASSERT_EQ(Command({0xD4, 0x01}, 21, 0x44, &status), Ok);
    EXPECT_EQ(status[1], 0x11);
    EXPECT_TRUE(trace.empty());
    ASSERT_EQ(Command({kBigRead, 0, 0, 0}, 300, 0x0C), Ok);
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace.front(), "\nInvio comando [0x9C] (id pacchetto 0)");
    // The first packet of a 300-byte reply carries the 10-byte remainder and index 5.
    EXPECT_EQ(trace[1], "\nRicevuto comando [0x0C] (id pacchetto 5 - curr len 10)");
    EXPECT_EQ(trace.back(), "\nCOMANDO [0x9C - 0x0C] Oprazione terminata");
}

TEST_P(LinkSessionTest, InfiniteTimeoutWaitsUntilTheLinkCloses) {
    session->SetInfiniteTimeout(true);
    unit.InjectFault(UnitFault::Silence, 100);
    auto result = std::async(std::launch::async, [&] { return Command({0xF2}, 33, 0x62); });
    // Moves virtual time on by 200 seconds, far beyond the 5 seconds after which a command
    // otherwise times out. The command passes no step of its own, so this loop alone drives the
    // clock; the short real sleeps let the waiting thread look at it.
    for (int i = 0; i < 200; ++i) {
        clock.AdvanceMs(1000);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    session->CloseLink();
    EXPECT_EQ(result.get(), UnknownReply);
}

TEST_P(LinkSessionTest, LongRequestGoesInTwoAcknowledgedPackets) {
    auto request = Pattern(100, kBigWrite, 5);
    EXPECT_EQ(Command(request, 1, kAckUpper), Ok);
    EXPECT_EQ(unit.PacketsReceived(), 2); // 42 + 58 bytes
    ASSERT_EQ(unit.Requests().size(), 1u);
    EXPECT_EQ(unit.Requests()[0], request);
}

TEST_P(LinkSessionTest, LongReplyComesInSixPacketsPacedByNextPacket) {
    std::vector<uint8_t> reply;
    ASSERT_EQ(Command({kBigRead, 0, 0, 0}, 300, 0x0C, &reply), Ok);
    EXPECT_EQ(reply, Pattern(300, 0x0C, 1));
    // Six packets need only five requests for the next one; the last packet is not answered.
    EXPECT_EQ(unit.Controls(), std::vector<uint8_t>(5, kNextPacket));
}

TEST_P(LinkSessionTest, MultiPacketWriteIsReadBack) {
    // 166 bytes go out as 50 + 58 + 58.
    auto block = Pattern(166, 0x84, 9);
    block[1] = 0x23; // memory 1, position 3
    EXPECT_EQ(Command(block, 1, kAckUpper), Ok);
    std::vector<uint8_t> reply;
    ASSERT_EQ(Command({0x94, 0x23}, 166, 0x04, &reply), Ok);
    // The first byte is left out because it differs by design: 0x84 in the write, 0x04 in the
    // reply.
    EXPECT_TRUE(std::equal(block.begin() + 1, block.end(), reply.begin() + 1));
}

TEST_P(LinkSessionTest, DamagedReplyPacketIsAskedForAgain) {
    for (UnitFault fault : {UnitFault::BadSum, UnitFault::BadHeaderCheck}) {
        unit.InjectFault(fault, 1, 2); // the third reply packet
        std::vector<uint8_t> reply;
        ASSERT_EQ(Command({kBigRead, 0, 0, 0}, 300, 0x0C, &reply), Ok);
        EXPECT_EQ(reply, Pattern(300, 0x0C, 1));
    }
    // Totals of both rounds. In each, the damaged packet costs one repeat, and its intact copy is
    // then acknowledged like the others, so the five next-packet controls per reply stay the same.
    auto controls = unit.Controls();
    EXPECT_EQ(std::count(controls.begin(), controls.end(), kRepeatPacket), 2);
    EXPECT_EQ(std::count(controls.begin(), controls.end(), kNextPacket), 10);
}

TEST_P(LinkSessionTest, ThirdFailureAbortsTheTransfer) {
    unit.InjectFault(UnitFault::BadSum, 3);
    EXPECT_EQ(Command({0xF2}, 33, 0x62), UnknownReply);
    ASSERT_TRUE(UnitReceived(4));
    EXPECT_EQ(unit.Controls(), (std::vector<uint8_t>{kRepeatPacket, kRepeatPacket, kAbortTransfer}));
    // UnitReceived returns as soon as four packets are there; this pause gives a surplus fifth one
    // time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(unit.PacketsReceived(), 4); // the request, two repeats, the abort: nothing after it
    // The link is usable afterwards.
    EXPECT_EQ(Command({0xF2}, 33, 0x62), Ok);
}

TEST_P(LinkSessionTest, ReplyThatBreaksOffAfterItsFirstPacketIsNoSuccess) {
    // The first packet holds the expected byte; the rest never arrives intact.
    unit.InjectFault(UnitFault::BadSum, 3, 1);
    std::vector<uint8_t> reply;
    EXPECT_EQ(Command({kBigRead, 0, 0, 0}, 300, 0x0C, &reply), UnknownReply);
    ASSERT_TRUE(UnitReceived(5)); // request, next, two repeats, abort
    EXPECT_EQ(unit.Controls().back(), kAbortTransfer);

    // Here the rest of the reply stays away instead of arriving damaged, so the transfer ends by
    // Timeout and not by UnknownReply. The 10 ms step is needed to let the virtual timeout run
    // out.
    unit.InjectFault(UnitFault::BreakOff);
    int64_t elapsed = 0;
    EXPECT_EQ(Command({kBigRead, 0, 0, 0}, 300, 0x0C, &reply, 10, &elapsed), Timeout);
    EXPECT_GE(elapsed, 5000);
}

TEST_P(LinkSessionTest, SilenceTimesOutAfterTheCommandTimeout) {
    unit.InjectFault(UnitFault::Silence, 100);
    int64_t elapsed = 0;
    // With 10 ms of virtual time per step, the 5 seconds take about 500 steps of roughly a real
    // millisecond each. The upper bound below leaves room for steps made while the threads catch
    // up.
    EXPECT_EQ(Command({0xF2}, 33, 0x62, nullptr, 10, &elapsed), Timeout);
    EXPECT_GE(elapsed, 5000);
    EXPECT_LT(elapsed, 7000);
}

TEST_P(LinkSessionTest, ShortPacketsAreNotTakenAsAReply) {
    unit.InjectFault(UnitFault::ShortPacket, 3);
    int64_t elapsed = 0;
    EXPECT_EQ(Command({0xF2}, 33, 0x62, nullptr, 10, &elapsed), Timeout);
    EXPECT_GE(elapsed, 5000);
    // Each short packet was waited out and asked for again, the third ending the transfer.
    ASSERT_TRUE(UnitReceived(4));
    EXPECT_EQ(unit.Controls(), (std::vector<uint8_t>{kRepeatPacket, kRepeatPacket, kAbortTransfer}));
}

TEST_P(LinkSessionTest, DuplicatedReplyPacketsCostNoRetry) {
    unit.InjectFault(UnitFault::DuplicatePacket, 6);
    std::vector<uint8_t> reply;
    ASSERT_EQ(Command({kBigRead, 0, 0, 0}, 300, 0x0C, &reply), Ok);
    EXPECT_EQ(reply, Pattern(300, 0x0C, 1));
    // All six reply packets came twice, yet the controls are those of an undisturbed reply: a
    // duplicate is dropped without an answer.
    EXPECT_EQ(unit.Controls(), std::vector<uint8_t>(5, kNextPacket));
}

TEST_P(LinkSessionTest, FailedAcknowledgementResendsTheRequestPacketOnce) {
    unit.InjectFault(UnitFault::BadSum, 1); // the acknowledgement of the first packet
    auto request = Pattern(100, kBigWrite, 2);
    EXPECT_EQ(Command(request, 1, kAckUpper), Ok);
    // The 42-byte packet twice and the 58-byte one once. As controls would count as well, the
    // session repeated its own packet rather than asking the unit to repeat the acknowledgement.
    EXPECT_EQ(unit.PacketsReceived(), 3);
    ASSERT_EQ(unit.Requests().size(), 1u);
    EXPECT_EQ(unit.Requests()[0], request); // the duplicate was not appended
}

TEST_P(LinkSessionTest, ErrorBytesAndUnexpectedBytesMapToResults) {
    const std::vector<std::pair<uint8_t, int>> table{
        {0x5F, DspErrorAck}, {0x7F, McuErrorAck},   {0x5E, DspUnknownError}, {0x7E, McuUnknownError},
        {0x7D, AckTimeout},  {0x7C, AsyncErrorAck}, {0x41, UnknownReply}};
    for (auto [byte, code] : table) {
        unit.InjectErrorReply(byte);
        std::vector<uint8_t> reply;
        EXPECT_EQ(Command({0xE6, 0x01}, 1, kAckLower, &reply), code) << std::hex << int(byte);
        if (code == UnknownReply) {
            EXPECT_EQ(reply[0], byte); // the unexpected byte is handed out
        }
    }
    // An error byte in place of a long reply is taken as the whole (shorter) reply.
    unit.InjectErrorReply(0x5F);
    EXPECT_EQ(Command({kBigRead, 0, 0, 0}, 300, 0x0C), DspErrorAck);
}

TEST_P(LinkSessionTest, ShorterReplyIsTakenWhole) {
    unit.SetHandler(0x99, [](const std::vector<uint8_t>&) { return Pattern(62, 0x09, 3); });
    std::vector<uint8_t> reply;
    ASSERT_EQ(Command({0x99, 0x00}, 171, 0x09, &reply), Ok);
    EXPECT_TRUE(std::equal(reply.begin(), reply.begin() + 62, Pattern(62, 0x09, 3).begin()));
    // Command fills the buffer with zeros beforehand, so the tail shows that nothing else was
    // written behind the 62 bytes received.
    EXPECT_TRUE(std::all_of(reply.begin() + 62, reply.end(), [](uint8_t b) { return b == 0; }));
}

TEST_P(LinkSessionTest, NoAcknowledgementModeSendsWithoutWaiting) {
    EXPECT_EQ(Command({0xE5, 0x01}, 1, kAckLower), Ok);
    EXPECT_TRUE(unit.NoAckMode());
    // Taken after the mode switch, so that only pauses of the four transactions below are counted.
    const int sleepsBefore = clock.Sleeps();
    for (int i = 0; i < 4; ++i) {
        int r = Drive([&] {
            return session->Transact(kind, socket, kUnitAddress, Pattern(100, kBigWrite, 1), 1, kAckUpper,
                                     true, nullptr, true, kCommandTimeoutMs, 1, false);
        });
        EXPECT_EQ(r, Ok);
    }
    // Every fourth such transaction paces the unit with a 1 ms pause.
    EXPECT_EQ(clock.Sleeps() - sleepsBefore, 1);
    EXPECT_EQ(Command({0xE5, 0x00}, 1, kAckLower), Ok);
    EXPECT_FALSE(unit.NoAckMode());
    // The two mode switches and the four writes. The writes return without waiting, so they are
    // counted only after the acknowledged switch that was sent behind them.
    EXPECT_EQ(unit.Requests().size(), 6u);
    EXPECT_EQ(Command({0xF2}, 33, 0x62), Ok);
}

TEST_P(LinkSessionTest, PeerThatGoesAwayIsNoticedAtOnce) {
    unit.InjectFault(UnitFault::PeerClose, 1);
    // Virtual time stands still: only noticing the closed medium can end the transaction.
    EXPECT_EQ(Command({0xF2}, 33, 0x62), UnknownReply);
    EXPECT_TRUE(session->Link().MediumEnded());
    // The session does not reconnect by itself; a later command fails in the same way.
    EXPECT_EQ(Command({0xF2}, 33, 0x62), UnknownReply);
}

TEST_P(LinkSessionTest, ClosingWhileTransactionsRunIsSafe) {
    std::atomic<bool> done{false};
    std::thread traffic([&] {
        while (!done) {
            std::vector<uint8_t> out(300);
            session->Transact(kind, socket, kUnitAddress, {kBigRead, 0, 0, 0}, 300, 0x0C, false, out.data(),
                              true, kCommandTimeoutMs, 1, false);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    session->CloseLink();
    // An ASSERT here would return with the traffic thread still joinable, and destroying such a
    // thread ends the program. The thread goes on calling Transact on the closed link until done
    // is set.
    EXPECT_FALSE(session->IsOpen());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    done = true;
    traffic.join();
    EXPECT_EQ(Command({0xF2}, 33, 0x62), UnknownReply); // closed: answered at once, not sent
}

// Runs each test above on all three media, so the expected packet counts have to hold whether the
// unit's TCP packets are exact or padded to 64 bytes, and over HID.
INSTANTIATE_TEST_SUITE_P(Media, LinkSessionTest,
                         ::testing::Values(Medium::TcpExact, Medium::TcpPadded, Medium::Hid),
                         linktest::MediumName);

} // namespace
