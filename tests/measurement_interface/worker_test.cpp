/*
 * Runs the device worker against a simulator on a virtual clock and checks what reaches the
 * device, when, and what comes back to the caller. Setters on the handle only raise requests;
 * InitComm starts the worker, which serves them one per 25-unit cycle and polls the status when
 * idle, while CheckKXRMic and GetData wait for their answer. Tests read the simulator's log, so
 * they first wait for the request they need and only then look at its payload or time. Faults and
 * timings that shape the start must be set before InitComm.
 */
#include "measurement_interface/library.h"

#include <algorithm>

#include "tests/measurement_interface/test_support.h"

using namespace tarvis;
using namespace tarvis_test;

namespace {

// Collects status posts. The lock is needed because posts can arrive from the worker while the
// test thread reads the list.
struct Posts {
    std::mutex mu;
    std::vector<int32_t> wParams;
    // Static, so that it fits a plain function pointer; the object travels in self, which must be
    // the Posts registered in the sink.
    static void Post(void* self, int32_t wParam, int32_t lParam) {
        auto* p = static_cast<Posts*>(self);
        EXPECT_EQ(lParam, 0);
        std::lock_guard lock(p->mu);
        p->wParams.push_back(wParam);
    }
    // Returns a copy made under the lock, so a caller can index the result while further posts
    // arrive.
    std::vector<int32_t> Get() {
        std::lock_guard lock(mu);
        return wParams;
    }
};

// Provides a plugged simulator and a handle whose worker has not been started. Each test calls
// InitComm itself, which leaves room to raise requests or set faults first.
class WorkerTest : public TarvisTest {
protected:
    void SetUp() override {
        TarvisTest::SetUp();
        InstallDriver();
        sim_->Plug();
        handle_ = NewHandle();
    }
    // Stops the worker before the base class tears down what it uses. Some tests have already
    // disposed the handle, so a second DisposeComm must be harmless.
    void TearDown() override {
        DisposeComm(handle_, driver_);
        TarvisTest::TearDown();
    }
    // Requests the simulator received with command byte cmd, after the start's identity read.
    std::vector<sim::TarvisSimulator::Received> Sent(uint8_t cmd) {
        std::vector<sim::TarvisSimulator::Received> out;
        for (auto& r : sim_->Log())
            if (r.payload[0] == cmd && r.time > 0)
                out.push_back(r);
        return out;
    }
    // Here n is the total since the start, not the number of new requests, so repeated waits for
    // one command must raise it each time.
    bool WaitSent(uint8_t cmd, size_t n = 1) {
        return WaitUntil([&] { return Sent(cmd).size() >= n; });
    }

    Posts posts_; // outlives the worker, which TearDown stops
    DriverApi driver_{Env()};
    TargetImpl* handle_ = nullptr;
};

constexpr int64_t kWorkerStart = 10; // the start's settle pause on the virtual clock

} // namespace

TEST_F(WorkerTest, RaisedRequestsGoOutInFixedOrderOnePerCycle) {
    // Raised before the start in reverse order; they survive until the worker runs.
    uint8_t block[29];
    // The values 1 to 29 make every position distinct, so a shifted or truncated block shows up in
    // the checks below.
    for (int i = 0; i < 29; ++i)
        block[i] = static_cast<uint8_t>(i + 1);
    handle_->PutData(block);
    handle_->SelectMic(3);
    handle_->EnableMic(1);
    handle_->SetRange(1);
    handle_->SetRange(0x1A5); // twice before a cycle: one request, the later value's low byte
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    // 0x26 comes last in the fixed order, so once it is logged the other three are there too.
    ASSERT_TRUE(WaitSent(0x26));
    std::vector<std::pair<int64_t, uint8_t>> got;
    for (auto& r : sim_->Log())
        if (r.time > 0 && r.payload[0] != 0x81)
            got.push_back({r.time, r.payload[0]});
    // Four entries for five setter calls: the two SetRange calls merged into one request. Status
    // polls (0x81) were filtered out because idle cycles may add them at any moment.
    ASSERT_EQ(got.size(), 4u);
    const int64_t c = 25;
    // With a start at 10 and 25 per cycle the requests fall at 35, 60, 85 and 110, whatever order
    // they were raised in.
    EXPECT_EQ(got, (std::vector<std::pair<int64_t, uint8_t>>{{kWorkerStart + c, 0x85},
                                                             {kWorkerStart + 2 * c, 0x83},
                                                             {kWorkerStart + 3 * c, 0x84},
                                                             {kWorkerStart + 4 * c, 0x26}}));
    auto range = Sent(0x85)[0].payload;
    // The value sits in payload byte 2: 0x1A5 is cut to 0xA5, and the 0xFF after it is padding.
    EXPECT_EQ(std::vector<uint8_t>(range.begin(), range.begin() + 4),
              (std::vector<uint8_t>{0x85, 0, 0xA5, 0xFF}));
    EXPECT_EQ(Sent(0x84)[0].payload[2], 0x02);
    auto data = Sent(0x26)[0].payload;
    // The block starts at payload offset 2, so block[0] = 1 is data[2] and block[28] = 29 is
    // data[30].
    EXPECT_EQ(data[1], 0);
    EXPECT_EQ(data[2], 1);
    EXPECT_EQ(data[30], 29);
    EXPECT_EQ(data[31], 0xFF); // padding after the 31-byte request
    EXPECT_EQ(sim_->dataBlock()[28], 29);
}

TEST_F(WorkerTest, MicSelectMasksAndRemembersEveryIndex) {
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    // Indices 0 to 4 give 0x10 shifted right by the index. Index 10 combines the masks of 2 and 3
    // (0x04 | 0x02 = 0x06), 11 equals 3, and 5 selects nothing yet is still remembered.
    const std::pair<int32_t, uint8_t> cases[] = {{0, 0x10}, {1, 0x08},  {2, 0x04},  {3, 0x02},
                                                 {4, 0x01}, {10, 0x06}, {11, 0x02}, {5, 0x00}};
    size_t n = 0;
    for (auto [index, mask] : cases) {
        EXPECT_EQ(handle_->SelectMic(index), 1);
        // Waiting for each request before the next call keeps two selections from merging into
        // one.
        ASSERT_TRUE(WaitSent(0x84, ++n));
        EXPECT_EQ(Sent(0x84).back().payload[2], mask) << index;
        EXPECT_EQ(handle_->GetSelectedMic(), index);
    }
}

TEST_F(WorkerTest, StatusPolledOnTwentyFirstIdleCycleThenEveryTwenty) {
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    ASSERT_TRUE(WaitSent(0x81, 3));
    auto polls = Sent(0x81);
    // The first poll falls at 10 + 21 * 25 = 535, the next ones 500 apart at 1035 and 1535.
    EXPECT_EQ(polls[0].time, kWorkerStart + 21 * 25);
    EXPECT_EQ(polls[1].time, kWorkerStart + 41 * 25);
    EXPECT_EQ(polls[2].time, kWorkerStart + 61 * 25);
}

TEST_F(WorkerTest, ServedRequestsDoNotCountAsIdle) {
    handle_->SetRange(2);
    handle_->EnableInternalLoop(1);
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    ASSERT_TRUE(WaitSent(0x81));
    // Two cycles serve the two requests and only then do 21 idle cycles count, so the poll comes
    // at 10 + 23 * 25 = 585.
    EXPECT_EQ(Sent(0x81)[0].time, kWorkerStart + 23 * 25);
}

// A post carries 0 for a good status and 1 for a failed poll. Good polls post only when the bytes
// changed, failed ones every time.
TEST_F(WorkerTest, ChangedStatusIsPostedAndFailedPollsEachTime) {
    Posts& posts = posts_;
    TarvisStatusSink sink{&Posts::Post, &posts};
    handle_->SetRcvdWnd(&sink);
    EXPECT_EQ(posts.Get(), (std::vector<int32_t>{0})); // at once, on setting the sink
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    // Two polls must have run before the check, otherwise an unchanged list would prove nothing.
    ASSERT_TRUE(WaitSent(0x81, 2));
    EXPECT_EQ(posts.Get(), (std::vector<int32_t>{0})); // unchanged status: nothing posted

    size_t before = Sent(0x81).size();
    sim_->SetStatus({9, 9, 9, 9, 1, 0, 9});
    ASSERT_TRUE(WaitUntil([&] { return posts.Get().size() >= 2; }));
    EXPECT_EQ(posts.Get()[1], 0);
    uint8_t status[7];
    handle_->GetInfo(nullptr, nullptr, status);
    EXPECT_EQ(status[4], 1);
    EXPECT_GT(Sent(0x81).size(), before);

    sim_->SetFault(0x81, sim::TarvisSimulator::Fault::NoReply);
    ASSERT_TRUE(WaitUntil([&] { return posts.Get().size() >= 4; }));
    auto got = posts.Get();
    // Two equal posts in a row show that failures are not reduced to changes.
    EXPECT_EQ(got[2], 1);
    EXPECT_EQ(got[3], 1);
    handle_->GetInfo(nullptr, nullptr, status);
    EXPECT_EQ(status[4], 1); // a failed poll keeps the cached bytes
}

TEST_F(WorkerTest, EnableWritesFollowInStatus) {
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    handle_->EnableMic(1);
    handle_->EnableInternalLoop(1);
    ASSERT_TRUE(WaitSent(0x82));
    ASSERT_TRUE(WaitSent(0x81));
    // A logged 0x81 does not yet mean its reply is cached, so the test keeps reading the cached
    // status until both flags appear.
    ASSERT_TRUE(WaitUntil([&] {
        uint8_t status[7];
        handle_->GetInfo(nullptr, nullptr, status);
        return status[4] == 1 && status[5] == 1;
    }));
}

TEST_F(WorkerTest, KxrReadingAndDataBlockReads) {
    sim_->SetKxrReading(0x012C);
    std::array<uint8_t, 29> block{};
    block[0] = 0xAB;
    block[28] = 0xCD;
    sim_->SetDataBlock(block);
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    int32_t reading = 0;
    EXPECT_EQ(handle_->CheckKXRMic(&reading), 1);
    // 0x012C is 300; the result is already in reading when CheckKXRMic returns.
    EXPECT_EQ(reading, 300);
    EXPECT_EQ(handle_->GetCommunicationState(), 1);
    auto kxr = Sent(0x87).at(0).payload;
    EXPECT_EQ(std::vector<uint8_t>(kxr.begin(), kxr.begin() + 4),
              (std::vector<uint8_t>{0x87, 0xFF, 0x3F, 0xFF}));
    uint8_t got[29] = {};
    EXPECT_EQ(handle_->GetData(got), 1);
    EXPECT_EQ(got[0], 0xAB);
    EXPECT_EQ(got[28], 0xCD);
}

TEST_F(WorkerTest, FailedReadsGiveStateMinusOne) {
    for (auto fault : {sim::TarvisSimulator::Fault::NoReply, sim::TarvisSimulator::Fault::WrongCommand}) {
        // Each fault gets a fresh scene, so the steps of SetUp are repeated here, and the local
        // handle must be disposed at the end of the pass.
        NewScene();
        InstallDriver();
        sim_->Plug();
        TargetImpl* handle = NewHandle();
        ASSERT_EQ(InitComm(handle, driver_), 0);
        sim_->SetFault(0x87, fault);
        sim_->SetFault(0x26, fault);
        // 77 is a marker: a failed read must leave the caller's variable untouched.
        int32_t reading = 77;
        EXPECT_EQ(handle->CheckKXRMic(&reading), 0);
        EXPECT_EQ(reading, 77);
        EXPECT_EQ(handle->GetCommunicationState(), -1);
        uint8_t got[29];
        EXPECT_EQ(handle->GetData(got), 0);
        // The link stays open: the next good read succeeds.
        sim_->SetFault(0x87, sim::TarvisSimulator::Fault::None);
        EXPECT_EQ(handle->CheckKXRMic(&reading), 1);
        DisposeComm(handle, driver_);
    }
}

TEST_F(WorkerTest, WriteThatCannotStartClosesTheLink) {
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    sim_->SetWriteFailure(true);
    handle_->SetRange(1);
    int32_t reading = 0;
    EXPECT_EQ(handle_->CheckKXRMic(&reading), 0);
    // Writes work again, but this handle's link stays closed until the next start.
    sim_->SetWriteFailure(false);
    EXPECT_EQ(handle_->CheckKXRMic(&reading), 0);
    // No 0x87 in the log shows that the second call failed without reaching the device, even
    // though writes worked again.
    EXPECT_TRUE(Sent(0x87).empty());
    // Reopening takes a full dispose and start on the same handle.
    DisposeComm(handle_, driver_);
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    EXPECT_EQ(handle_->CheckKXRMic(&reading), 1);
}

TEST_F(WorkerTest, BootloaderModeStartIgnoresQueuedExports) {
    sim_->SetBootloaderMode(true);
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    uint8_t status[7];
    handle_->GetInfo(nullptr, nullptr, status);
    EXPECT_EQ(std::vector<uint8_t>(status, status + 7), std::vector<uint8_t>(7, 0xAA));
    EXPECT_EQ(sim_->Commands(), (std::vector<uint8_t>{0xCC, 0x24}));
    // In this mode the setters report success although nothing is sent, and the selected mic stays
    // 0. CheckKXRMic also returns 1 but leaves reading at 42.
    EXPECT_EQ(handle_->SetRange(3), 1);
    EXPECT_EQ(handle_->EnableMic(1), 1);
    EXPECT_EQ(handle_->SelectMic(2), 1);
    EXPECT_EQ(handle_->GetSelectedMic(), 0);
    int32_t reading = 42;
    EXPECT_EQ(handle_->CheckKXRMic(&reading), 1);
    EXPECT_EQ(reading, 42);
    // Many idle cycles later: no request and no status poll reached the device. Each cycle
    // yields the processor, so on a loaded machine the cycles take seconds of real time.
    int64_t until = clock_.now() + 100 * 25;
    // 100 cycles are far more than the 21 idle ones that would trigger a poll in normal mode.
    ASSERT_TRUE(WaitUntil([&] { return clock_.now() > until; }, 30000));
    EXPECT_EQ(sim_->Commands(), (std::vector<uint8_t>{0xCC, 0x24}));
}

TEST_F(WorkerTest, WaitGivesUpWhileTheWorkerIsBusy) {
    // The read's time-out is far beyond the request's wait, so a loaded machine cannot blur them.
    Env().timings.requestWaitMs = 50;
    Env().timings.readTimeoutMs = 60000;
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    sim_->SetFault(0x26, sim::TarvisSimulator::Fault::NoReply);
    uint8_t got[29];
    auto t0 = std::chrono::steady_clock::now();
    // The worker is held in the 60 s read, so only the 50 ms request wait can end this call; the
    // 30 s bound below separates the two.
    EXPECT_EQ(handle_->GetData(got), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30000));
}

TEST_F(WorkerTest, DisposeEndsAWorkerInsideARead) {
    Env().timings.readTimeoutMs = 60000;
    ASSERT_EQ(InitComm(handle_, driver_), 0);
    sim_->SetFault(0x87, sim::TarvisSimulator::Fault::NoReply);
    int32_t reading = 0;
    std::thread waiter([&] { EXPECT_EQ(handle_->CheckKXRMic(&reading), 0); });
    // Disposal must start only once the worker has sent the request, or the test would not cover a
    // pending read.
    ASSERT_TRUE(WaitSent(0x87));
    auto t0 = std::chrono::steady_clock::now();
    DisposeComm(handle_, driver_);
    // Joined before reading leaves scope, since the waiter holds a reference to it. Finishing
    // within 30 s proves that disposal cut the 60 s read short.
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30000));
    EXPECT_FALSE(handle_->core().WorkerRunning());
}
