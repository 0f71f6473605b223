#pragma once
// The time base of link transactions. Tests swap in a virtual clock so that time-outs of
// seconds pass without waiting; the transports' own polling stays on real time.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace device {

class LinkClock {
public:
    virtual ~LinkClock() = default;
    virtual int64_t NowUs() = 0;
    // How long a thread may block in real time before it looks at the clock again, given
    // the time left to its deadline on this clock.
    virtual std::chrono::microseconds WaitSlice(int64_t remainingUs) = 0;
    // A pause of the caller (pacing, retries).
    virtual void SleepMs(int ms) = 0;
};

// The monotonic clock of the machine.
LinkClock& SystemLinkClock();

// Time moves only when a test advances it; sleeps are counted and return at once.
class VirtualLinkClock : public LinkClock {
public:
    int64_t NowUs() override {
        reads_.fetch_add(1);
        return nowUs_.load();
    }
    std::chrono::microseconds WaitSlice(int64_t) override { return std::chrono::microseconds(500); }
    void SleepMs(int ms) override {
        sleeps_.fetch_add(1);
        sleptMs_.fetch_add(ms);
    }
    void AdvanceMs(int64_t ms) { nowUs_.fetch_add(ms * 1000); }
    // Moves time on by ms if the clock has been read since the last call, so a time-out passes
    // in steps of its waiter's own pace: however late a loaded machine lets the waiter run, it
    // finds its deadline passed by a step or so, never by the many steps a free-running ticker
    // would have made meanwhile.
    void AdvanceAfterReadMs(int64_t ms) {
        const int64_t reads = reads_.load();
        if (reads != readsSeen_.exchange(reads))
            AdvanceMs(ms);
    }
    int Sleeps() const { return sleeps_.load(); }
    int64_t SleptMs() const { return sleptMs_.load(); }

private:
    std::atomic<int64_t> nowUs_{0};
    std::atomic<int> sleeps_{0};
    std::atomic<int64_t> sleptMs_{0};
    std::atomic<int64_t> reads_{0};
    std::atomic<int64_t> readsSeen_{0};
};

} // namespace device
