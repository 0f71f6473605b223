/*
 * Computes window rectangles for a window that can be held to an aspect ratio (width over height)
 * while it is dragged, maximized or snapped; it makes no window calls itself. ApplySizing corrects
 * the drag rectangle in place and records in the SizingModel whether the window has left its
 * ratio, which the next drag step reads back. Its returned effects tell the caller when to show or
 * hide the snapshot. MaximizedPlacement and SnapToWorkArea use no model: the caller passes the
 * ratio and work area each time.
 */
#include "toolkit/frame/main_window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace toolkit {

// Rounds halves up, so 2.5 gives 3. Meant for values of zero or more: the cast truncates toward
// zero, so -2.7 gives -2.
int32_t RoundSize(double v) {
    return static_cast<int32_t>(v + 0.5);
}

// Ends the off-aspect state and returns true only when it did so. With force the ratio is not
// tested; otherwise the window's present size must be within the tolerance. That size then becomes
// the remembered one SingleEdge holds to.
bool CheckAspect(SizingModel& m, int32_t force, int32_t windowWidth, int32_t windowHeight) {
    if (force)
        m.framesFollowSize = 1;
    if (!m.offAspect)
        return false;
    // The height test comes first to keep the division from a zero height.
    if (!force && (windowHeight <= 0 || std::fabs(static_cast<double>(windowWidth) / windowHeight -
                                                  m.aspect) >= kOffAspectTolerance))
        return false;
    m.offAspect = 0;
    m.framesFollowSize = 1;
    m.savedWidth = windowWidth;
    m.savedHeight = windowHeight;
    return true;
}

namespace {

bool IsCorner(plat::WParam edge) {
    return edge == plat::wmsz::TopLeft || edge == plat::wmsz::TopRight || edge == plat::wmsz::BottomLeft ||
           edge == plat::wmsz::BottomRight;
}

// A single right or bottom edge: the dimension shrinks alone, without re-layout, and is held
// at the remembered size when dragged back beyond it.
void SingleEdge(SizingModel& m, plat::Rect& r, bool horizontal, int32_t windowWidth, int32_t windowHeight,
                SizingEffects& fx) {
    // Both edge codes are nonzero, which leaves 0 free in lockedEdge for "no edge".
    int32_t myEdge =
        horizontal ? static_cast<int32_t>(plat::wmsz::Right) : static_cast<int32_t>(plat::wmsz::Bottom);
    // A reference, so the assignments below change the caller's rectangle.
    int32_t& farEdge = horizontal ? r.right : r.bottom;
    int32_t nearEdge = horizontal ? r.left : r.top;
    int32_t size = farEdge - nearEdge;
    int32_t minimum = horizontal ? kMinWindowWidth : kMinWindowHeight;
    int32_t saved = horizontal ? m.savedWidth : m.savedHeight;
    if (!m.offAspect || m.lockedEdge == myEdge) {
        if (size < minimum) {
            farEdge = nearEdge + minimum;
            m.framesFollowSize = m.offAspect ? 0 : 1;
        } else if (m.keepAspect) {
            // With a remembered width of 800, a drag to 700 stays 700 and marks the window off
            // aspect; a drag to 850 is put back to 800. CheckAspect judges the window's size, not
            // this rectangle, so the state may end only on a later step.
            if (size > saved) {
                farEdge = nearEdge + saved;
                fx.showSnapshot = CheckAspect(m, 0, windowWidth, windowHeight) || fx.showSnapshot;
            } else {
                m.offAspect = 1;
            }
            // Must follow CheckAspect, which may just have set this to 1.
            m.framesFollowSize = 0;
        }
        // Releases the lock once CheckAspect has cleared offAspect, so the other edge may be
        // dragged again.
        m.lockedEdge = m.offAspect ? myEdge : 0;
    } else {
        // Off aspect through the other edge: this one stays at the remembered size.
        farEdge = nearEdge + saved;
        m.framesFollowSize = 0;
    }
}

} // namespace

// Needs a nonzero aspect, since several branches divide by it.
SizingEffects ApplySizing(SizingModel& m, plat::WParam edge, plat::Rect& r, int32_t windowWidth,
                          int32_t windowHeight) {
    SizingEffects fx;
    m.framesFollowSize = 1;
    int32_t w = r.Width(), h = r.Height();
    if (IsCorner(edge)) {
        fx.showSnapshot = CheckAspect(m, 1, windowWidth, windowHeight);
        bool widthMoved = false, heightMoved = false;
        if (!m.keepAspect) {
            widthMoved = w < kMinWindowWidth;
            heightMoved = h < kMinWindowHeight;
            w = std::max(w, kMinWindowWidth);
            h = std::max(h, kMinWindowHeight);
        } else if (m.aspect <= 1) {
            // The longer side leads: at aspect 0.5 a height of 900 gives a width of 450, and the
            // dragged width is discarded.
            heightMoved = h < kMinWindowHeight;
            h = std::max(h, kMinWindowHeight);
            w = RoundSize(h * m.aspect);
            widthMoved = true;
        } else {
            widthMoved = w < kMinWindowWidth;
            w = std::max(w, kMinWindowWidth);
            h = RoundSize(w / m.aspect);
            heightMoved = true;
        }
        // The corner opposite the dragged one stays fixed, so a changed size is applied to the
        // dragged edges.
        bool leftMoves = edge == plat::wmsz::TopLeft || edge == plat::wmsz::BottomLeft;
        bool topMoves = edge == plat::wmsz::TopLeft || edge == plat::wmsz::TopRight;
        if (widthMoved) {
            if (leftMoves)
                r.left = r.right - w;
            else
                r.right = r.left + w;
        }
        if (heightMoved) {
            if (topMoves)
                r.top = r.bottom - h;
            else
                r.bottom = r.top + h;
        }
    } else if (edge == plat::wmsz::Top) {
        // The height comes from the width alone: 800 at aspect 1.6 pins it to 500, wherever the
        // top was dragged.
        r.top = r.bottom - RoundSize(w / m.aspect);
    } else if (edge == plat::wmsz::Left) {
        r.left = r.right - RoundSize(h * m.aspect);
    } else if (edge == plat::wmsz::Bottom) {
        SingleEdge(m, r, false, windowWidth, windowHeight, fx);
    } else if (edge == plat::wmsz::Right) {
        SingleEdge(m, r, true, windowWidth, windowHeight, fx);
    } else {
        fx.showSnapshot = CheckAspect(m, 1, windowWidth, windowHeight);
        r.right = r.left + std::max(w, kMinWindowWidth);
        if (!m.keepAspect)
            r.bottom = r.top + std::max(h, kMinWindowHeight);
        else
            r.bottom = r.top + RoundSize(r.Width() / m.aspect);
    }
    fx.hideSnapshot = m.framesFollowSize == 0;
    return fx;
}

// On entry info.maxPosition holds the overhang beyond the work area, read before it is
// overwritten. With aspect 2, work area 1920 by 1040, position (-8, -8) and border 16, the size
// becomes 1936 by 968 at (-8, 36).
void MaximizedPlacement(double aspect, int32_t workWidth, int32_t workHeight, int32_t border,
                        plat::MinMaxInfo& info) {
    int32_t dx = std::abs(info.maxPosition.x), dy = std::abs(info.maxPosition.y);
    int32_t halfBorder = -border / 2; // truncated toward zero
    // Floors instead of using RoundSize because the difference can be negative: -16 gives -8,
    // where RoundSize would give -7.
    auto half = [](double v) { return static_cast<int32_t>(std::floor(v / 2 + 0.5)); };
    if (aspect > 1) {
        info.maxSize.x = workWidth + 2 * dx;
        info.maxSize.y = RoundSize(info.maxSize.x / aspect);
        // Too tall at full width, so the height leads instead: aspect 1.25 on that work area turns
        // 1936 by 1549 into 1320 by 1056.
        if (info.maxSize.y > workHeight) {
            info.maxSize.y = workHeight + 2 * dy;
            info.maxSize.x = RoundSize(info.maxSize.y * aspect);
            info.maxPosition = plat::Point{half(workWidth - info.maxSize.x), halfBorder};
        } else {
            info.maxPosition = plat::Point{halfBorder, half(workHeight - info.maxSize.y)};
        }
    } else {
        info.maxSize.y = workHeight + 2 * dy;
        info.maxSize.x = RoundSize(info.maxSize.y * aspect);
        if (info.maxSize.x > workWidth) {
            info.maxSize.x = workWidth + 2 * dx;
            info.maxSize.y = RoundSize(info.maxSize.x / aspect);
            info.maxPosition = plat::Point{halfBorder, half(workHeight - info.maxSize.y)};
        } else {
            info.maxPosition = plat::Point{half(workWidth - info.maxSize.x), halfBorder};
        }
    }
}

// Returns true when it has rewritten the size in p; the position is left alone. Either filled
// pointer may be null.
bool SnapToWorkArea(double aspect, int32_t workWidth, int32_t workHeight, int32_t border, plat::WindowPos& p,
                    int32_t* filledWidth, int32_t* filledHeight) {
    if ((p.flags & plat::swp::NoMove) && (p.flags & plat::swp::NoSize))
        return false;
    if (p.cy <= 0 || std::fabs(static_cast<double>(p.cx) / p.cy - aspect) <= kAspectTolerance)
        return false;
    // A flag set by an earlier call still counts, and nothing here clears it, so a later smaller
    // size snaps too until the caller resets it.
    int32_t fw = filledWidth && *filledWidth, fh = filledHeight && *filledHeight;
    if (p.cx >= workWidth)
        fw = 1;
    if (p.cy >= workHeight)
        fh = 1;
    if (filledWidth)
        *filledWidth = fw;
    if (filledHeight)
        *filledHeight = fh;
    if (!fw && !fh)
        return false;
    // The flags only decide whether to snap; the aspect picks the leading side.
    if (aspect > 1) {
        p.cx = workWidth + border;
        p.cy = RoundSize(p.cx / aspect);
        if (p.cy > workHeight) {
            p.cy = workHeight + border;
            p.cx = RoundSize(p.cy * aspect);
        }
    } else {
        p.cy = workHeight + border;
        p.cx = RoundSize(p.cy * aspect);
        if (p.cx > workWidth) {
            p.cx = workWidth + border;
            p.cy = RoundSize(p.cx / aspect);
        }
    }
    return true;
}

} // namespace toolkit
