#pragma once
// A count one thread raises and another waits on, with no lock and no spinning: the audio thread
// hands a worker its periods through it. A lock shared with ordinary threads could be held by one
// preempted on a loaded machine, and a wait that yields the processor before it sleeps (as the
// standard library's atomic wait does) puts an ordinary thread behind every busy one.
//
// A raise makes a system call only when the waiter sleeps in the kernel: waking a thread on
// another processor is the dearest step of a period for the raising thread (tens of
// microseconds in a virtual machine, milliseconds when the host holds the call up), so a waiter
// that knows when the next raise is due can sleep until then on its own timer and find the count
// raised without being woken.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace plat {

class WakeCount {
public:
    uint32_t Value() const { return count_.load() >> 1; }
    // Adds one and wakes the waiter if it sleeps in the kernel.
    void Raise();
    // Returns once the count is no longer seen (at once when it is not).
    void WaitPast(uint32_t seen);
    // As WaitPast, but first sleeps until due without asking to be woken: a raise before then
    // is found at due.
    void WaitPast(uint32_t seen, std::chrono::steady_clock::time_point due);

private:
    // The count in the upper 31 bits; bit 0: the waiter sleeps in the kernel (or is about to).
    std::atomic<uint32_t> count_{0};
};

} // namespace plat
