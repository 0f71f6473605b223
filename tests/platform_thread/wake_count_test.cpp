#include "platform/thread/wake_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using plat::WakeCount;

// A raise that comes between the waiter's look at the count and its sleep must still end the
// wait, and only a raise ends it: each raise here waits for the waiter to pass it before the
// next, so one lost wake-up leaves the waiter asleep.
TEST(WakeCount, EveryRaiseEndsAWaitPastTheCountBeforeIt) {
    struct Shared {
        WakeCount count;
        std::atomic<int> passed{0};
        std::atomic<bool> stop{false};
    };
    auto shared = std::make_shared<Shared>();
    shared->count.Raise();
    shared->count.WaitPast(0); // past already: returns at once
    constexpr int kRounds = 3000;
    std::thread waiter([shared, first = shared->count.Value()] {
        // Each round raises once: the next count waited past is one more.
        for (uint32_t seen = first; !shared->stop; ++seen) {
            shared->count.WaitPast(seen);
            ++shared->passed;
        }
    });
    int lost = 0;
    for (int round = 0; round < kRounds && lost == 0; ++round) {
        int before = shared->passed;
        shared->count.Raise();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (shared->passed == before && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        lost += shared->passed == before;
    }
    // Nor does the waiter pass a count that was not raised.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int passes = shared->passed;
    shared->stop = true;
    shared->count.Raise();
    // A waiter whose wake-up was lost may never wake: it is left to the process's end.
    if (lost == 0)
        waiter.join();
    else
        waiter.detach();
    EXPECT_EQ(lost, 0) << "a raise left the waiter asleep after " << passes << " passes";
    EXPECT_EQ(passes, kRounds);
}
