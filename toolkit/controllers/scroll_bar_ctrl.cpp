/*
 * Forwards a scroll bar's range and position to its view as commands; it keeps no copy of either,
 * so a call made while the controller is unbound is lost and has to be repeated after binding.
 */
#include "toolkit/controllers/scroll_bar_ctrl.h"

#include "toolkit/host/gui_command.h"

namespace toolkit {

ScrollBarCtrl::ScrollBarCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementScrollBar, element_) {}

void ScrollBarCtrl::SetRange(int32_t minimum, int32_t maximum) {
    if (!Bound())
        return;
    ScrollRangeArgs args{minimum, maximum};
    Send(GUI_SET_SCROLL_RANGE, &args, sizeof args);
}

void ScrollBarCtrl::SetValue(int32_t position) {
    if (Bound())
        Send(GUI_SET_SCROLL_POS, &position, sizeof position);
}

ObjectCtrl* CreateScrollBarCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new ScrollBarCtrl(host, id, element);
}

} // namespace toolkit
