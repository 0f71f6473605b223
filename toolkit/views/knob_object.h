#pragma once
// KnobObject: the view of element type 11. It draws a body picture and moves a small cursor
// picture on an elliptical orbit between two angles. Its position runs from 0 at the start
// angle to 1 at the end angle (counter-clockwise); its value, which it reports, is
// 1 - position, so the value grows clockwise. It turns by circular dragging around its
// centre or by linear dragging, by the wheel and by the arrow keys.

#include "toolkit/views/base_object.h"
#include "toolkit/views/slider_object.h"

namespace toolkit {

// The orbit of a knob's cursor, as fractions of the view's size.
struct KnobOrbit {
    SlotFractions slot;
    double radiusX = 0, radiusY = 0; // of the cursor's centre
    double start = 0, end = 0;       // radians
};

// The cursor's centre for a position.
plat::PointF KnobCursorCentre(const plat::RectF& view, const KnobOrbit& orbit, double position);
// Start and end angles in radians from "AngleRange" in degrees: swapped when reversed,
// -45 .. 225 when equal.
void KnobAngles(double startDegrees, double endDegrees, double* start, double* end);
// Circular dragging: the position for a pointer at (x, y) around the centre (cx, cy), from
// the current angle; a move across the gap of the sweep (more than half a turn) keeps it.
double KnobCircularPosition(double cx, double cy, double x, double y, double currentAngle, double start,
                            double end);
// Linear dragging: the position after the pointer moved from (lastX, lastY) to (x, y)
// around the centre; moving right or up turns towards the end of the value range.
double KnobLinearPosition(double position, double cx, double cy, double x, double y, double lastX,
                          double lastY, double moveWidth, double moveHeight);

class KnobObject : public BaseObject {
public:
    KnobObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
               const GuiElement& element);
    ~KnobObject() override;

    void Command(const GuiCommand* cmd) override;
    void SetRect(const plat::RectF& r) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) override;
    void OnRButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) override;
    int32_t OnKeyDown(plat::WParam key, plat::LParam data) override;
    void Paint(const plat::RectF* clip) override;

    // Moves the position by d (clamped) and reports the value, changed or not.
    void StepBy(double d);
    void ComputeFractions();
    void SetFrame(int32_t cursorState, int32_t redraw);

    double GetPosition() const { return position; }
    double GetStepFraction() const { return stepFraction; }
    int32_t IsActive() const { return active; }
    int32_t IsDragging() const { return dragging; }
    // False for a knob without a slot area, with an empty range, or dragged linearly without
    // a move area: it stays at its minimum and ignores the user.
    bool IsMovable() const;
    plat::RectF CursorRect() const;
    const KnobOrbit& GetOrbit() const { return orbit; }

private:
    plat::RectF cursorRect;
    int32_t cursorSize[2] = {0, 0};
    int32_t moveArea[2] = {20, 20};
    int32_t lastX = 0, lastY = 0;
    double position = 0.5;
    double speedSteps[3] = {1, 4, 8};
    double stepFraction = 0.01;
    bool rangeEmpty = false;
    int32_t circular = 1;
    int32_t active = 1;
    plat::RectF slotArea;
    int32_t cursorState = 0;
    int32_t cursorStates = 1;
    std::u16string cursorFile;
    ImageEntry* cursorImage = nullptr;
    double cursorWidthFraction = 0, cursorHeightFraction = 0;
    KnobOrbit orbit;
    int32_t dragging = 0;
};

ObjectsWnd* CreateKnobObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                             const GuiElement& element);

} // namespace toolkit
