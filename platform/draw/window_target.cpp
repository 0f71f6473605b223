#include "platform/draw/window_target.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdint>
#include <cstdlib>

#include "platform/draw/cairo_util.h"

namespace plat {

namespace {

// The window layer's connection is shared with its event reader thread, which holds the
// display lock while it reads. Every use from a painting thread takes that lock first: an X
// error raised inside a request otherwise waits for the lock with Xlib's own lock held,
// while the reader holds the display lock and waits for Xlib's, and both stop for good.
class DisplayLock {
public:
    explicit DisplayLock(Display* display) : display_(display) {
        if (display_)
            XLockDisplay(display_);
    }
    ~DisplayLock() {
        if (display_)
            XUnlockDisplay(display_);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    Display* display_;
};

// A true-colour window of depth 24 whose pixels take 32 bits with red, green and blue where an
// ARGB32 surface keeps them: the server takes the surface's rows as they are and drops the
// alpha byte, as cairo's copy of them would.
bool SameLayout(Display* display, const Visual* visual, int depth) {
    if (!display || !visual || depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = formats[i].depth == 24 && formats[i].bits_per_pixel == 32;
    if (formats)
        XFree(formats);
    return found;
}

} // namespace

WindowTarget::WindowTarget(Display* display, unsigned long window) : display_(display), window_(window) {
    XWindowAttributes attrs;
    DisplayLock hold(display);
    if (!display || !window || !XGetWindowAttributes(display, window, &attrs))
        return;
    sameLayout_ = SameLayout(display, attrs.visual, attrs.depth);
    Attach(cairo_xlib_surface_create(display, window, attrs.visual, attrs.width, attrs.height), attrs.width,
           attrs.height);
}

WindowTarget::WindowTarget(Display* display, unsigned long window, int width, int height)
    : display_(display), window_(window) {
    DisplayLock hold(display);
    if (!display || !window || width <= 0 || height <= 0)
        return;
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    sameLayout_ = SameLayout(display, visual, DefaultDepth(display, screen));
    Attach(cairo_xlib_surface_create(display, window, visual, width, height), width, height);
}

void WindowTarget::Attach(cairo_surface_t* s, int width, int height) {
    width_ = width;
    height_ = height;
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    surface_ = s;
}

WindowTarget::~WindowTarget() {
    DisplayLock hold(display_);
    if (surface_)
        cairo_surface_destroy(surface_);
    if (gc_)
        XFreeGC(display_, gc_);
}

void WindowTarget::Resize(int width, int height) {
    if (!surface_ || width <= 0 || height <= 0)
        return;
    DisplayLock hold(display_);
    cairo_xlib_surface_set_size(surface_, width, height);
    width_ = width;
    height_ = height;
}

void WindowTarget::Present(const Surface& src, const Rect& area) {
    Present(src, area, area.left, area.top);
}

void WindowTarget::Present(const Surface& src, const Rect& srcArea, int dx, int dy) {
    if (!surface_ || !src.Valid() || srcArea.Empty())
        return;
    DisplayLock hold(display_);
    if (PutArea(src, srcArea, dx, dy))
        return;
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, dx, dy, srcArea.Width(), srcArea.Height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, src.Native(), dx - srcArea.left, dy - srcArea.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
}

// Through cairo the pixels went first into a shared-memory image of the server's layout, which
// for these windows is the surface's own: the copy and the pages it touched cost more than the
// rest of a first paint. Areas reaching outside the surface or the target keep cairo's rules.
bool WindowTarget::PutArea(const Surface& src, const Rect& srcArea, int dx, int dy) {
    const int w = srcArea.Width(), h = srcArea.Height();
    if (!sameLayout_ || srcArea.left < 0 || srcArea.top < 0 || srcArea.right > src.Width() ||
        srcArea.bottom > src.Height() || dx < 0 || dy < 0 || dx + w > width_ || dy + h > height_)
        return false;
    cairo_surface_t* native = src.Native();
    cairo_surface_flush(native);
    unsigned char* data = cairo_image_surface_get_data(native);
    const int stride = cairo_image_surface_get_stride(native);
    if (!data || stride <= 0)
        return false;
    if (!gc_) {
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        if (!gc_)
            return false;
    }
    // No visual: the image's colour masks serve only its own pixel access.
    XImage* image = XCreateImage(display_, nullptr, 24, ZPixmap, 0, reinterpret_cast<char*>(data),
                                 src.Width(), src.Height(), 32, stride);
    if (!image)
        return false;
    // The surface's words in this machine's byte order; Xlib swaps them for a server of the other.
    const uint32_t probe = 1;
    image->byte_order = *reinterpret_cast<const unsigned char*>(&probe) ? LSBFirst : MSBFirst;
    // Drawing through cairo's surface of the window before this one lands first.
    cairo_surface_flush(surface_);
    XPutImage(display_, window_, gc_, image, srcArea.left, srcArea.top, dx, dy, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    image->data = nullptr; // the surface's
    XDestroyImage(image);
    return true;
}

void WindowTarget::PresentStretched(const Surface& src, const RectF& dstArea) {
    if (!surface_ || !src.Valid() || dstArea.IsEmptyArea())
        return;
    DisplayLock hold(display_);
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, dstArea.x, dstArea.y, dstArea.width, dstArea.height);
    cairo_clip(cr);
    RectF whole{0, 0, float(src.Width()), float(src.Height())};
    cairo_pattern_t* p = detail::ImagePattern(src, whole, dstArea, Interpolation::Bilinear, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
}

void WindowTarget::Flush() {
    DisplayLock hold(display_);
    if (display_)
        XFlush(display_);
}

float ScreenDpi(Display* display) {
    if (!display)
        return 96;
    DisplayLock hold(display);
    const char* resources = XResourceManagerString(display);
    if (!resources)
        return 96;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    float dpi = 96;
    char* type = nullptr;
    XrmValue value;
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        float v = std::strtof(value.addr, nullptr);
        if (v >= 24 && v <= 960)
            dpi = v; // ignore nonsense rather than scale text by it
    }
    if (db)
        XrmDestroyDatabase(db);
    return dpi;
}

Surface CaptureWindow(Display* display, unsigned long window, const Rect& area) {
    if (!display || area.Empty())
        return Surface();
    XImage* image = nullptr;
    {
        DisplayLock hold(display);
        image = XGetImage(display, window, area.left, area.top, unsigned(area.Width()),
                          unsigned(area.Height()), AllPlanes, ZPixmap);
    }
    if (!image)
        return Surface();
    Surface out(area.Width(), area.Height());
    if (out.Valid()) {
        for (int y = 0; y < area.Height(); ++y) {
            uint32_t* row = out.MutableRow(y);
            for (int x = 0; x < area.Width(); ++x) {
                unsigned long p = XGetPixel(image, x, y);
                auto channel = [p](unsigned long mask) {
                    if (!mask)
                        return 0u;
                    int shift = 0;
                    while (!((mask >> shift) & 1))
                        ++shift;
                    unsigned long max = mask >> shift;
                    return unsigned(((p & mask) >> shift) * 255 / max);
                };
                row[x] = 0xFF000000u | (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) |
                         channel(image->blue_mask);
            }
        }
    }
    XDestroyImage(image);
    return out;
}

} // namespace plat
