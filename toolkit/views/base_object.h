#pragma once
// BaseObject: the base of every drawn view. A view lives in the child list of one frame,
// draws itself into the frame's back buffer, receives input from the frame and commands
// from the host's command hub, and reports what the user did only through the host's event
// operations (the raisers below). Views and controllers never point at each other.
//
// A view class overrides the operations it needs; Command handles its own codes and passes
// the rest on to BaseObject::Command, which handles the codes every view understands.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/draw/region.h"
#include "toolkit/description/gui_element.h"
#include "toolkit/views/objects_wnd.h"

namespace toolkit {

// The screen density the description's sizes and text are laid out for.
inline constexpr float kDesignDpi = 96.0f;
// The window property a view keeps a subclassed native window's previous procedure under.
inline constexpr char kPropPreviousProc[] = "AN_WP";

class ImageCache;
class ImageEntry;

class BaseObject : public ObjectsWnd {
public:
    BaseObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
               const GuiElement& element);
    ~BaseObject() override;

    // ---- the virtual operations, in their order ----
    void Command(const GuiCommand* cmd) override;
    // Follows the parent's size when the parent is resizable or being rescaled.
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    virtual void SetRect(const plat::RectF& r);
    virtual void OnCreate() {}
    // Keyboard focus to the frame's window; the frame's focus view becomes this view.
    virtual void SetFocus();
    virtual void OnSize(int32_t, int32_t, int32_t) {}
    virtual void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) { (void)x, (void)y, (void)keys; }
    virtual void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) { (void)x, (void)y, (void)keys; }
    virtual void OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) { (void)x, (void)y, (void)keys; }
    virtual void OnRButtonDown(int32_t x, int32_t y, uint32_t keys) { (void)x, (void)y, (void)keys; }
    virtual void OnRButtonUp(int32_t x, int32_t y, uint32_t keys) { (void)x, (void)y, (void)keys; }
    // Non-zero when the view took the move (the frame then raises no mouse-move event).
    virtual int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) {
        (void)x, (void)y, (void)keys;
        return 0;
    }
    // x and y in screen pixels, as the wheel message gives them.
    virtual void OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) { (void)x, (void)y, (void)wParam; }
    virtual void OnMouseLeave() {}
    // Where the pointer is over the frame (inFrame false: it left the frame), told to every
    // view whether or not it is the one hit, so a view under a caption still knows.
    virtual void OnPointerAt(int32_t x, int32_t y, bool inFrame) { (void)x, (void)y, (void)inFrame; }
    virtual bool HasHoverPicture() const { return false; }
    virtual void OnKillFocus(plat::Hwnd gaining) { (void)gaining; }
    virtual void OnSetFocus(plat::Hwnd) {}
    virtual void OnEnable(int32_t) {}
    virtual void OnMouseEnter(int32_t x, int32_t y, uint32_t keys) { (void)x, (void)y, (void)keys; }
    virtual int32_t OnKeyDown(plat::WParam key, plat::LParam data) {
        (void)key, (void)data;
        return 0;
    }
    virtual int32_t OnKeyUp(plat::WParam key, plat::LParam data) {
        (void)key, (void)data;
        return 0;
    }
    virtual void OnCommand(plat::WParam, plat::LParam) {}
    virtual void OnNotify(plat::WParam, plat::LParam) {}
    virtual void OnVScroll(plat::WParam, plat::LParam) {}
    virtual void OnTimer(uintptr_t, plat::LParam) {}
    virtual int32_t OnUserMessage(plat::Hwnd, uint32_t, plat::WParam, plat::LParam) { return 0; }
    virtual int32_t OnClose() { return 1; }
    virtual void OnShowWindow(int32_t) {}
    virtual int32_t IsEnabled() { return enabled; }
    virtual int32_t IsVisible() { return visible; }
    // Draws the whole view into the frame's back buffer.
    virtual void Refresh() { Paint(nullptr); }
    // Draws the view, clipped to clip when given.
    virtual void Paint(const plat::RectF* clip) { (void)clip; }
    // Adds the view's own pixels (views with a surface of their own) to a picture of the frame.
    virtual void PaintSnapshot(plat::Surface& target) { (void)target; }

    // ---- hooks for view classes of later kinds ----
    // A list item from the host's AddItem (list and combo box views).
    virtual void AddItem(const char16_t* text, int32_t value) { (void)text, (void)value; }
    // A layout view recomputes the placement of its members; false when it does not
    // (not a layout, or one that keeps hidden members in place).
    virtual bool RecomputeLayout() { return false; }
    // Combo boxes: whether the drop-down list is open, and where it lies.
    virtual bool IsListOpen() const { return false; }
    virtual plat::RectF GetListRect() const { return {}; }
    virtual void CloseList() {}

    // ---- plain operations ----
    const plat::RectF& GetRect() const { return rect; }
    // Whether a point of the frame's client area hits the view: its hit region when it has
    // one, else its rectangle (left and top edges in, right and bottom out).
    bool HitTest(int32_t x, int32_t y) const;
    // Rebuilds hitRegion from hitShape for the current rect (nothing for a view without a
    // shape; a shape that makes no region leaves the rectangle to decide hits).
    void RebuildHitRegion();
    // Turns the shape's pixel offsets into fractions of the view's size, then rebuilds the
    // region. The points are divided only once: later calls only rebuild the region.
    void NormaliseHitShape();
    const HitShape& GetHitShape() const { return hitShape; }
    // Changes the state when it lies in 0 .. stateCount - 1 and differs; repaints on request.
    void SetState(int32_t newState, int32_t redraw);
    int32_t GetState() const { return state; }
    int32_t GetStateCount() const { return stateCount; }
    plat::Argb GetBackColor() const { return backColor; }
    int32_t GetLayoutId() const { return layoutId; }
    plat::Surface* GetParentDC() const;
    plat::Canvas* GetParentGraphics() const;
    int32_t IsParentResizeEnabled() const;
    int32_t IsParentRedrawLocked() const;
    int32_t SetTransparent(int32_t flag) {
        transparent = flag;
        return 0;
    }
    InterfaceUI* GetFrame() const;

    // ---- event raisers: each is one call of the host's event operation ----
    int32_t RaiseClick(int32_t zero, int32_t detail);
    int32_t RaiseRightClick(int32_t x, int32_t y, int32_t keys);
    int32_t RaiseButton(int32_t pressed, int32_t inside, int32_t x, int32_t y, int32_t keys);
    int32_t RaiseGridCell(int32_t rowFlag, int32_t a, int32_t b, int32_t part);
    int32_t RaiseMotion(int32_t dx, int32_t dy, int32_t elapsedMs);
    int32_t RaiseSpare(int32_t a, int32_t b);
    int32_t RaiseValueChanged(double value);
    int32_t RaisePointMoved(int32_t index, double x, double y, int32_t keys);
    int32_t RaisePointSelected(int32_t index, int32_t selected);
    int32_t RaisePointButton(int32_t index, int32_t pressed);
    int32_t RaiseDoubleClick(int32_t x, int32_t y, int32_t detail);
    int32_t RaiseHoverChange(int32_t code, const void* data, int32_t size);
    int32_t RaiseSelect(int32_t index);
    int32_t RaiseMouseMove(int32_t x, int32_t y, int32_t keys);
    int32_t RaiseWheel(int32_t x, int32_t y, plat::WParam wParam, const void* data, int32_t zero);
    int32_t RaiseTextEntered(const char16_t* text);
    int32_t RaiseKey(plat::WParam key, plat::LParam data, int32_t down);
    int32_t RaiseMixerPin(int32_t a, int32_t b, int32_t side, int32_t x, int32_t y, int32_t pressed,
                          int32_t doubleClick);
    int32_t RaiseTextTick(int32_t count);
    int32_t RaiseTreeLabelEdited(int32_t key, int32_t group, const char16_t* text);
    int32_t RaiseTreeSelect(int32_t key, int32_t group, int32_t dropped);
    int32_t RaiseTreeDrop(int32_t key, int32_t newGroup, int32_t one);
    int32_t RaiseScroll(int32_t position);

protected:
    // Loads the view's image: the view takes the size of one state and joins its layout.
    // False when there is no image. Defined with the view classes, which alone call it.
    bool LoadStateImage();
    // Repaints r of the frame's window at once (nothing when the parent is no frame).
    void RepaintRect(const plat::RectF& r);
    // Repaints the whole pixels r touches: a part of a view repainted within a pixel would
    // blend that pixel's edge twice.
    void RepaintPixels(const plat::RectF& r);
    // After commands 1 and 3: the layout view this view belongs to re-lays its members, or r
    // is repainted.
    void LayoutAwareRefresh(const plat::RectF& r);
    // Called by SetRect after the rectangle changed; the base rebuilds the hit region.
    virtual void BuildHitRegion() { RebuildHitRegion(); }

    int32_t imageLoaded = 0;
    int32_t transparent = 0;
    int32_t editValue = 0; // the edit box's own word
    ImageCache* imageCache = nullptr;
    ImageEntry* image = nullptr;
    int32_t state = 0;
    int32_t stateCount = 1;
    int32_t visible = 1;
    int32_t enabled = 1;
    std::u16string fileName;
    plat::Argb backColor = 0;
    plat::Argb initialBackColor = 0;
    plat::RectF rect;
    int32_t layoutId = -1;
    std::unique_ptr<plat::Region> hitRegion;
    HitShape hitShape;
    bool hitShapeNormalised = false;
    int32_t dblClickEnable = 0;
    int32_t mousePressEvent = 0;
    int32_t mouseUnpressEvent = 0;
    int32_t pressed = 0;
};

// The ARGB background of an element: its alpha's low byte over its colour reference; a
// colour of -1 (none) gives white.
plat::Argb ElementBackColor(const GuiElement& element);

} // namespace toolkit
