/*
 * Keeps an object's place as fractions of its parent's size. ComputeRelativeRect chooses the
 * reference size, converts the position where needed and writes the four factors that
 * GetRelativeFactors hands out; SetRelativeFactors replaces them unchecked.
 */
#include "toolkit/views/objects_wnd.h"

#include "platform/window/window.h"
#include "toolkit/host/main_view.h"

namespace toolkit {

ObjectsWnd::ObjectsWnd(MainView* host_, int32_t id_, ObjectsWnd* parent_, int32_t type_, plat::Hwnd hwnd_)
    : hwnd(hwnd_), type(type_), id(id_), host(host_), parent(parent_) {
    if (id_ == -1) {
        relWidth = 1;
        relHeight = 1;
    }
}

// A caller passes null for any factor it does not need.
void ObjectsWnd::GetRelativeFactors(float* x, float* y, float* width, float* height) const {
    if (x)
        *x = relX;
    if (y)
        *y = relY;
    if (width)
        *width = relWidth;
    if (height)
        *height = relHeight;
}

void ObjectsWnd::SetRelativeFactors(float x, float y, float width, float height) {
    relX = x;
    relY = y;
    relWidth = width;
    relHeight = height;
}

void ObjectsWnd::ComputeRelativeRect(const plat::RectF& r) {
    float x = r.x, y = r.y;
    float refWidth = 0, refHeight = 0;
    if (parent && parent->GetId() == -1) {
        if (host) {
            int32_t w = 0, h = 0;
            host->GetViewSize(&w, &h);
            refWidth = static_cast<float>(w);
            refHeight = static_cast<float>(h);
        }
        // Only the position is converted, since moving the origin leaves the size alone. The point
        // holds whole pixels, so fractions of the position are dropped.
        if (!IsModalFrame()) {
            plat::Point p{static_cast<int32_t>(x), static_cast<int32_t>(y)};
            plat::ScreenToClient(parent->GetHwnd(), &p);
            x = static_cast<float>(p.x);
            y = static_cast<float>(p.y);
        }
    } else if (parent) {
        plat::Rect client;
        if (parent->GetHwnd() && plat::GetClientRect(parent->GetHwnd(), &client)) {
            refWidth = static_cast<float>(client.Width());
            refHeight = static_cast<float>(client.Height());
        }
    }
    // Each axis stands alone. Against a width of 800, a rectangle at x 50 and 200 wide gives
    // 0.0625 and 0.25.
    if (refWidth > 0) {
        relX = x / refWidth;
        relWidth = r.width / refWidth;
    }
    if (refHeight > 0) {
        relY = y / refHeight;
        relHeight = r.height / refHeight;
    }
}

} // namespace toolkit
