#pragma once
// Waiting on a real X server: serve the calling thread's windows until a condition holds, ask
// the server whether a window is mapped and viewable, find another program's top-level window
// by its class, and compare what windows show.

// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/draw/window_target.h"
#include "platform/window/window.h"

namespace testgui {

// Serves messages until done() holds or ms have passed; false on time-out.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    plat::Msg m;
    while (std::chrono::steady_clock::now() < end) {
        while (plat::PeekMessage(&m))
            plat::DispatchMessage(&m);
        if (done())
            return true;
        plat::Sleep(5);
    }
    return false;
}

inline bool Viewable(plat::Hwnd h) {
    plat::NativeWindow nw = plat::GetNativeWindow(h);
    XWindowAttributes a{};
    return nw.display && XGetWindowAttributes(static_cast<Display*>(nw.display), nw.window, &a) &&
           a.map_state == IsViewable;
}

// A top-level window as the server has it.
struct TopWindow {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

// The (last) top-level window of that class; id 0 when there is none. Under a window manager
// a program's window sits in the manager's frame, so the search goes through the frames; the
// position is the window's own on the screen. viewableOnly: the last one that is shown (a
// class can have many hidden windows, as the program's panel frames do).
inline TopWindow FindTopWindow(Display* display, const char* className, bool viewableOnly = false) {
    TopWindow found;
    const Window root = DefaultRootWindow(display);
    std::function<void(Window, int)> search = [&](Window parent, int depth) {
        Window r = 0, p = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &r, &p, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i) {
            XClassHint hint{};
            if (!XGetClassHint(display, children[i], &hint)) {
                if (depth < 3)
                    search(children[i], depth + 1);
                continue;
            }
            const bool match = hint.res_class && std::string(hint.res_class) == className;
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (!match)
                continue;
            XWindowAttributes a{};
            if (!XGetWindowAttributes(display, children[i], &a))
                continue;
            int x = a.x, y = a.y;
            Window child = 0;
            XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
            if (!viewableOnly || a.map_state == IsViewable)
                found = {children[i], x, y, a.width, a.height, a.map_state == IsViewable};
        }
        if (children)
            XFree(children);
    };
    search(root, 0);
    return found;
}

// Polls done() every 20 ms (serving nothing) until it holds or the limit has passed.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// How many pixels two pictures differ in, over what both cover; step > 1 looks at every
// step-th pixel of each step-th row.
inline int DifferentPixels(const plat::Surface& a, const plat::Surface& b, int step = 1) {
    int n = 0;
    for (int y = 0; y < a.Height() && y < b.Height(); y += step)
        for (int x = 0; x < a.Width() && x < b.Width(); x += step)
            n += a.PixelAt(x, y) != b.PixelAt(x, y) ? 1 : 0;
    return n;
}

// A rectangle of a window's pixels, once two captures 100 ms apart agree (painting has
// settled), or the last one after `tries`; step as for DifferentPixels.
inline plat::Surface CaptureSettled(Display* display, Window window, const plat::Rect& r, int tries = 50,
                                    int step = 3) {
    plat::Surface last = plat::CaptureWindow(display, window, r);
    for (int i = 0; i < tries; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        plat::Surface now = plat::CaptureWindow(display, window, r);
        if (now.Width() == last.Width() && now.Height() == last.Height() &&
            DifferentPixels(now, last, step) == 0)
            return now;
        last = std::move(now);
    }
    return last;
}

} // namespace testgui
