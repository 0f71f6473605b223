#include "platform/thread/wake_count.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is a plain 32-bit word");

void WakeCount::Raise() {
    count_.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&count_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void WakeCount::WaitPast(uint32_t seen) {
    // The kernel sleeps only while the word still holds seen; a signal or a spurious wake-up
    // returns early, and the count is looked at again.
    while (count_.load() == seen)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&count_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr,
                0);
}

} // namespace plat
