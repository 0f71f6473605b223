#pragma once
// Work-area helpers for window placement.

#include "platform/window/window.h"

namespace plat {

// Passed as the window: the whole virtual screen (every monitor) instead of a work area.
inline constexpr Hwnd kVirtualScreen = 0xFFFFFFFFu;

struct WorkSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The work area (without panels and task bars) of the monitor nearest to the window. A
// null window, or one whose rectangle lies off the virtual screen, gives the primary
// monitor's work area. Writes *out and returns out.
Rect* GetMonitorWorkRect(Rect* out, Hwnd window);
WorkSize GetMonitorWorkSize(Hwnd window);

} // namespace plat
