#pragma once
// SliderCtrl: the controller of a slider (type 10). It keeps the value in user units and
// sends the view only a position between 0 and 1 (command 13); the mapping is linear or
// logarithmic in base 10. ValueCtrl holds what sliders and knobs share, so its accessors
// serve both.

#include "toolkit/controllers/object_ctrl.h"
#include "toolkit/controllers/value_scale.h"

namespace toolkit {

class ValueCtrl : public ObjectCtrl {
public:
    double GetValue() const { return value; }
    double GetMin() const { return scale.minimum; }
    double GetMax() const { return scale.maximum; }
    double GetDefaultValue() const { return defaultValue; }
    // A slider's step; a knob keeps none and answers its log minimum (1 when linear).
    virtual double GetStep() const = 0;
    int32_t IsLogScale() const { return scale.logScale; }
    const ValueScale& GetScale() const { return scale; }

    // The value for a position; no clamping, no command.
    double PositionToValue(double position) const { return FractionToValue(scale, position); }
    void SetValueFromPosition(double position) { value = PositionToValue(position); }
    // Clamps the value to the range, stores it and sends its position (code 13), bound or not.
    virtual void SetValue(double v);
    void ResetValue() { SetValue(defaultValue); }
    // min and max in order; code 34 {min, max}. The log bounds and the value stay.
    void SetRange(double a, double b);

protected:
    ValueCtrl(MainView* host, int32_t id, int32_t typeCode, const GuiElement* element);
    // The checks of construction: order, empty range, a log range that includes 0.
    void SettleRange();
    // The position command 13 carries for a fraction.
    virtual double PositionOf(double fraction) const { return fraction; }

    ValueScale scale;
    double value = 50;
    double defaultValue = 50;
};

class SliderCtrl : public ValueCtrl {
public:
    SliderCtrl(MainView* host, int32_t id, const GuiElement* element);

    double GetStep() const override { return step; }
    void SetDefaultValue(double v) { defaultValue = v; }
    void InitValue(double v, double defaultV) {
        value = v;
        defaultValue = defaultV;
    }
    // Stores the flag and sends code 82 with it.
    void SetDragLocked(int32_t flag);
    int32_t IsDragLocked() const { return dragLocked; }
    // 0 at once unless drag-locked; else 1 when (x, y) lies in the view, with *value the
    // value under the point (left unchanged otherwise).
    int32_t GetValueAtPoint(int32_t x, int32_t y, double* valueOut);

private:
    double step = 1.0;
    int32_t dragLocked = 0;
};

ObjectCtrl* CreateSliderCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
