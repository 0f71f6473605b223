#include "measure/gui_wait.h"

#include <chrono>
#include <thread>

#include "platform/window/window.h"

namespace measure {

void ServeMessagesFor(int ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    bool serving = true;
    while (Clock::now() < end) {
        plat::Msg msg;
        while (serving && plat::PeekMessage(&msg)) {
            if (msg.message == plat::wm::Quit) {
                plat::PostQuitMessage(static_cast<int>(msg.wParam));
                serving = false;
                break;
            }
            plat::TranslateMessage(&msg);
            plat::DispatchMessage(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace measure
