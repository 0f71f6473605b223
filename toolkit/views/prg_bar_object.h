#pragma once
// PrgBarObject: the view of element type 6, a passive bar that shows a value between a
// minimum and a maximum by drawing part of its "full" picture (state 1 of its strip) over
// its "empty" one (state 0). It raises no events.

#include "toolkit/views/base_object.h"

namespace toolkit {

// The filled part of a bar for value in minimum .. maximum: its rectangle in the view and
// the matching part of the full picture (frame size fw x fh). False when nothing is filled
// (an empty range). An inverted bar fills the same length from the right or top end.
bool ProgressFill(const plat::RectF& view, double minimum, double maximum, double value, int32_t orientation,
                  int32_t inverted, float fw, float fh, plat::RectF* fill, plat::RectF* source);

class PrgBarObject : public BaseObject {
public:
    PrgBarObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                 const GuiElement& element);
    ~PrgBarObject() override;

    void Command(const GuiCommand* cmd) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override;
    void Paint(const plat::RectF* clip) override;

    double GetMinimum() const { return minimum; }
    double GetMaximum() const { return maximum; }
    double GetValue() const { return value; }
    int32_t GetOrientation() const { return orientation; }

private:
    double minimum = 0;
    double maximum = 100;
    double value = 0;
    int32_t orientation = 2;
    int32_t inverted = 0;
    int32_t trackingAllowed = 0;
    int32_t tracking = 0;
    int32_t lastX = 0, lastY = 0;
};

ObjectsWnd* CreatePrgBarObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                               const GuiElement& element);

} // namespace toolkit
