// Events that come from the display rather than from the program: exposure, placement by
// the window manager, close requests, size drags, activation. Anything that must send
// messages runs on the window's owner thread, so a backend thread never blocks on it.

#include "platform/window/state.h"

#include <algorithm>

namespace plat::detail {

void ExposeWindow(Hwnd hwnd, const Rect& clientRect) {
    InvalidateRect(hwnd, &clientRect, false);
}

namespace {

// On the owner thread.
void ApplyManagerPlace(Hwnd hwnd, const Rect& screenRect, bool maximized, bool mayAmend) {
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w || w->parent != 0)
            return;
        if (maximized && !w->maximized)
            w->restoreRect = w->rect;
        w->maximized = maximized;
        if (maximized)
            w->style |= ws::Maximize;
        else
            w->style &= ~ws::Maximize;
        if (w->rect == screenRect)
            return;
    }
    // The window manager has already placed it; tell the program the usual way.
    WindowPos wp{hwnd,
                 0,
                 screenRect.left,
                 screenRect.top,
                 screenRect.Width(),
                 screenRect.Height(),
                 swp::NoZOrder | swp::NoActivate};
    SendMessage(hwnd, wm::WindowPosChanging, 0, reinterpret_cast<LParam>(&wp));
    Rect old;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return;
        old = w->rect;
        w->rect = screenRect;
        if (!w->maximized)
            w->restoreRect = screenRect;
    }
    WindowPos changed = wp;
    changed.x = screenRect.left;
    changed.y = screenRect.top;
    changed.cx = screenRect.Width();
    changed.cy = screenRect.Height();
    if (old.left == screenRect.left && old.top == screenRect.top)
        changed.flags |= swp::NoMove;
    if (old.Width() == screenRect.Width() && old.Height() == screenRect.Height())
        changed.flags |= swp::NoSize;
    SendMessage(hwnd, wm::WindowPosChanged, 0, reinterpret_cast<LParam>(&changed));
    if (!(changed.flags & swp::NoSize))
        InvalidateRect(hwnd, nullptr, true);
    // A handler that amended the rectangle wants it: move the native window there.
    if (mayAmend && (wp.x != screenRect.left || wp.y != screenRect.top || wp.cx != screenRect.Width() ||
                     wp.cy != screenRect.Height()))
        SetWindowPos(hwnd, 0, wp.x, wp.y, wp.cx, wp.cy, swp::NoZOrder | swp::NoActivate);
}

// The program's own moves and sizes of the window so far.
uint64_t PlaceRequests(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->placeRequests : 0;
}

// False once the program has moved or sized the window since the manager's notice was read:
// the program's request went to the display after it and brings a notice of its own. Taken
// late, the old place won over the program's (a window made small at the corner, then placed
// by the program while its thread was busy, stayed at the corner for the core).
bool StillCurrent(const WindowObj& w, uint64_t requestsWhenRead) {
    return w.placeRequests == requestsWhenRead;
}

} // namespace

void WindowPlacedByManager(Hwnd hwnd, const Rect& screenRect, bool maximized, bool mayAmend) {
    const uint64_t requests = PlaceRequests(hwnd);
    RunOnOwner(hwnd, [hwnd, screenRect, maximized, mayAmend, requests] {
        {
            std::lock_guard<std::mutex> lock(State().lock);
            auto w = FindLocked(hwnd);
            if (!w || !StillCurrent(*w, requests))
                return;
        }
        ApplyManagerPlace(hwnd, screenRect, maximized, mayAmend);
    });
}

void WindowResizedByManager(Hwnd hwnd, int32_t width, int32_t height, bool maximized, bool mayAmend) {
    const uint64_t requests = PlaceRequests(hwnd);
    RunOnOwner(hwnd, [hwnd, width, height, maximized, mayAmend, requests] {
        Rect now;
        {
            std::lock_guard<std::mutex> lock(State().lock);
            auto w = FindLocked(hwnd);
            if (!w || w->parent != 0 || !StillCurrent(*w, requests))
                return;
            now = w->rect;
        }
        ApplyManagerPlace(hwnd,
                          Rect{now.left, now.top, now.left + (width > 0 ? width : now.Width()),
                               now.top + (height > 0 ? height : now.Height())},
                          maximized, mayAmend);
    });
}

void CloseRequested(Hwnd hwnd) {
    RunOnOwner(hwnd, [hwnd] {
        // A disabled window waits on a modal one (a question, a dialog) and takes no close
        // command, as on the system the program was written for; else a second close question
        // would queue behind the open one.
        if (IsWindowEnabled(hwnd))
            SendMessage(hwnd, wm::SysCommand, sc::Close, 0);
    });
}

void SizeDragBegin(Hwnd hwnd) {
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w || w->sizeDrag)
            return;
        w->sizeDrag = true;
    }
    SendMessage(hwnd, wm::EnterSizeMove, 0, 0);
}

Rect SizeDragStep(Hwnd hwnd, WParam edge, const Rect& proposed) {
    Rect r = proposed;
    MinMaxInfo mm;
    MonitorInfo mi;
    GetMonitorInfo(MonitorFromWindow(hwnd, monitorFlag::DefaultToNearest), &mi);
    mm.maxSize = Point{mi.work.Width(), mi.work.Height()};
    mm.maxPosition = Point{mi.work.left - mi.monitor.left, mi.work.top - mi.monitor.top};
    mm.maxTrackSize = Point{mi.monitor.Width() * 4, mi.monitor.Height() * 4};
    SendMessage(hwnd, wm::GetMinMaxInfo, 0, reinterpret_cast<LParam>(&mm));
    // Track limits apply before the program sees the rectangle, keeping the dragged edge.
    auto clampSpan = [](int32_t& lo, int32_t& hi, int32_t minSpan, int32_t maxSpan, bool loMoves) {
        int32_t span = std::clamp(hi - lo, std::max(minSpan, 0), std::max(maxSpan, minSpan));
        if (loMoves)
            lo = hi - span;
        else
            hi = lo + span;
    };
    bool leftMoves = edge == wmsz::Left || edge == wmsz::TopLeft || edge == wmsz::BottomLeft;
    bool topMoves = edge == wmsz::Top || edge == wmsz::TopLeft || edge == wmsz::TopRight;
    clampSpan(r.left, r.right, mm.minTrackSize.x, mm.maxTrackSize.x, leftMoves);
    clampSpan(r.top, r.bottom, mm.minTrackSize.y, mm.maxTrackSize.y, topMoves);
    SendMessage(hwnd, wm::Sizing, edge, reinterpret_cast<LParam>(&r));
    // An X window manager holds the window to its size hints; asking for less than they allow
    // (a handler keeping an aspect below the minimum) starts a fight that never ends. Without
    // a manager the handler's rectangle stands as it is.
    int32_t minWidth = 0, minHeight = 0;
    if (CurrentBackend().Kind() == DisplayKind::X11) {
        std::lock_guard<std::mutex> lock(State().lock);
        if (auto w = FindLocked(hwnd)) {
            minWidth = w->minWidth;
            minHeight = w->minHeight;
        }
    }
    clampSpan(r.left, r.right, minWidth, std::max(r.Width(), minWidth), leftMoves);
    clampSpan(r.top, r.bottom, minHeight, std::max(r.Height(), minHeight), topMoves);
    SetWindowPos(hwnd, 0, r.left, r.top, r.Width(), r.Height(), swp::NoZOrder | swp::NoActivate);
    return r;
}

void SizeDragEnd(Hwnd hwnd) {
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w || !w->sizeDrag)
            return;
        w->sizeDrag = false;
    }
    SendMessage(hwnd, wm::ExitSizeMove, 0, 0);
}

namespace {

// While a modal window runs, its owner is disabled; the manager may still give the owner the
// focus (a click on it). The enabled window of the same thread that is highest in the
// z-order (the box) takes the activation then, as it would where the owner could not be
// activated at all. 0: hwnd may stay active.
Hwnd ModalStandIn(Hwnd hwnd) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    WindowObj* w = WindowLocked(hwnd);
    if (!w || EnabledLocked(*w))
        return 0;
    for (Hwnd top : s.topLevels) {
        WindowObj* t = WindowLocked(top);
        if (t && t != w && t->owner == w->owner && !t->messageOnly && VisibleLocked(*t) && EnabledLocked(*t))
            return top;
    }
    return 0;
}

} // namespace

void ActivatedByManager(Hwnd hwnd, bool active) {
    RunOnOwner(hwnd, [hwnd, active] {
        if (active) {
            // The manager has activated the window: the state follows without asking the
            // manager again.
            if (Hwnd standIn = ModalStandIn(hwnd))
                ActivateWindow(standIn, true);
            else
                ActivateWindow(hwnd, false);
        } else if (GetActiveWindow() == hwnd) {
            {
                std::lock_guard<std::mutex> lock(State().lock);
                State().active = 0;
            }
            SendMessage(hwnd, wm::NcActivate, 0, 0);
            SendMessage(hwnd, wm::Activate, 0, 0);
        }
    });
}

} // namespace plat::detail
