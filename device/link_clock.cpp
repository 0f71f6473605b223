/*
 * Runs link time-outs on real time, through one shared clock that a session uses unless it is
 * given another.
 */
#include "device/link_clock.h"

#include "base/timeutil.h"

#include <thread>

namespace device {

namespace {

class SystemClock : public LinkClock {
public:
    int64_t NowUs() override { return static_cast<int64_t>(GetTimeMicroseconds()); }
    std::chrono::microseconds WaitSlice(int64_t remainingUs) override {
        // A deadline already passed gives 0, so no caller gets a negative wait.
        return std::chrono::microseconds(remainingUs > 0 ? remainingUs : 0);
    }
    void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

} // namespace

LinkClock& SystemLinkClock() {
    static SystemClock clock;
    return clock;
}

} // namespace device
