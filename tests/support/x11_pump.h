#pragma once
// Waiting on a real X server: serve the calling thread's windows until a condition holds, and
// ask the server whether a window is mapped and viewable.

// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>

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

} // namespace testgui
