#pragma once
// Presenting surfaces to X11 windows. A frame composes into its back buffer; on a paint
// (an expose, or after it changed an area) it copies the paint rectangle of the buffer into
// its window. For a window of the window layer, GetNativeWindow gives the display and the
// window; on the headless display both are null, the target is invalid and presenting does
// nothing.

#include "platform/draw/geometry.h"
#include "platform/draw/surface.h"

typedef struct _XDisplay Display;
typedef struct _XGC* GC;
typedef struct _cairo_surface cairo_surface_t;

namespace plat {

class WindowTarget {
public:
    // The window's size and visual are read now; call Resize after the window changed size.
    // Destroy the target before its window: it holds server resources made on the window.
    WindowTarget(Display* display, unsigned long window);
    // For a window of the screen's default visual whose size the caller knows (every window of
    // the window layer): nothing is asked of the server, which reading the attributes would do
    // twice, waiting each time.
    WindowTarget(Display* display, unsigned long window, int width, int height);
    ~WindowTarget();
    WindowTarget(const WindowTarget&) = delete;
    WindowTarget& operator=(const WindowTarget&) = delete;

    bool Valid() const { return surface_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Resize(int width, int height);

    // Copies area of src into the same area of the window (clipped to both).
    void Present(const Surface& src, const Rect& area);
    // Copies the src area to (dx, dy) of the window.
    void Present(const Surface& src, const Rect& srcArea, int dx, int dy);
    // Scales all of src onto dstArea of the window with a smooth filter.
    void PresentStretched(const Surface& src, const RectF& dstArea);
    // Sends what was presented to the server.
    void Flush();

    cairo_surface_t* Native() const { return surface_; }

private:
    void Attach(cairo_surface_t* surface, int width, int height);
    // Sends the area as it is when the window takes the surface's pixels as they lie in memory;
    // false: the caller draws it through cairo.
    bool PutArea(const Surface& src, const Rect& srcArea, int dx, int dy);

    Display* display_;
    unsigned long window_;
    // Whether the window's pixels are the surface's without the alpha byte.
    bool sameLayout_ = false;
    // Made by the first PutArea.
    GC gc_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Vertical dots per inch of the screen: the Xft.dpi resource when set, else 96.
float ScreenDpi(Display* display);

// The pixels of area of a window as the server holds them (opaque), for checks.
Surface CaptureWindow(Display* display, unsigned long window, const Rect& area);

} // namespace plat
