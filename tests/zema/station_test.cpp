#include "tests/support/process_wakeups.h"
#include "tests/zema/engine_fixture.h"
#include "zema/zeregistry.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

TEST_F(EngineTest, StartReturnsHostModuleOneOnStationOne) {
    uint64_t expected = (uint64_t{GetHostId()} << 32) | 1;
    EXPECT_EQ(host.module, 1u);
    EXPECT_EQ(host.station, expected);
    ZeModuleId again = ZEMa_GetMyZeModuleHandle();
    EXPECT_EQ(again.module, 1u);
    EXPECT_EQ(again.station, expected);
    EXPECT_EQ(ctx->id.module, 1u);
}

TEST(ZemaStart, StationWithoutRegistryReturnsAtOnce) {
    // A name the shared memory refuses: the station gets no registry, so it can never get its
    // host module; the start gives up instead of waiting for good.
    SetStationRegistryName("no/such/registry");
    ZeModuleId id = ZEMa_Start({8, &RecordingHostCallback});
    EXPECT_EQ(id.module, 0u);
    EXPECT_EQ(id.station, 0u);
    EXPECT_EQ(ZEMa_GetZeModulePtr(), nullptr);
    ZEMa_Stop(0);
    UseOwnRegistry();
}

// The caller's end (its close, a stop signal) while the start waits for its host module: the
// start gives up and leaves the quit in the queue, else the caller's loop never ends.
TEST(ZemaStart, AQuitTakenWhileStartingIsLeftForTheCallersLoop) {
    UseOwnRegistry();
    plat::PostThreadMessage(plat::CurrentThreadId(), plat::wm::Quit, 129, 0);
    ZeModuleId id = ZEMa_Start({8, &RecordingHostCallback});
    EXPECT_EQ(id.module, 0u);
    plat::Msg msg;
    ASSERT_TRUE(plat::PeekMessage(&msg, 0, plat::wm::Quit, plat::wm::Quit, plat::pm::Remove))
        << "the quit was lost";
    EXPECT_EQ(msg.wParam, 129u);
    ZEMa_Stop(0);
}

using testwake::ProcessWakeups;

// A started station with nothing to do sleeps: its loopback link's threads wait for work or the
// stop, not for a period (the receiver woke 10 times a second, the sender once).
// A thread on a period wakes in every second; a busy machine can add a stray wakeup to one second
// (a page brought back in, a late start-up step), so the quietest of a few seconds counts.
TEST_F(EngineTest, AnIdleStationSleeps) {
    long quietest = LONG_MAX;
    for (int second = 0; second < 5 && quietest >= 5; ++second) {
        const long before = ProcessWakeups();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        quietest = std::min(quietest, ProcessWakeups() - before);
    }
    EXPECT_LT(quietest, 5) << "woken in every second while nothing happened";
}
