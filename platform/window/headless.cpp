// The headless display: a virtual clock that moves only when told, injected screens and
// injected input that goes through the same routing as real events.

#include "platform/window/headless.h"

#include "platform/window/state.h"

#include <atomic>
#include <chrono>

namespace plat {
namespace detail {

// Stands in for a real display. The backend keeps a clock, a screen list and the last cursor
// shown, and draws nothing. The plat::headless functions drive its single instance: clock calls
// change the time and then wake the queues so that waiting threads look at their timers again,
// while pointer and key calls go into the shared input routing, which only posts. Injected input
// therefore reaches a window procedure once its thread pumps, whereas size drags send their
// messages directly.
class HeadlessBackend : public Backend {
public:
    DisplayKind Kind() const override { return DisplayKind::Headless; }
    uint64_t NowMs() override {
        if (real_)
            return realBase_ + static_cast<uint64_t>(SteadyMs() - realStartMs_);
        return now_.load();
    }
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t dueMs) override {
        // UINT64_MAX means nothing is due, so that wait is untimed in real mode too. A due time
        // already past gives a zero wait instead of an unsigned wrap.
        if (real_ && dueMs != UINT64_MAX) {
            uint64_t now = NowMs();
            cv.wait_for(lock, std::chrono::milliseconds(dueMs > now ? dueMs - now : 0));
            return;
        }
        // On the virtual clock only a post, a send or a clock step (which wakes every queue)
        // can change anything.
        cv.wait(lock);
    }
    void SetReal(bool real) {
        if (real == real_)
            return;
        // The clock goes on from where it is, whichever way it runs.
        uint64_t now = NowMs();
        realBase_ = now;
        realStartMs_ = SteadyMs();
        now_ = now;
        // Set last: a thread that sees the new mode then finds that mode's time values already
        // stored.
        real_ = real;
    }
    std::vector<MonitorInfo> Monitors() override {
        std::lock_guard<std::mutex> lock(monitorLock_);
        return monitors_;
    }
    void CursorNative(Hcursor c) override { shown_ = c; }

    void Advance(uint64_t ms) {
        if (!real_)
            now_ += ms;
    }
    void SetTime(uint64_t ms) {
        if (!real_)
            now_ = ms;
    }
    void SetMonitors(const std::vector<MonitorInfo>& m) {
        std::lock_guard<std::mutex> lock(monitorLock_);
        monitors_ = m;
    }
    Hcursor Shown() const { return shown_; }

private:
    // Starts well above zero so that "now - period" never wraps in callers' arithmetic.
    std::atomic<uint64_t> now_{1000000};
    std::atomic<Hcursor> shown_{0};
    std::atomic<bool> real_{false};
    static int64_t SteadyMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::atomic<uint64_t> realBase_{0};
    std::atomic<int64_t> realStartMs_{0};
    std::mutex monitorLock_;
    std::vector<MonitorInfo> monitors_{MonitorInfo{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, true}};
};

HeadlessBackend& Headless() {
    // Never deleted, so threads still waiting at exit don't lose the clock under them.
    static HeadlessBackend* backend = new HeadlessBackend;
    return *backend;
}

// The class is complete only in this file, so the conversion to its base has to happen here.
Backend* AsBackend(HeadlessBackend& h) {
    return &h;
}

} // namespace detail

namespace headless {
using namespace detail;

void UseRealClock(bool real) {
    Headless().SetReal(real);
    // A thread in an untimed virtual wait must wake to start a timed one.
    WakeAllQueues();
}

void AdvanceClock(uint32_t ms) {
    Headless().Advance(ms);
    WakeAllQueues();
}

void Pump() {
    Msg m;
    while (PeekMessage(&m, 0, 0, 0, pm::Remove)) {
        if (m.message == wm::Quit) {
            // Leave the quit for the loop that owns it.
            PostQuitMessage(static_cast<int>(m.wParam));
            // Going on would fetch the quit just posted again, without end.
            return;
        }
        DispatchMessage(&m);
    }
}

void RunFor(uint32_t ms) {
    auto me = MyQueue();
    uint64_t end = Headless().NowMs() + ms;
    for (;;) {
        Pump();
        uint64_t next = UINT64_MAX;
        {
            std::lock_guard<std::mutex> lock(State().lock);
            for (const Timer& t : me->timers)
                next = std::min(next, t.dueMs);
        }
        // A timer due exactly at the end still fires. With ms 100 and a 40 ms timer set at the
        // start, the stops are 40 and 80; 120 is past the end, and the clock finishes at 100.
        if (next > end)
            break;
        // An overdue timer must not turn the clock back.
        if (next > Headless().NowMs())
            Headless().SetTime(next);
        WakeAllQueues();
    }
    Headless().SetTime(end);
    WakeAllQueues();
    Pump();
}

uint64_t NowMs() {
    return Headless().NowMs();
}

void SetMonitors(const std::vector<MonitorInfo>& monitors) {
    Headless().SetMonitors(monitors);
}

void MoveMouse(int32_t x, int32_t y) {
    InputMouseMove(Point{x, y});
}
void PressButton(int button, int32_t x, int32_t y) {
    InputButton(button, true, Point{x, y});
}
void ReleaseButton(int button, int32_t x, int32_t y) {
    InputButton(button, false, Point{x, y});
}
// Two calls at one point less than 500 ms apart make a double click if the window class has
// DblClks; advance the clock further to keep them single.
void Click(int button, int32_t x, int32_t y) {
    PressButton(button, x, y);
    ReleaseButton(button, x, y);
}
void Wheel(int delta, int32_t x, int32_t y) {
    InputWheel(delta, Point{x, y});
}
void Key(uint32_t vk, bool down, char32_t ch, uint32_t buttons) {
    InputKey(vk, down, ch, buttons);
}
void TypeKey(uint32_t vk, char32_t ch, uint32_t buttons) {
    InputKey(vk, true, ch, buttons);
    // No character here, as only a key-down posts wm::Char.
    InputKey(vk, false, 0, buttons);
}

void BeginSizeDrag(Hwnd hwnd) {
    SizeDragBegin(hwnd);
}
void SizeDragTo(Hwnd hwnd, WParam edge, const Rect& screenRect) {
    SizeDragStep(hwnd, edge, screenRect);
}
void EndSizeDrag(Hwnd hwnd) {
    SizeDragEnd(hwnd);
}

Hcursor ShownCursor() {
    return Headless().Shown();
}

} // namespace headless
} // namespace plat
