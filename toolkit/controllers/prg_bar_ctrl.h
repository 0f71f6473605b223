#pragma once
// PrgBarCtrl: the controller of a progress bar (type 6); the view clamps the value.

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class PrgBarCtrl : public ObjectCtrl {
public:
    PrgBarCtrl(MainView* host, int32_t id, const GuiElement* element);

    // Stores the value (unclamped) and, when bound, sends code 12 with it.
    int32_t SetValue(double v);
    // When bound: min and max in order, code 84.
    void SetRange(double a, double b);
    // Code 12 with the stored value, then the base refresh.
    void Refresh(int32_t a, int32_t b, int32_t onlyIfChanged) override;

    double GetValue() const { return value; }
    double GetMin() const { return minimum; }
    double GetMax() const { return maximum; }

private:
    double minimum = 0;
    double maximum = 100;
    double value = 0; // starts at the minimum
};

ObjectCtrl* CreatePrgBarCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
