// Screens: monitors, work areas and the metrics derived from them.

#include "platform/window/state.h"

#include <algorithm>
#include <climits>

namespace plat {
using namespace detail;

namespace {

// Right and bottom edges are exclusive, so the last column inside is right - 1: with left 0 and
// right 1920, x = 1920 gives dx = 1 and x = 1919 gives 0.
int64_t DistanceSquared(const Rect& r, Point p) {
    int64_t dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - (r.right - 1) : 0;
    int64_t dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - (r.bottom - 1) : 0;
    return dx * dx + dy * dy;
}

// Both sides must be positive before multiplying, since two negative gaps would give a positive
// area. Rectangles that only touch count as 0.
int64_t OverlapArea(const Rect& a, const Rect& b) {
    int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

// Any flag other than the null and primary ones means nearest. The strict comparison keeps the
// earlier monitor on a tie, so the primary wins over an equally near one.
Hmonitor Fallback(const std::vector<MonitorInfo>& mons, uint32_t flags, Point nearTo) {
    if (mons.empty() || flags == monitorFlag::DefaultToNull)
        return 0;
    if (flags == monitorFlag::DefaultToPrimary)
        return 1;
    Hmonitor best = 1;
    int64_t bestD = INT64_MAX;
    for (size_t i = 0; i < mons.size(); ++i) {
        int64_t d = DistanceSquared(mons[i].monitor, nearTo);
        if (d < bestD) {
            bestD = d;
            best = static_cast<Hmonitor>(i + 1);
        }
    }
    return best;
}

} // namespace

// A monitor's handle is its position in this list plus one, so moving the primary to the front
// makes it handle 1. The stable partition keeps the backend's order for the rest; without it their
// handles could change between calls.
std::vector<MonitorInfo> GetMonitors() {
    std::vector<MonitorInfo> mons = CurrentBackend().Monitors();
    std::stable_partition(mons.begin(), mons.end(), [](const MonitorInfo& m) { return m.primary; });
    return mons;
}

Hmonitor MonitorFromPoint(Point p, uint32_t flags) {
    auto mons = GetMonitors();
    for (size_t i = 0; i < mons.size(); ++i)
        if (mons[i].monitor.Contains(p))
            return static_cast<Hmonitor>(i + 1);
    return Fallback(mons, flags, p);
}

// The largest overlap wins: x from 1800 to 2200 across monitors 0..1920 and 1920..3840 of equal
// height covers 120 and 280 columns, so the second is taken. An empty rectangle overlaps nothing
// and is placed by its centre.
Hmonitor MonitorFromRect(const Rect& r, uint32_t flags) {
    auto mons = GetMonitors();
    Hmonitor best = 0;
    int64_t bestArea = 0;
    for (size_t i = 0; i < mons.size(); ++i) {
        int64_t a = OverlapArea(mons[i].monitor, r);
        if (a > bestArea) {
            bestArea = a;
            best = static_cast<Hmonitor>(i + 1);
        }
    }
    if (best)
        return best;
    return Fallback(mons, flags, Point{r.left + r.Width() / 2, r.top + r.Height() / 2});
}

Hmonitor MonitorFromWindow(Hwnd hwnd, uint32_t flags) {
    Rect r;
    if (!GetWindowRect(hwnd, &r) || IsMessageOnly(hwnd))
        return flags == monitorFlag::DefaultToNull ? 0 : MonitorFromPoint(Point{0, 0}, monitorFlag::DefaultToPrimary);
    return MonitorFromRect(r, flags);
}

// On failure *out is left untouched.
bool GetMonitorInfo(Hmonitor monitor, MonitorInfo* out) {
    auto mons = GetMonitors();
    if (monitor == 0 || monitor > mons.size() || out == nullptr)
        return false;
    *out = mons[monitor - 1];
    return true;
}

int GetSystemMetrics(int index) {
    auto mons = GetMonitors();
    if (mons.empty())
        return 0;
    // Starting from a real monitor, not a zero rectangle, keeps the origin out of the bounds
    // unless a monitor covers it. Monitors at 0..1920 and -1280..0 give a left of -1280 and a
    // width of 3200.
    Rect v = mons[0].monitor;
    for (const MonitorInfo& m : mons) {
        v.left = std::min(v.left, m.monitor.left);
        v.top = std::min(v.top, m.monitor.top);
        v.right = std::max(v.right, m.monitor.right);
        v.bottom = std::max(v.bottom, m.monitor.bottom);
    }
    switch (index) {
    case sm::CxScreen:
        return mons[0].monitor.Width();
    case sm::CyScreen:
        return mons[0].monitor.Height();
    case sm::CxDoubleClk:
    case sm::CyDoubleClk:
        return 4;
    case sm::XVirtualScreen:
        return v.left;
    case sm::YVirtualScreen:
        return v.top;
    case sm::CxVirtualScreen:
        return v.Width();
    case sm::CyVirtualScreen:
        return v.Height();
    case sm::CMonitors:
        return static_cast<int>(mons.size());
    default:
        return 0;
    }
}

} // namespace plat
