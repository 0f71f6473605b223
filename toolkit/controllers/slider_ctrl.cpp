/*
 * Keeps the value of a range control in user units and sends its view a position. Construction
 * reads the description's bounds and lets SettleRange put them in order before any value is
 * mapped. SetValue then goes from value to fraction to position, and GetValueAtPoint takes the way
 * back from a point in the view.
 */
#include "toolkit/controllers/slider_ctrl.h"

#include <algorithm>
#include <cmath>

#include "base/utilities.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"

namespace toolkit {

ValueCtrl::ValueCtrl(MainView* host_, int32_t id_, int32_t typeCode_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, typeCode_, element_) {}

// The order of the checks matters: bounds are swapped first, an empty range such as 5 to 5 becomes
// 0 to 100, and the logarithms come last. So an empty range with a log scale ends linear, as log10
// has no finite value at 0.
void ValueCtrl::SettleRange() {
    if (scale.minimum > scale.maximum)
        std::swap(scale.minimum, scale.maximum);
    if (scale.minimum == scale.maximum) {
        scale.minimum = 0;
        scale.maximum = 100;
    }
    if (scale.logScale) {
        if (scale.minimum > 0 && scale.maximum > 0) {
            scale.logMinimum = std::log10(scale.minimum);
            scale.logMaximum = std::log10(scale.maximum);
        } else {
            scale.logScale = 0;
            DebugPrint(u"WARNIG: Range non valido per la scala logaritmica [knob %d]\n", id);
        }
    }
}

// With a linear range 0 to 200, a slider stores 250 as 200 and sends 1.0; 50 is sent as 0.25.
void ValueCtrl::SetValue(double v) {
    if (v > scale.maximum)
        v = scale.maximum;
    if (v < scale.minimum)
        v = scale.minimum;
    value = v;
    double position = PositionOf(ValueToFraction(scale, v));
    Send(GUI_SET_POSITION, &position, sizeof position);
}

void ValueCtrl::SetRange(double a, double b) {
    scale.minimum = std::min(a, b);
    scale.maximum = std::max(a, b);
    ValueRangeArgs args{scale.minimum, scale.maximum};
    Send(GUI_SET_VALUE_RANGE, &args, sizeof args);
}

SliderCtrl::SliderCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ValueCtrl(host_, id_, kElementSlider, element_) {
    if (const SliderProps* p = element_ ? element_->Props<SliderProps>() : nullptr) {
        scale.minimum = p->minValue;
        scale.maximum = p->maxValue;
        defaultValue = p->defaultValue;
        scale.logScale = p->logScale;
        step = p->step;
        // The middle of the range as read, before any check.
        value = p->minValue + (p->maxValue - p->minValue) * 0.5;
    }
    SettleRange();
}

void SliderCtrl::SetDragLocked(int32_t flag) {
    dragLocked = flag;
    Send(GUI_SET_DRAG_LOCK, &flag, sizeof flag);
}

int32_t SliderCtrl::GetValueAtPoint(int32_t x, int32_t y, double* valueOut) {
    if (!dragLocked)
        return 0;
    int32_t point[2] = {x, y};
    double position = 0;
    int32_t hit = 0;
    // The view writes the position and the hit flag through these pointers; hit starts at 0, so an
    // unanswered command counts as a miss.
    ValueAtPointArgs args{point, &position, &hit};
    Send(GUI_VALUE_AT_POINT, &args, sizeof args);
    if (hit == 1 && valueOut)
        *valueOut = PositionToValue(position);
    return hit == 1 ? 1 : 0;
}

ObjectCtrl* CreateSliderCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new SliderCtrl(host, id, element);
}

} // namespace toolkit
