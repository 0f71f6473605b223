#include "measure/gui_wait.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/window/window.h"

namespace measure {

namespace {

using Clock = std::chrono::steady_clock;

// Dispatches what is queued; false once a quit message was seen (it is posted again).
bool ServeQueued() {
    plat::Msg msg;
    while (plat::PeekMessage(&msg)) {
        if (msg.message == plat::wm::Quit) {
            plat::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
    return true;
}

} // namespace

void ServeMessagesFor(int ms) {
    ServeMessagesUntil([] { return false; }, ms);
}

bool ServeMessagesUntil(const std::function<bool()>& done, int ms, int pollMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    Clock::time_point nextPoll = Clock::now();
    bool serving = true;
    for (;;) {
        const Clock::time_point now = Clock::now();
        // The condition is asked once more when the time is up.
        const bool last = now >= end;
        if (last || now >= nextPoll) {
            if (done())
                return true;
            nextPoll = now + std::chrono::milliseconds(std::max(pollMs, 1));
        }
        if (last)
            return false;
        if (serving)
            serving = ServeQueued();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace measure
