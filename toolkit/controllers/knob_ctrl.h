#pragma once
// KnobCtrl: the controller of a knob (type 11). Like the slider's, but the knob's view
// holds 1 - fraction, so the controller sends that; a knob keeps no step.

#include "toolkit/controllers/slider_ctrl.h"

namespace toolkit {

class KnobCtrl : public ValueCtrl {
public:
    KnobCtrl(MainView* host, int32_t id, const GuiElement* element);

    // The knob answers its log minimum here, as callers of the shared accessor expect.
    double GetStep() const override { return scale.logMinimum; }
    // Code 60 when bound: 0 hides the cursor and makes the view ignore the pointer.
    void SetActive(int32_t flag);

protected:
    double PositionOf(double fraction) const override { return 1 - fraction; }
};

ObjectCtrl* CreateKnobCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
