/*
 * Keeps a progress bar's range and value on the controller side and pushes them to the view by
 * commands, sent only while bound; the value is stored even when unbound, so a later Refresh can
 * deliver it.
 */
#include "toolkit/controllers/prg_bar_ctrl.h"

#include <algorithm>

#include "toolkit/host/gui_command.h"

namespace toolkit {

PrgBarCtrl::PrgBarCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementPrgBar, element_) {
    if (const PrgBarProps* p = element_ ? element_->Props<PrgBarProps>() : nullptr) {
        minimum = p->minValue;
        maximum = p->maxValue;
    }
    value = minimum;
}

int32_t PrgBarCtrl::SetValue(double v) {
    value = v;
    if (Bound())
        Send(GUI_SET_PROGRESS, &v, sizeof v);
    return 1;
}

// A call before binding leaves the old range in place; SetRange(10, 2) on a bound bar stores and
// sends 2, 10.
void PrgBarCtrl::SetRange(double a, double b) {
    if (!Bound())
        return;
    minimum = std::min(a, b);
    maximum = std::max(a, b);
    ValueRangeArgs args{minimum, maximum};
    Send(GUI_SET_PROGRESS_RANGE, &args, sizeof args);
}

void PrgBarCtrl::Refresh(int32_t a, int32_t b, int32_t onlyIfChanged) {
    if (Bound()) {
        double v = value;
        Send(GUI_SET_PROGRESS, &v, sizeof v);
    }
    ObjectCtrl::Refresh(a, b, onlyIfChanged);
}

ObjectCtrl* CreatePrgBarCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new PrgBarCtrl(host, id, element);
}

} // namespace toolkit
