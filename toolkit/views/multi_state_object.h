#pragma once
// MultiStateObject: the view of element type 3. It shows one picture of an image strip
// (the one of its current state) and serves for buttons, toggles, indicators and plain
// pictures; it reports presses, releases, double clicks, right clicks, pointer entry and
// exit, and, with "MotionTrackEnabled", the pointer's motion while the left button is held.
//
// Strips of controls keep the art's order of cells: 0 normal, 1 on, 2 disabled, 3
// highlighted. A disabled control of three or four cells therefore shows cell 2 whatever
// its state, so a toggle that is on does not look on while it cannot be used. Longer strips
// mean more by their cells and have no disabled cell at a fixed place: disabled, they show
// their normal cell 0 faded into the surface beneath, which gives the art's disabled tones.
//
// Hover: a strip with a hover offset shows the cell that far on while the pointer is over the
// enabled view; a hidden colour plate with a hover alpha (a row's selection tint) shows its
// colour faintly while the pointer is over its rectangle. Both follow the last pointer
// position the frame gave, so a view moved, shown or hidden under a still pointer is right.

#include <vector>

#include "toolkit/views/base_object.h"

namespace toolkit {

class MultiStateObject : public BaseObject {
public:
    MultiStateObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                     const GuiElement& element);
    ~MultiStateObject() override;

    void Command(const GuiCommand* cmd) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) override;
    void OnRButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseEnter(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseLeave() override;
    void OnPointerAt(int32_t x, int32_t y, bool inFrame) override;
    bool HasHoverPicture() const override { return hoverOffset > 0 || hoverAlpha > 0; }
    void Paint(const plat::RectF* clip) override;

    int32_t IsImageLoaded() const { return imageLoaded; }
    int32_t IsTracking() const { return tracking; }
    // Shown, with the pointer over it.
    bool IsPointerOver() const { return visible && PointerOnView(); }
    // The strip cell painted now: the state, its hover picture, or the disabled picture.
    int32_t ShownCell() const;
    // A hidden colour plate drawn at its hover alpha now.
    bool IsHoverTinted() const;
    // Disabled with a strip longer than four cells: ShownCell is drawn faded.
    bool IsDrawnFaded() const;
    // A control: it reports presses or releases (an indicator does not).
    bool IsControl() const { return mousePressEvent || mouseUnpressEvent; }
    bool IsShown() const { return visible != 0; }
    bool IsDisabled() const { return enabled == 0; }

private:
    bool PointerOnView() const { return pointerInFrame && HitTest(pointerX, pointerY); }

    int32_t motionTrackEnabled = 0;
    int32_t tracking = 0;
    int32_t lastX = 0, lastY = 0;
    uint32_t lastTick = 0;
    int32_t hoverOffset = 0;
    int32_t hoverAlpha = 0;
    bool pointerInFrame = false;
    int32_t pointerX = 0, pointerY = 0;
};

// The controls with a picture that a text line lies over (as their caption): those of its
// frame whose rectangle holds the text's centre, topmost first. Alternatives may share a
// place, so the caller takes the first one shown.
std::vector<const MultiStateObject*> ControlsUnder(const BaseObject& caption);

ObjectsWnd* CreateMultiStateObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                   const GuiElement& element);

// Shared by the views that draw from an image: the image's size, cut into the view's states,
// loaded through the cache for the view's file; null without one.
ImageEntry* LoadViewImage(ImageCache* cache, const std::u16string& fileName, int32_t stateCount);

} // namespace toolkit
