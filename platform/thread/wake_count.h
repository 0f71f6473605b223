#pragma once
// A count one thread raises and another waits on, with no lock and no spinning: the audio thread
// hands a worker its periods through it. A lock shared with ordinary threads could be held by one
// preempted on a loaded machine, and a wait that yields the processor before it sleeps (as the
// standard library's atomic wait does) puts an ordinary thread behind every busy one.

#include <atomic>
#include <cstdint>

namespace plat {

class WakeCount {
public:
    uint32_t Value() const { return count_.load(); }
    // Adds one and wakes the waiter.
    void Raise();
    // Returns once the count is no longer seen (at once when it is not).
    void WaitPast(uint32_t seen);

private:
    std::atomic<uint32_t> count_{0};
};

} // namespace plat
