/*
 * Loads a knob's range, default and scale mode from its element, then has SettleRange work on
 * them.
 */
#include "toolkit/controllers/knob_ctrl.h"

#include "toolkit/host/gui_command.h"

namespace toolkit {

KnobCtrl::KnobCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ValueCtrl(host_, id_, kElementKnob, element_) {
    // A placeholder has no element, so the range and default keep the values the base class gave
    // them.
    if (const KnobProps* p = element_ ? element_->Props<KnobProps>() : nullptr) {
        scale.minimum = p->minValue;
        scale.maximum = p->maxValue;
        defaultValue = p->defaultValue;
        scale.logScale = p->logScale;
    }
    // The value starts at 50 whatever the range.
    SettleRange();
}

void KnobCtrl::SetActive(int32_t flag) {
    // A placeholder sends nothing, and the flag is not stored here.
    if (Bound())
        Send(GUI_SET_ACTIVE, &flag, sizeof flag);
}

ObjectCtrl* CreateKnobCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new KnobCtrl(host, id, element);
}

} // namespace toolkit
