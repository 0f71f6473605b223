// Choice of the display backend.

#include "platform/window/headless.h"
#include "platform/window/state.h"

#include <atomic>
#include <cstdlib>

namespace plat {
namespace detail {

class HeadlessBackend;
HeadlessBackend& Headless();
Backend* AsBackend(HeadlessBackend& h);
Backend* OpenX11Backend(); // null when no X server answers

namespace {
std::atomic<Backend*> g_backend{nullptr};
}

Backend& CurrentBackend() {
    Backend* b = g_backend.load();
    return b ? *b : *AsBackend(Headless());
}

// The new backend is published before the old one is deleted, so calls made meanwhile already
// reach the new one. A reference taken earlier from CurrentBackend must not be used afterwards.
void InstallBackend(Backend* backend) {
    Backend* old = g_backend.exchange(backend);
    delete old;
}

} // namespace detail

using namespace detail;

bool InitDisplay(DisplayKind kind) {
    // Noted before Auto is resolved: Auto without DISPLAY runs on the real clock, while an
    // explicit Headless passes false.
    bool program = kind == DisplayKind::Auto;
    if (kind == DisplayKind::Auto) {
        const char* d = std::getenv("DISPLAY");
        kind = (d && *d) ? DisplayKind::X11 : DisplayKind::Headless;
    }
    if (kind == DisplayKind::Headless) {
        InstallBackend(nullptr);
        // A program without a screen still needs its timers to run.
        headless::UseRealClock(program);
        return true;
    }
    Backend* x = OpenX11Backend();
    // The backend installed before stays in place.
    if (!x)
        return false;
    InstallBackend(x);
    return true;
}

DisplayKind CurrentDisplay() {
    return CurrentBackend().Kind();
}

void ShutdownDisplay() {
    std::vector<Hwnd> all;
    {
        // The ids are copied so that the lock is free again when the windows are forgotten, which
        // happens while their backend still exists.
        std::lock_guard<std::mutex> lock(State().lock);
        for (auto& [id, w] : State().windows)
            all.push_back(id);
    }
    ForgetWindowsOfDeadThread(all);
    InstallBackend(nullptr);
}

NativeWindow GetNativeWindow(Hwnd hwnd) {
    return CurrentBackend().Native(hwnd);
}

// A child also waits while any ancestor does; handle 0 gives false.
bool AwaitsMap(Hwnd hwnd) {
    for (Hwnd w = hwnd; w; w = GetParent(w))
        if (CurrentBackend().AwaitsMap(w))
            return true;
    return false;
}

} // namespace plat
