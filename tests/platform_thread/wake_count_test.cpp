#include "platform/thread/wake_count.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

using plat::WakeCount;
using Clock = std::chrono::steady_clock;

namespace {

// A raise that comes between the waiter's look at the count and its sleep must still end the
// wait, and only a raise ends it: each raise here waits for the waiter to pass it before the
// next, so one lost wake-up leaves the waiter asleep. With timed waits, the waiter's timer runs
// out just before, at or after the raise.
void EveryRaiseEndsTheWait(bool timed) {
    struct Shared {
        WakeCount count;
        std::atomic<int> passed{0};
        std::atomic<bool> stop{false};
    };
    auto shared = std::make_shared<Shared>();
    shared->count.Raise();
    shared->count.WaitPast(0); // past already: returns at once
    constexpr int kRounds = 3000;
    std::thread waiter([shared, timed, first = shared->count.Value()] {
        // Each round raises once: the next count waited past is one more.
        for (uint32_t seen = first; !shared->stop; ++seen) {
            if (timed)
                shared->count.WaitPast(seen, Clock::now() + std::chrono::microseconds(seen % 4 * 20));
            else
                shared->count.WaitPast(seen);
            ++shared->passed;
        }
    });
    int lost = 0;
    for (int round = 0; round < kRounds && lost == 0; ++round) {
        int before = shared->passed;
        if (timed)
            std::this_thread::sleep_for(std::chrono::microseconds(round % 5 * 10));
        shared->count.Raise();
        auto end = Clock::now() + std::chrono::seconds(5);
        while (shared->passed == before && Clock::now() < end)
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

} // namespace

TEST(WakeCount, EveryRaiseEndsAWaitPastTheCountBeforeIt) {
    EveryRaiseEndsTheWait(false);
}

TEST(WakeCount, EveryRaiseEndsATimedWaitWhetherItsTimeRanOutOrNot) {
    EveryRaiseEndsTheWait(true);
}

// A timed wait sleeps until its time whatever is raised meanwhile, then waits for a raise as an
// untimed one does; a count already past ends it at once.
TEST(WakeCount, ATimedWaitEndsAtItsTimeOrAtTheRaiseAfterIt) {
    struct Case {
        const char* what;
        int raiseMs; // after the wait began; -1: before it
        int dueMs;
        int atLeastMs, below;
    };
    // The raise before its time comes well after the wait began: a loaded machine may hold the
    // waiter up for some milliseconds on its way into the wait, and a raise that comes first
    // ends the wait at once, as it should.
    const Case cases[] = {
        {"raised before its time", 100, 600, 600, 5000},
        {"raised after its time", 150, 5, 150, 5000},
        {"past already", -1, 3000, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WakeCount count;
        uint32_t seen = count.Value();
        if (c.raiseMs < 0)
            count.Raise();
        // The raiser is made before the clock starts, so the waiter goes from the start
        // straight into the wait.
        std::atomic<bool> go{false};
        Clock::time_point start;
        std::thread raiser([&] {
            while (!go.load())
                std::this_thread::yield();
            if (c.raiseMs < 0)
                return;
            std::this_thread::sleep_until(start + std::chrono::milliseconds(c.raiseMs));
            count.Raise();
        });
        start = Clock::now();
        go.store(true);
        count.WaitPast(seen, start + std::chrono::milliseconds(c.dueMs));
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        raiser.join();
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LT(took, c.below);
    }
}

namespace {
std::atomic<int> g_futexCalls{0};
void CountFutexCall(int, siginfo_t*, void*) {
    ++g_futexCalls;
}
} // namespace

// Waking a thread is the dearest step of the raising (audio) thread's period: a raise that no
// waiter sleeps on must not call the kernel. A child process traps its own futex calls and counts
// them (one made on purpose shows the trap works).
TEST(WakeCount, ARaiseThatNoWaiterSleepsOnMakesNoSystemCall) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sigaction action {};
        action.sa_sigaction = &CountFutexCall;
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGSYS, &action, nullptr);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_futex, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            _exit(200);
        WakeCount count;
        for (int k = 0; k < 100; ++k)
            count.Raise();
        uint32_t word = 0;
        syscall(SYS_futex, &word, 1 /* FUTEX_WAKE */, 1, nullptr, nullptr, 0);
        _exit(count.Value() == 100 ? std::min(g_futexCalls.load(), 150) : 201);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 200)
        GTEST_SKIP() << "no system call filter here";
    ASSERT_NE(WEXITSTATUS(status), 201) << "the count was not raised";
    EXPECT_EQ(WEXITSTATUS(status), 1) << "futex calls (one of them the test's own)";
}
