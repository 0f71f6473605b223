#include "measurement_interface/environment.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarvis {

namespace {

class SteadyClock final : public Clock {
public:
    bool Sleep(int ms, const std::atomic<bool>* abort) override {
        // Short slices keep a stop request from waiting out a long pause.
        constexpr int kSliceMs = 10;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (abort && abort->load())
                return false;
            auto left = end - std::chrono::steady_clock::now();
            if (left <= std::chrono::milliseconds(0))
                return true;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(kSliceMs)));
        }
    }
};

} // namespace

// Never destroyed: handles live until the process ends and may still use them at exit.
Clock& RealClock() {
    static SteadyClock* clock = new SteadyClock;
    return *clock;
}

Environment& Env() {
    static Environment* env = new Environment{&RealClock(), Timings{}};
    return *env;
}

} // namespace tarvis
