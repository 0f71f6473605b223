#pragma once
// WindowSnapshot: writes a rectangle of a window's picture to a 32-bit .bmp file. It stands
// on its own; a caller that wants a picture of the chart gives it the chart window, the
// chart's back picture and the rectangle to save.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/surface.h"
#include "platform/window/types.h"

namespace analyzer {

class WindowSnapshot {
public:
    // picture: the window's pixels in client coordinates; null reads them from the screen
    // (X11 only).
    WindowSnapshot(plat::Hwnd window, const plat::Surface* picture, int32_t left, int32_t top, int32_t right,
                   int32_t bottom);

    // Writes the file through a temporary file and a rename, so a failure never leaves a
    // partial file. Failures are shown to the user in an error box. Returns nonzero when the
    // picture was released (a snapshot saves once).
    int32_t SaveBitmap(const char* fileName);
    // The file bytes of a picture: file header, 40-byte info header, bottom-up BGR rows
    // with a zero fourth byte.
    static std::vector<uint8_t> EncodeBitmap(const plat::Surface& pixels);
    // "<step> failed with error <code>: <text>" in a box captioned "Error".
    static void ShowError(const char* step, int code);

    plat::Hwnd window = 0;
    const plat::Surface* picture = nullptr;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

} // namespace analyzer
