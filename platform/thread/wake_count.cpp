#include "platform/thread/wake_count.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace plat {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is a plain 32-bit word");

namespace {
constexpr uint32_t kSleeps = 1;
constexpr uint32_t kOne = 2;
} // namespace

void WakeCount::Raise() {
    uint32_t word = count_.load();
    while (!count_.compare_exchange_weak(word, (word + kOne) & ~kSleeps)) {
    }
    if (word & kSleeps)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&count_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void WakeCount::WaitPast(uint32_t seen) {
    // The waiter marks itself asleep before sleeping, so that a raise after the mark calls the
    // kernel; the kernel sleeps only while the word still holds the marked value. A signal or a
    // spurious wake-up returns early, and the count is looked at again.
    for (;;) {
        uint32_t word = count_.load();
        if (word >> 1 != (seen & (UINT32_MAX >> 1)))
            return;
        if (!(word & kSleeps) && !count_.compare_exchange_strong(word, word | kSleeps))
            continue;
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&count_), FUTEX_WAIT_PRIVATE, word | kSleeps, nullptr,
                nullptr, 0);
    }
}

void WakeCount::WaitPast(uint32_t seen, std::chrono::steady_clock::time_point due) {
    if (Value() != (seen & (UINT32_MAX >> 1)))
        return;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    if (ns > 0) {
        // steady_clock is CLOCK_MONOTONIC.
        timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    WaitPast(seen);
}

} // namespace plat
