/*
 * Shows a value within a range by drawing cell 0 of a strip over the whole view and part of cell 1
 * on top. Commands store the value, range and flags, and ProgressFill works out the filled part
 * afresh at each paint, so no bar length is kept that could go stale. OnCreate loads the strip and
 * takes the view's size from it. Without an image the view is a flat plate, or draws nothing when
 * transparent.
 */
#include "toolkit/views/prg_bar_object.h"

#include <algorithm>
#include <cstring>

#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/layout_object.h"
#include "toolkit/views/multi_state_object.h"

namespace toolkit {

bool ProgressFill(const plat::RectF& v, double minimum, double maximum, double value, int32_t orientation,
                  int32_t inverted, float fw, float fh, plat::RectF* fill, plat::RectF* source) {
    // Written as a negation so that a NaN span is refused along with an empty or reversed range.
    // The size tests protect the divisions below.
    if (!(maximum - minimum > 0) || v.width <= 0 || v.height <= 0)
        return false;
    bool vertical = orientation == 1;
    double span = vertical ? v.height : v.width;
    // Clamping the length, not the value, keeps the fill inside the view even when the stored
    // value lies outside the range.
    auto length = static_cast<float>(std::clamp((value - minimum) / (maximum - minimum) * span, 0.0, span));
    float rx = fw / v.width, ry = fh / v.height;
    // The source is cut from the same end and at the same scale as the fill, so the art is
    // uncovered rather than squeezed. With value 25 of 0 to 100, a view 200 wide and a cell 100
    // wide, the fill is 50 pixels and the source 25. Inverted, the fill starts 50 pixels before
    // the right edge and the source at 75.
    if (!vertical && !inverted) {
        *fill = plat::RectF{v.x, v.y, length, v.height};
        *source = plat::RectF{0, 0, length * rx, fh};
    } else if (!vertical) {
        *fill = plat::RectF{v.Right() - length, v.y, length, v.height};
        *source = plat::RectF{fw - length * rx, 0, length * rx, fh};
    } else if (!inverted) {
        *fill = plat::RectF{v.x, v.Bottom() - length, v.width, length};
        *source = plat::RectF{0, fh - length * ry, fw, length * ry};
    } else {
        *fill = plat::RectF{v.x, v.y, v.width, length};
        *source = plat::RectF{0, 0, fw, length * ry};
    }
    return true;
}

PrgBarObject::PrgBarObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                           const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    transparent = element.transparent;
    if (const PrgBarProps* p = element.Props<PrgBarProps>()) {
        minimum = p->minValue;
        maximum = p->maxValue;
        orientation = p->orientation;
        inverted = p->inverted;
    }
    // Puts reversed bounds in order, then replaces an empty range with 0 to 100, so that the bar
    // starts with a range that ProgressFill can divide by.
    if (minimum > maximum)
        std::swap(minimum, maximum);
    if (minimum == maximum) {
        minimum = 0;
        maximum = 100;
    }
}

PrgBarObject::~PrgBarObject() = default;

void PrgBarObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->code) {
    case GUI_SET_PROGRESS: {
        double v;
        if (!cmd->data || cmd->size < 8)
            return;
        std::memcpy(&v, cmd->data, 8);
        // The range command stores its bounds as received, and std::clamp needs an upper bound no
        // lower than the lower one. With a range of 80 to 20, the value becomes 80.
        value = std::clamp(v, minimum, std::max(minimum, maximum));
        RepaintRect(rect);
        return;
    }
    case GUI_SET_PROGRESS_RANGE: {
        ValueRangeArgs r;
        // The size must match exactly; any other payload goes on to the base class, unlike the
        // short payloads of the other cases here.
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof r))
            break;
        std::memcpy(&r, cmd->data, sizeof r);
        // The value is left as it is. A value of 80 under a new range of 0 to 50 draws a full bar,
        // and counts as 80 again if the range grows back.
        minimum = r.minimum;
        maximum = r.maximum;
        RepaintRect(rect);
        return;
    }
    case GUI_SET_STATE: {
        int32_t s;
        if (cmd->data && cmd->size >= 4) {
            std::memcpy(&s, cmd->data, 4);
            SetState(s, 1);
        }
        return;
    }
    case GUI_REFRESH: {
        if (!cmd->data || cmd->size < 8)
            return;
        // The third number is optional: an 8-byte payload sets the state to 0.
        int32_t v[3] = {0, 0, 0};
        std::memcpy(v, cmd->data, cmd->size >= 12 ? 12 : 8);
        SetState(v[2], 0);
        enabled = v[0];
        visible = v[1];
        LayoutAwareRefresh(rect);
        return;
    }
    default:
        break;
    }
    BaseObject::Command(cmd);
}

void PrgBarObject::OnCreate() {
    if (!parent || !parent->GetHwnd())
        return;
    // Loading comes first in the test so that a transparent view still gets its image;
    // transparency only suppresses the plain fill.
    if (!LoadStateImage() && !transparent) {
        if (plat::Canvas* canvas = GetParentGraphics())
            canvas->FillRectangle(backColor,
                                  plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
    }
    // Comes after loading, which may have changed the rectangle's size.
    ComputeRelativeRect(rect);
}

void PrgBarObject::OnLButtonDown(int32_t x, int32_t y, uint32_t) {
    if (enabled && HitTest(x, y) && trackingAllowed) {
        tracking = 1;
        lastX = x;
        lastY = y;
    }
}

void PrgBarObject::OnLButtonUp(int32_t, int32_t, uint32_t) {
    tracking = 0;
    pressed = 0;
}

int32_t PrgBarObject::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (!trackingAllowed || !tracking || !HitTest(x, y) || rect.width <= 0 || rect.height <= 0)
        return 1;
    auto fraction = [&](int32_t px, int32_t py) {
        if (orientation == 1)
            return inverted ? (static_cast<float>(py) - rect.y) / rect.height
                            : (rect.Bottom() - static_cast<float>(py)) / rect.height;
        return inverted ? (rect.Right() - static_cast<float>(px)) / rect.width
                        : (static_cast<float>(px) - rect.x) / rect.width;
    };
    bool alongAxis = orientation == 1 ? y != lastY : x != lastX;
    if (alongAxis && std::abs(fraction(x, y) - fraction(lastX, lastY)) >= 0.05f) {
        lastX = x;
        lastY = y;
    }
    return 1;
}

void PrgBarObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || !canvas)
        return;
    if (!imageLoaded || !image) {
        if (!transparent) {
            const plat::RectF& r = clip ? *clip : rect;
            canvas->FillRectangle(backColor, plat::RectF{r.x - 0.5f, r.y - 0.5f, r.width, r.height});
        }
        return;
    }
    int32_t iw = 0, ih = 0;
    image->GetSize(&iw, &ih);
    // The same whole-number division as in LoadStateImage, so a view still at its loaded size maps
    // to its cell at a ratio of 1.
    float fw = static_cast<float>(iw / stateCount), fh = static_cast<float>(ih);
    bool scaled = IsParentResizeEnabled() != 0;
    // Maps the part of dst inside the clip to the matching part of src.
    auto draw = [&](int32_t frameIndex, const plat::RectF& dst, const plat::RectF& src) {
        plat::RectF part = dst, from = src;
        if (clip) {
            // A piece wholly outside the clip is skipped, as when only the empty end of the bar
            // needs repainting.
            if (!plat::Intersect(*clip, dst, &part))
                return;
            float kx = dst.width > 0 ? src.width / dst.width : 0,
                  ky = dst.height > 0 ? src.height / dst.height : 0;
            from = plat::RectF{src.x + (part.x - dst.x) * kx, src.y + (part.y - dst.y) * ky, part.width * kx,
                               part.height * ky};
        }
        image->Draw(scaled, *canvas, frameIndex, &from, &part);
    };
    // Drawn first and in full, so that a falling value has its old fill covered before the shorter
    // one goes on top.
    draw(0, rect, plat::RectF{0, 0, fw, fh});
    plat::RectF fill, source;
    // At the minimum the fill has no length, and only the background is drawn.
    if (ProgressFill(rect, minimum, maximum, value, orientation, inverted, fw, fh, &fill, &source) &&
        !fill.IsEmptyArea())
        draw(1, fill, source);
}

ObjectsWnd* CreatePrgBarObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                               const GuiElement& element) {
    // The constructor tolerates missing properties, but this function does not: it returns null
    // for them, for another element type or without a host.
    if (!host || element.type != kElementPrgBar || !element.Props<PrgBarProps>())
        return nullptr;
    return new PrgBarObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
