#pragma once
// SliderObject: the view of element type 10. It moves a cursor picture along a straight
// slot, vertical or horizontal, and holds a position between 0 (bottom or left end) and 1
// (top or right end) that the user changes by dragging the cursor, the wheel and the arrow
// keys; every change is reported through the host's value event. The track itself belongs
// to whatever lies behind the view.
//
// Cursor strips keep the art's order of cells: 0 normal, 1 current, 2 disabled, 3
// highlighted. A normal cursor shows its highlighted cell while the pointer is over it or
// while it is dragged.

#include "toolkit/views/base_object.h"

namespace toolkit {

inline constexpr int32_t kOrientationVertical = 1;
inline constexpr int32_t kOrientationHorizontal = 2;

// Geometry inside a slider or knob as fractions of the view's width (x values) and height
// (y values).
struct SlotFractions {
    float x = 0, y = 0, width = 1, height = 1;
};

// Where a slider's cursor is drawn for a position.
plat::RectF SliderCursorRect(const plat::RectF& view, const SlotFractions& slot, float cursorWidth,
                             float cursorHeight, int32_t orientation, double position);
// The position under a pointer coordinate (y for vertical, x for horizontal) with the grab
// offset, unclamped; 0 when the slot has no length (no division by zero).
double SliderPositionAt(const plat::RectF& view, const SlotFractions& slot, int32_t orientation,
                        float pointer, float grab);
// The step fraction: Step / (MaxValue - MinValue); 0 for an empty range.
double StepFraction(double step, double minValue, double maxValue);

class SliderObject : public BaseObject {
public:
    SliderObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                 const GuiElement& element);
    ~SliderObject() override;

    void Command(const GuiCommand* cmd) override;
    void SetRect(const plat::RectF& r) override;
    void OnCreate() override;
    void SetFocus() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) override;
    int32_t OnKeyDown(plat::WParam key, plat::LParam data) override;
    void OnPointerAt(int32_t x, int32_t y, bool inFrame) override;
    bool HasHoverPicture() const override;
    void Paint(const plat::RectF* clip) override;

    // Moves the position by d (clamped to 0 .. 1) and reports it when it changed.
    void StepBy(double d);
    // The creation step's conversion of slot area and cursor size into fractions.
    void ComputeFractions();

    double GetPosition() const { return position; }
    double GetStepFraction() const { return stepFraction; }
    int32_t IsDragging() const { return dragging; }
    int32_t IsDragLocked() const { return dragLock; }
    // False for a slider whose slot has no length or whose range is empty: it stays at its
    // minimum and ignores the user.
    bool IsMovable() const;
    plat::RectF CursorRect() const;
    // The strip cell painted now: the state, or the highlighted cell under the pointer.
    int32_t ShownCell() const;

private:
    float SlotLength() const;
    // Whether the last pointer position lies on the cursor where it is now.
    bool PointerOnCursor() const;
    // Repaints the cursor alone when its cell is no longer `before`.
    void RepaintCursorIfChanged(int32_t before);

    int32_t cursorSize[2] = {0, 0};
    plat::RectF cursorRect;
    plat::RectF slotArea;
    double position = 0.5;
    double speedSteps[3] = {1, 4, 8};
    double stepFraction = 0.01;
    bool rangeEmpty = false;
    int32_t dragging = 0;
    int32_t dragLock = 0;
    int32_t keysDisabled = 0;
    float cursorWidthFraction = 0, cursorHeightFraction = 0;
    float grabOffset = 0;
    // The pointer as the frame last told it; the cursor may move under a still pointer.
    bool pointerInFrame = false;
    int32_t pointerX = 0, pointerY = 0;
    SlotFractions slot;
    int32_t orientation = kOrientationVertical;
};

ObjectsWnd* CreateSliderObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                               const GuiElement& element);

} // namespace toolkit
