#include "platform/thread/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace plat;
using Clock = std::chrono::steady_clock;

TEST(Event, ManualResetStaysSetAutoResetWakesOnce) {
    Event manual(true);
    Event autoReset(false);
    manual.Set();
    autoReset.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(autoReset.Wait(0));
    EXPECT_FALSE(autoReset.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));
}

TEST(Event, WaitTimesOutAfterAboutTheTimeGiven) {
    Event e(true);
    auto t0 = Clock::now();
    EXPECT_FALSE(e.Wait(30));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_GE(ms, 29);
    EXPECT_LT(ms, 2000);
}

TEST(Event, SetFromAnotherThreadEndsTheWait) {
    Event e(false);
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        e.Set();
    });
    EXPECT_TRUE(e.Wait(kInfinite));
    t.join();
    EXPECT_FALSE(e.IsSet()) << "an auto-reset event clears itself for the waiter it released";
}

TEST(Event, WaitOnSeveralReturnsTheFirstSetIndex) {
    Event a(false), b(false), c(true);
    c.Set();
    EXPECT_EQ(WaitForEvents({&a, &b, &c}, false, 0), 2);
    b.Set();
    EXPECT_EQ(WaitForEvents({&a, &b, &c}, false, 0), 1) << "lowest set index wins";
    EXPECT_FALSE(b.IsSet());
    EXPECT_TRUE(c.IsSet()) << "manual-reset event untouched by the wait";
}

TEST(Event, WaitAllNeedsEveryEventAndClearsOnlyAutoReset) {
    Event a(false), m(true);
    a.Set();
    EXPECT_EQ(WaitForEvents({&a, &m}, true, 20), kWaitTimeout);
    EXPECT_TRUE(a.IsSet()) << "a wait-all that timed out consumes nothing";
    m.Set();
    EXPECT_EQ(WaitForEvents({&a, &m}, true, 0), 0);
    EXPECT_FALSE(a.IsSet());
    EXPECT_TRUE(m.IsSet());
}

// Blocked waits on several events and several waiters on one event, each ended by a set from
// another thread; waits that ended leave nothing behind that a later set could wake.
TEST(Event, BlockedWaitsEndForEachEventTheyWaitFor) {
    Event a(false), b(false), shared(false);
    int all = kWaitFailed;
    std::thread waitAll([&] { all = WaitForEvents({&a, &b, &a}, true, 10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    a.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    b.Set();
    waitAll.join();
    EXPECT_EQ(all, 0);
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(b.IsSet());

    std::mutex lock;
    std::multiset<int> results;
    std::vector<std::thread> waiters;
    for (int k = 0; k < 3; ++k)
        waiters.emplace_back([&] {
            int r = WaitForEvents({&a, &shared}, false, 10000);
            std::lock_guard<std::mutex> hold(lock);
            results.insert(r);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // An auto-reset event releases one waiter a set.
    for (int k = 0; k < 3; ++k) {
        shared.Set();
        for (int tries = 0; tries < 2000 && shared.IsSet(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(results, (std::multiset<int>{1, 1, 1}));

    EXPECT_EQ(WaitForEvents({&a, &b}, false, 5), kWaitTimeout);
    b.Set();
    EXPECT_EQ(WaitForEvents({&a, &b}, false, 0), 1);
}

// Sets wake their waiters after letting go of the events' lock. Two threads hand a turn back and
// forth: a wake-up lost in between would leave both waiting until the bound. Meanwhile waiters
// come and go on an event set all the time: one that timed out or whose thread ended must never
// be woken through freed memory (the sanitizer build sees it).
TEST(Event, SetsWakeOutsideTheLockWithoutLosingOrOutlivingWaiters) {
    Event ping(false), pong(false), busy(false), never(true);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        while (!stop.load())
            busy.Set();
    });
    std::vector<std::thread> passing;
    std::atomic<int> comeAndGo{0};
    for (int k = 0; k < 4; ++k)
        passing.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                std::thread once([&] {
                    busy.Wait(1);
                    WaitForEvents({&never, &busy}, false, 1);
                });
                once.join();
                ++comeAndGo;
            }
        });
    constexpr int kTurns = 20000;
    int answered = 0;
    std::thread other([&] {
        for (int k = 0; k < kTurns; ++k) {
            if (!ping.Wait(5000))
                return;
            ++answered;
            pong.Set();
        }
    });
    int turns = 0;
    for (; turns < kTurns; ++turns) {
        ping.Set();
        if (!pong.Wait(5000))
            break;
    }
    other.join();
    for (std::thread& t : passing)
        t.join();
    stop.store(true);
    setter.join();
    EXPECT_EQ(turns, kTurns);
    EXPECT_EQ(answered, kTurns);
    EXPECT_EQ(comeAndGo.load(), 200);
}

TEST(Event, BadArgumentsFail) {
    Event a(true);
    EXPECT_EQ(WaitForEvents({}, false, 0), kWaitFailed);
    EXPECT_EQ(WaitForEvents({&a, nullptr}, false, 0), kWaitFailed);
}

TEST(ThreadId, DistinctPerThreadAndStable) {
    uint32_t mine = CurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(mine, CurrentThreadId());
    std::set<uint32_t> ids{mine};
    std::vector<std::thread> ts;
    std::mutex m;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&] {
            std::lock_guard<std::mutex> lock(m);
            ids.insert(CurrentThreadId());
        });
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(ids.size(), 5u);
}
