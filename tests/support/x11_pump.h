#pragma once
// Waiting on a real X server: serve the calling thread's windows until a condition holds, ask
// the server whether a window is mapped and viewable, and find another program's top-level
// window by its class.

// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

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

} // namespace testgui
