/*
 * Paints a vertical scroll bar and turns pointer input into scroll requests for the parent window.
 * Proc keeps one Control per window in the window's user data and changes it as messages arrive.
 * Painting, hit testing and dragging share Measure, so the pointer meets the same edges that
 * Render drew. A press records the part under the pointer and sends a request; while the thumb is
 * held, PositionAt turns pointer travel back into a position. The exported functions reach the
 * same Control through the window handle.
 */
#include "platform/controls/scroll_bar.h"

#include "platform/controls/control_class.h"

#include <algorithm>

#include "platform/draw/canvas.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

namespace plat {

namespace {

constexpr Argb kTrack = 0xFF1A1A1A;
constexpr Argb kButton = 0xFF303030;
constexpr Argb kLine = 0xFF3A3A3A;
constexpr Argb kThumb = 0xFF5E5E5E;
constexpr Argb kThumbActive = 0xFF3FA7D6;
constexpr Argb kGlyph = 0xFFA6A6A6;
constexpr int32_t kMinThumb = 8;

enum class Part { None, Up, Down, PageUp, PageDown, Thumb };

struct Control {
    ScrollBarState s;
    Part pressed = Part::None;
    int32_t grab = 0; // pointer offset from the thumb's top
    // Position of the dragged thumb. It is kept apart from s.position, which sbm::SetPos alone
    // changes, so the thumb follows the pointer whether or not the parent answers.
    int32_t trackPosition = 0;
};

Control* Of(Hwnd hwnd) {
    return reinterpret_cast<Control*>(GetWindowUserData(hwnd));
}

struct Geometry {
    int32_t width = 0, height = 0, button = 0, trackTop = 0, trackBottom = 0, thumbTop = 0, thumbBottom = 0;
};

// Works out the layout for a given position. Example: 17 by 200 pixels, range 0 to 100, page 25,
// position 50. The buttons take 17 each, the track runs from 17 to 183 (166 pixels), the thumb is
// 166 * 25 / 125 = 33 long and its offset is 133 * 50 / 100 = 66, so it lies from 83 to 116.
Geometry Measure(Hwnd hwnd, const Control& c, int32_t position) {
    Geometry g;
    Rect r;
    GetClientRect(hwnd, &r);
    g.width = r.Width();
    g.height = r.Height();
    // In a control lower than two full buttons, the buttons share the height and at most one pixel
    // of track is left.
    g.button = std::min(g.width, g.height / 2);
    g.trackTop = g.button;
    g.trackBottom = g.height - g.button;
    int32_t track = std::max(g.trackBottom - g.trackTop, 0);
    int32_t range = c.s.maximum - c.s.minimum;
    int32_t thumb = track;
    if (range > 0) {
        // A page of 0 counts as 1. The product below is 64-bit so that a long track times a large
        // page does not overflow.
        int32_t page = std::max(c.s.page, 1);
        thumb =
            std::max(kMinThumb, static_cast<int32_t>(static_cast<int64_t>(track) * page / (range + page)));
        // Applied after the minimum length: on a track shorter than kMinThumb the thumb must still
        // fit.
        thumb = std::min(thumb, track);
    }
    // SetPos stores what it is given, so a position outside the range is pulled in here. The inner
    // max keeps the bounds of clamp in order when maximum is below minimum.
    int32_t p = std::clamp(position, c.s.minimum, std::max(c.s.minimum, c.s.maximum));
    int32_t offset =
        range > 0 ? static_cast<int32_t>(static_cast<int64_t>(track - thumb) * (p - c.s.minimum) / range) : 0;
    g.thumbTop = g.trackTop + offset;
    g.thumbBottom = g.thumbTop + thumb;
    return g;
}

void Render(Hwnd hwnd, const Control& c, Surface& target, int32_t x0, int32_t y0) {
    // During a drag the tracked position is drawn, even if the parent has set another.
    Geometry g = Measure(hwnd, c, c.pressed == Part::Thumb ? c.trackPosition : c.s.position);
    if (g.width <= 0 || g.height <= 0)
        return;
    Canvas canvas(target);
    auto fx = static_cast<float>(x0), fy = static_cast<float>(y0);
    auto w = static_cast<float>(g.width);
    // Whole-number shape coordinates are pixel centres: half a pixel back covers the pixels.
    auto box = [&](float top, float bottom) { return RectF{fx - 0.5f, fy + top - 0.5f, w, bottom - top}; };
    canvas.FillRectangle(kTrack, box(0, static_cast<float>(g.height)));
    canvas.FillRectangle(c.pressed == Part::Up ? kLine : kButton, box(0, static_cast<float>(g.button)));
    canvas.FillRectangle(c.pressed == Part::Down ? kLine : kButton,
                         box(static_cast<float>(g.trackBottom), static_cast<float>(g.height)));
    float cx = fx + w / 2 - 0.5f, half = std::max(2.0f, w / 4);
    float upY = fy + static_cast<float>(g.button) / 2,
          downY = fy + static_cast<float>(g.trackBottom + g.button / 2);
    canvas.FillPolygon(kGlyph,
                       {{cx - half, upY + half / 2}, {cx + half, upY + half / 2}, {cx, upY - half / 2}});
    canvas.FillPolygon(
        kGlyph, {{cx - half, downY - half / 2}, {cx + half, downY - half / 2}, {cx, downY + half / 2}});
    // An empty range gets no thumb. At width 17 the thumb covers columns 3 to 13, and it stops two
    // pixels short of its measured top and bottom.
    if (c.s.maximum > c.s.minimum)
        canvas.FillRectangle(c.pressed == Part::Thumb ? kThumbActive : kThumb,
                             RectF{fx + 2.5f, fy + static_cast<float>(g.thumbTop) + 1.5f, w - 6,
                                   static_cast<float>(g.thumbBottom - g.thumbTop) - 4});
    canvas.DrawLine(Pen(kLine), PointF{fx, fy}, PointF{fx, fy + static_cast<float>(g.height) - 1});
}

// Draws off screen and copies the result in one go, so no half-drawn bar shows. Without a native
// display there is nothing to copy to.
void Present(Hwnd hwnd, const Control& c) {
    NativeWindow native = GetNativeWindow(hwnd);
    if (!native.display)
        return;
    Rect r;
    GetClientRect(hwnd, &r);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    Surface back(r.Width(), r.Height());
    Render(hwnd, c, back, 0, 0);
    WindowTarget target(static_cast<::Display*>(native.display), native.window);
    target.Present(back, Rect{0, 0, r.Width(), r.Height()});
    target.Flush();
}

// Sends rather than posts: the parent can call back with sbm::SetPos before this returns.
void Notify(Hwnd hwnd, uint32_t request, int32_t position = 0) {
    if (Hwnd parent = GetParent(hwnd))
        SendMessage(parent, wm::VScroll, MakeWParam(request, static_cast<uint32_t>(position)),
                    static_cast<LParam>(hwnd));
}

// The inverse of Measure. Measure rounds the offset down, so half of room is added here to round
// to the nearest position. With the numbers of its example (room 133, range 100), top 83 gives
// offset 66 and (6600 + 66) / 133 = 50 again.
int32_t PositionAt(Hwnd hwnd, const Control& c, int32_t thumbTop) {
    Geometry g = Measure(hwnd, c, c.s.position);
    int32_t room = (g.trackBottom - g.trackTop) - (g.thumbBottom - g.thumbTop);
    int32_t range = c.s.maximum - c.s.minimum;
    if (room <= 0 || range <= 0)
        return c.s.minimum;
    int32_t offset = std::clamp(thumbTop - g.trackTop, 0, room);
    return c.s.minimum + static_cast<int32_t>((static_cast<int64_t>(offset) * range + room / 2) / room);
}

LResult Proc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    Control* c = Of(hwnd);
    switch (msg) {
    case wm::Create:
        SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(new Control));
        return 0;
    case wm::NcDestroy:
        delete c;
        SetWindowUserData(hwnd, 0);
        return 0;
    default:
        break;
    }
    // Messages before wm::Create or after wm::NcDestroy have no Control to work on.
    if (!c)
        return DefWindowProc(hwnd, msg, w, l);
    switch (msg) {
    case sbm::SetRange:
        c->s.minimum = static_cast<int32_t>(w);
        c->s.maximum = static_cast<int32_t>(l);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case sbm::SetPos: {
        int32_t old = c->s.position;
        c->s.position = static_cast<int32_t>(w);
        if (l)
            InvalidateRect(hwnd, nullptr, false);
        return old;
    }
    case sbm::GetPos:
        return c->s.position;
    case sbm::SetPage:
        c->s.page = static_cast<int32_t>(w);
        if (l)
            InvalidateRect(hwnd, nullptr, false);
        return 0;
    case wm::Paint: {
        PaintStruct ps;
        BeginPaint(hwnd, &ps);
        Present(hwnd, *c);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case wm::LButtonDown: {
        int32_t y = GetYLParam(l);
        Geometry g = Measure(hwnd, *c, c->s.position);
        // Capture keeps the moves and the release coming here when the pointer leaves the window.
        SetCapture(hwnd);
        if (y < g.trackTop) {
            c->pressed = Part::Up;
            Notify(hwnd, sb::LineUp);
        } else if (y >= g.trackBottom) {
            c->pressed = Part::Down;
            Notify(hwnd, sb::LineDown);
        } else if (y < g.thumbTop) {
            c->pressed = Part::PageUp;
            Notify(hwnd, sb::PageUp);
        } else if (y >= g.thumbBottom) {
            c->pressed = Part::PageDown;
            Notify(hwnd, sb::PageDown);
        } else {
            c->pressed = Part::Thumb;
            // Keeping the grip point stops the thumb from jumping until its top meets the pointer.
            // A release without movement reports the position stored on the next line.
            c->grab = y - g.thumbTop;
            c->trackPosition = c->s.position;
        }
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    }
    case wm::MouseMove:
        if (c->pressed == Part::Thumb && (w & mk::LButton)) {
            int32_t p = PositionAt(hwnd, *c, GetYLParam(l) - c->grab);
            // Several pixels can map to one position; the parent hears of changes only.
            if (p != c->trackPosition) {
                c->trackPosition = p;
                Notify(hwnd, sb::ThumbTrack, p);
                InvalidateRect(hwnd, nullptr, false);
            }
        }
        return 0;
    case wm::LButtonUp:
    case wm::CaptureChanged: {
        // pressed is cleared before ReleaseCapture, so a CaptureChanged sent from within it finds
        // None and the end is not reported twice. Losing the capture ends a drag as a release
        // does: ThumbPosition with the last tracked position, then EndScroll.
        Part was = c->pressed;
        c->pressed = Part::None;
        if (msg == wm::LButtonUp)
            ReleaseCapture();
        if (was == Part::Thumb)
            Notify(hwnd, sb::ThumbPosition, c->trackPosition);
        if (was != Part::None) {
            Notify(hwnd, sb::EndScroll);
            InvalidateRect(hwnd, nullptr, false);
        }
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, w, l);
    }
}

} // namespace

bool RegisterScrollBarClass() {
    WindowClass cls;
    cls.name = kScrollBarClassName;
    cls.style = cs::HRedraw | cs::VRedraw;
    cls.proc = &Proc;
    cls.cursor = LoadCursor(idc::Arrow);
    return EnsureWindowClass(cls);
}

// The class name is checked because the user data of another class's window would not be a
// Control.
bool GetScrollBarState(Hwnd hwnd, ScrollBarState* out) {
    Control* c = IsWindow(hwnd) && GetClassName(hwnd) == kScrollBarClassName ? Of(hwnd) : nullptr;
    if (!c || !out)
        return false;
    *out = c->s;
    return true;
}

bool DrawScrollBar(Hwnd hwnd, Surface& target, int32_t x, int32_t y) {
    Control* c = IsWindow(hwnd) && GetClassName(hwnd) == kScrollBarClassName ? Of(hwnd) : nullptr;
    if (!c || !target.Valid())
        return false;
    Render(hwnd, *c, target, x, y);
    return true;
}

// Measured from the stored position, so during a drag it can differ from the thumb on screen.
// Either pointer may be null.
bool GetScrollThumb(Hwnd hwnd, int32_t* top, int32_t* bottom) {
    Control* c = IsWindow(hwnd) && GetClassName(hwnd) == kScrollBarClassName ? Of(hwnd) : nullptr;
    if (!c)
        return false;
    Geometry g = Measure(hwnd, *c, c->s.position);
    if (top)
        *top = g.thumbTop;
    if (bottom)
        *bottom = g.thumbBottom;
    return true;
}

} // namespace plat
