/*
 * Draws a line whose two ends are stored as fractions of the frame's client size. GUI_REDRAW takes
 * ends in pixels, converts them to fractions and sets the view's rectangle; a parent resize
 * derives the rectangle again from the same fractions. Paint multiplies the fractions by the
 * current client size and picks a straight line, a square elbow or a rounded one.
 */
#include "toolkit/views/line_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/draw/canvas.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"

namespace toolkit {

LineObject::LineObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                       const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    if (const LineProps* p = element.Props<LineProps>()) {
        width = p->width;
        penStyle = p->penStyle;
        shape = p->shape;
        cornerSize = p->splineWidth;
    }
}

ObjectsWnd* LineObject::Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                               const GuiElement& element) {
    return new LineObject(imageCache, host, element.id, parent, element);
}

// Both sizes stay 0 without a frame window, so GetStart and GetEnd then return the origin, and
// GUI_REDRAW must check before it divides.
void LineObject::FrameSize(float* w, float* h) const {
    *w = *h = 0;
    if (InterfaceUI* frame = GetFrame()) {
        plat::Rect client;
        if (frame->GetHwnd() && plat::GetClientRect(frame->GetHwnd(), &client)) {
            *w = static_cast<float>(client.Width());
            *h = static_cast<float>(client.Height());
        }
    }
}

// Accepts the ends in either order. From (10, 40) to (110, 20) with margin 1 it gives x 9, y 19,
// width 102 and height 22; the margin also keeps a level line from having an empty rectangle.
plat::RectF LineObject::Bounds(float x0, float y0, float x1, float y1) const {
    auto m = static_cast<float>(margin);
    float x = std::min(x0, x1) - m, y = std::min(y0, y1) - m;
    return plat::RectF{x, y, std::max(x0, x1) + m - x, std::max(y0, y1) + m - y};
}

plat::PointF LineObject::GetStart() const {
    float w, h;
    FrameSize(&w, &h);
    return plat::PointF{start[0] * w, start[1] * h};
}

plat::PointF LineObject::GetEnd() const {
    float w, h;
    FrameSize(&w, &h);
    return plat::PointF{end[0] * w, end[1] * h};
}

void LineObject::OnCreate() {
    if (!parent || !parent->GetHwnd())
        return;
    // Until GUI_REDRAW sets other ends, the line runs from the frame's top left to its bottom
    // right corner.
    start[0] = start[1] = 0;
    end[0] = end[1] = 1;
    rect = plat::RectF{rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2};
    ComputeRelativeRect(rect);
}

void LineObject::OnParentResize(int32_t w, int32_t h, int32_t) {
    if (!parent || (parent->IsResizeEnabled() == 0 && parent->IsRescaling() == 0))
        return;
    auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Only the rectangle changes here, the fractions stay: a start of 0.25 lies at 100 in a parent
    // 400 wide and at 200 in one 800 wide.
    SetRect(Bounds(start[0] * fw, start[1] * fh, end[0] * fw, end[1] * fh));
}

void LineObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    BaseObject::Command(cmd);
    switch (cmd->code) {
    case GUI_SET_VISIBLE: {
        int32_t v;
        if (cmd->data && cmd->size == 4) {
            std::memcpy(&v, cmd->data, 4);
            // Hiding repaints one pixel beyond the rectangle on each side, to clear the line from
            // the frame.
            if (v == 0)
                RepaintRect(plat::RectF{rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2});
        }
        break;
    }
    case GUI_REDRAW: {
        LineRedrawArgs a;
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof a))
            return;
        std::memcpy(&a, cmd->data, sizeof a);
        // Saved before SetRect overwrites it, because the repaint below has to cover the line's
        // former place too.
        plat::RectF old = rect;
        float w, h;
        FrameSize(&w, &h);
        // Without a client size the old fractions stay, while the rectangle still takes the new
        // pixel ends.
        if (w > 0 && h > 0) {
            start[0] = a.x1 / w;
            start[1] = a.y1 / h;
            end[0] = a.x2 / w;
            end[1] = a.y2 / h;
        }
        SetRect(Bounds(a.x1, a.y1, a.x2, a.y2));
        // New ends also show a line that was hidden.
        visible = 1;
        if (a.redraw) {
            float l = std::min(old.x, rect.x), t = std::min(old.y, rect.y);
            float r = std::max(old.Right(), rect.Right()), b = std::max(old.Bottom(), rect.Bottom());
            RepaintRect(plat::RectF{l, t, r - l, b - t});
        }
        break;
    }
    // The offset is an 8-byte double; it takes effect at the next paint, as nothing is repainted
    // here.
    case GUI_SET_LINE_OFFSET:
        if (cmd->data && cmd->size == 8)
            std::memcpy(&middleOffset, cmd->data, 8);
        break;
    default:
        break;
    }
}

plat::Pen LineObject::MakePen() const {
    // Styles 5 ("NULL") and 6 ("INSIDEFRAME") have no dash pattern, and a missing width
    // reads -1: both draw as a plain solid line, one pixel wide for the width.
    plat::Pen pen(backColor, width >= 1 ? static_cast<float>(width) : 1.0f);
    pen.dash =
        penStyle >= 1 && penStyle <= 4 ? static_cast<plat::DashStyle>(penStyle) : plat::DashStyle::Solid;
    return pen;
}

void LineObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || frame->GetType() != kElementInterface || !frame->IsVisible() || !canvas)
        return;
    // The clip only decides whether to draw at all; it is not set on the canvas.
    if (clip && !plat::Intersect(*clip, rect, nullptr))
        return;
    plat::Pen pen = MakePen();
    plat::PointF a = GetStart(), b = GetEnd();
    float x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    bool antiAlias = canvas->AntiAlias();
    // An elbow between ends at the same height has no vertical part, so it is drawn straight as
    // well.
    if (y0 == y1 || shape == kStraight) {
        canvas->DrawLine(pen, a, b);
        return;
    }
    // The x of the vertical segment. Ends at 100 and 300 with an offset of 20 put it at 180, so a
    // positive offset moves it left.
    auto g = static_cast<float>((x0 + x1) / 2 - middleOffset);
    if (shape == kPiecewise) {
        canvas->DrawLines(pen, {{x0, y0}, {g, y0}, {g, y1}, {x1, y1}});
        return;
    }
    // Every shape value other than straight and piecewise reaches this rounded elbow. The canvas
    // setting changed here is put back at the end.
    canvas->SetAntiAlias(true);
    float dy = std::fabs(y1 - y0);
    // Without a corner size the radius is a quarter of the height: 80 gives 20.
    float r = cornerSize > 0 ? static_cast<float>(cornerSize) : dy / 4;
    // c is the height of each corner's box. Radius 10 over a height of 80 gives 20 and leaves a
    // vertical piece of 60; over a height of 12 it gives 12, and the two flattened arcs meet
    // halfway with no piece between them.
    float c = dy > 2 * r ? 2 * r : dy;
    canvas->DrawLine(pen, {x0, y0}, {g - r, y0});
    if (y1 > y0) {
        // Angles run clockwise from the right. This arc goes from the top of its box at (g - r,
        // y0) to its right side at x = g, where the vertical part begins.
        canvas->DrawArc(pen, plat::RectF{g - 2 * r, y0, 2 * r, c}, 270, 90);
        if (dy > 2 * r)
            canvas->DrawLine(pen, {g, y0 + r}, {g, y1 - r});
        canvas->DrawArc(pen, plat::RectF{g, y1 - c, 2 * r, c}, 180, -90);
    } else {
        // For a line going up, the first box lies above y0 and the second below y1, so the corners
        // are mirrored.
        canvas->DrawArc(pen, plat::RectF{g - 2 * r, y0 - c, 2 * r, c}, 0, 90);
        if (dy > 2 * r)
            canvas->DrawLine(pen, {g, y0 - r}, {g, y1 + r});
        canvas->DrawArc(pen, plat::RectF{g, y1, 2 * r, c}, 180, 90);
    }
    canvas->DrawLine(pen, {g + r, y1}, {x1, y1});
    canvas->SetAntiAlias(antiAlias);
}

} // namespace toolkit
