/*
 * Turns calls on a text line into commands for its view and remembers the last colour set; the
 * constructor hands the description's initial text, if there is one, to the host.
 */
#include "toolkit/controllers/text_line_ctrl.h"

#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/text_line_object.h"

namespace toolkit {

TextLineCtrl::TextLineCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementTextLine, element_) {
    const TextLineProps* p = GetProps();
    if (element && host && p && !p->initText.empty())
        host->SetText(id, kElementTextLine, p->initText.c_str());
}

int32_t TextLineCtrl::SetTextColor(int32_t color) {
    textColor = color;
    return Send(GUI_SET_TEXT_COLOR, &color, 4);
}

// Dimming goes through SetTextColor, so GetTextColor answers the dimmed colour, or 0 after it is
// lifted.
int32_t TextLineCtrl::SetDimmed(bool dimmed) {
    // Lines take RGB without alpha; 0 is the element's own colour.
    return SetTextColor(dimmed ? static_cast<int32_t>(kDisabledCaptionColor & 0xFFFFFFu) : 0);
}

int32_t TextLineCtrl::FitToText() {
    return Send(GUI_FIT_TO_TEXT, nullptr, 0);
}

// The view fills the rectangle in place; it starts at zeros, so an unanswered command yields an
// empty rectangle.
plat::RectF TextLineCtrl::MeasureText() {
    RectArgs r{0, 0, 0, 0};
    Send(GUI_MEASURE_TEXT, &r, sizeof r);
    return plat::RectF{r.x, r.y, r.width, r.height};
}

int32_t TextLineCtrl::SetScrolling(int32_t flag) {
    return Send(GUI_SET_SCROLLING, &flag, 4);
}

ObjectCtrl* CreateTextLineCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new TextLineCtrl(host, id, element);
}

} // namespace toolkit
