/*
 * Places lines by sending their end points to the view. A plain line takes the points from its
 * caller, while a connection works them out from the rectangles of two other views, or for mixer
 * pins sends only the offset. The connection also remembers the two ids, its connected flag and
 * its last colour.
 */
#include "toolkit/controllers/line_ctrl.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

LineCtrl::LineCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementLine, element_) {
    if (const LineProps* p = record.Props<LineProps>())
        width = p->width;
}

ObjectCtrl* LineCtrl::Create(MainView* host, int32_t id, const GuiElement* element) {
    return new LineCtrl(host, id, element);
}

void LineCtrl::SetLine(float x1, float y1, float x2, float y2, int32_t redraw) {
    if (!Bound())
        return;
    LineRedrawArgs a{x1, y1, x2, y2, redraw};
    Send(GUI_REDRAW, &a, sizeof a);
    record.visible = 1;
}

ConnectionCtrl::ConnectionCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : LineCtrl(host_, id_, element_) {
    if (element_)
        color = ElementBackColor(record);
}

ObjectCtrl* ConnectionCtrl::Create(MainView* host, int32_t id, const GuiElement* element) {
    return new ConnectionCtrl(host, id, element);
}

int32_t ConnectionCtrl::Connect(int32_t first, int32_t second, int32_t redraw, double offset) {
    if (!host)
        return 0;
    std::vector<ObjectsWnd*> a, b;
    // An id may have several views; only the first one found for it is used.
    if (host->FindViewsById(first, &a) == 0 || host->FindViewsById(second, &b) == 0)
        return 0;
    auto* va = dynamic_cast<BaseObject*>(a[0]);
    auto* vb = dynamic_cast<BaseObject*>(b[0]);
    if (!va || !vb)
        return 0;
    plat::RectF ra = va->GetRect(), rb = vb->GetRect();
    // For a first view at x 10, y 20, 100 wide and 25 high, x1 is 110 and y1 is floor(32.5) = 32;
    // the line then starts at 109, one pixel inside the edge.
    float x1 = ra.Right(), y1 = std::floor(ra.y + ra.height / 2);
    float x2 = rb.x, y2 = std::floor(rb.y + rb.height / 2);
    connected = 1;
    firstId = first;
    secondId = second;
    // Written directly, so that a later Disconnect sees a change from 1 to 0 and really sends the
    // hide command.
    record.visible = 1;
    Send(GUI_SET_LINE_OFFSET, &offset, sizeof offset);
    SetLine(x1 - 1, y1, x2, y2, redraw);
    return 1;
}

int32_t ConnectionCtrl::ConnectPins(MixerCtrl*, int32_t, int32_t pin1, int32_t first, int32_t, int32_t,
                                    int32_t second) {
    connected = 1;
    firstId = first;
    secondId = second;
    record.visible = 1;
    // With pinSpacing 2, pin 1 gives 0 and pin 3 gives 2 * 2.0 * 2 = 8; the sign of the pin does
    // not matter.
    double offset = pinSpacing * 2.0 * (std::abs(pin1) - 1);
    Send(GUI_SET_LINE_OFFSET, &offset, sizeof offset);
    return 1;
}

int32_t ConnectionCtrl::Disconnect() {
    connected = 0;
    firstId = secondId = -1;
    return SetVisible(0);
}

void ConnectionCtrl::SetColor(plat::Argb newColor, int32_t force) {
    if (newColor == color && !force)
        return;
    color = newColor;
    // force also fills the redraw field of the arguments, besides getting past the check for an
    // equal colour.
    BackColorArgs a{force, newColor};
    Send(GUI_SET_BACK_COLOR, &a, sizeof a);
}

} // namespace toolkit
