#pragma once
// The window class of a drawn control, registered once per process.

#include "platform/window/window.h"

namespace plat {

// True when the class exists afterwards: registered now, before, or by another thread meanwhile.
inline bool EnsureWindowClass(const WindowClass& cls) {
    WindowClass existing;
    if (GetClassInfo(cls.name, &existing))
        return true;
    return RegisterClass(cls) || GetClassInfo(cls.name, &existing);
}

} // namespace plat
