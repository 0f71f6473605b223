/*
 * Works out the area a window may be placed in, as a rectangle or just its size. The window's
 * screen rectangle is first tested against the virtual screen, and only if they meet does it
 * choose the monitor.
 */
#include "platform/window/monitor.h"

#include <algorithm>

namespace plat {

Rect* GetMonitorWorkRect(Rect* out, Hwnd window) {
    if (out == nullptr)
        return nullptr;
    Rect virt{GetSystemMetrics(sm::XVirtualScreen), GetSystemMetrics(sm::YVirtualScreen), 0, 0};
    virt.right = virt.left + GetSystemMetrics(sm::CxVirtualScreen);
    virt.bottom = virt.top + GetSystemMetrics(sm::CyVirtualScreen);
    if (window == kVirtualScreen) {
        *out = virt;
        return out;
    }
    Hmonitor monitor = 0;
    Rect r;
    if (window != 0 && GetWindowRect(window, &r)) {
        // MonitorFromRect would find a nearest monitor even for a window far off every screen, so
        // this test is what sends such windows to the primary.
        bool meets = std::max(r.left, virt.left) < std::min(r.right, virt.right) &&
                     std::max(r.top, virt.top) < std::min(r.bottom, virt.bottom);
        if (meets)
            monitor = MonitorFromRect(r, monitorFlag::DefaultToNearest);
    }
    if (monitor == 0)
        monitor = 1; // the primary monitor, which GetMonitors lists first
    MonitorInfo mi;
    *out = GetMonitorInfo(monitor, &mi) ? mi.work : Rect{0, 0, 1, 1};
    return out;
}

WorkSize GetMonitorWorkSize(Hwnd window) {
    Rect r;
    GetMonitorWorkRect(&r, window);
    return WorkSize{r.Width(), r.Height()};
}

} // namespace plat
