/*
 * Turns drags, wheel turns and arrow keys into a position from 0 to 1 and draws a cursor picture
 * at the matching place. OnCreate loads the picture and converts the slot and cursor size into
 * fractions of the view, so later drawing and hit tests work from the current rectangle at
 * whatever size it has. SliderCursorRect maps a position to pixels and SliderPositionAt maps
 * pixels back; they must stay inverse to each other, or the cursor drifts away from the pointer
 * during a drag. A press sets the drag flag and grab offset that moves use and the release clears.
 * Code that can change the highlighted cell reads ShownCell first and then repaints if it differs.
 */
#include "toolkit/views/slider_object.h"

#include <algorithm>
#include <cstring>

#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/layout_object.h"
#include "toolkit/views/multi_state_object.h"

namespace toolkit {

// The cursor's centre, not its edge, runs along the slot, so half the cursor size is taken off. A
// vertical slider counts from the bottom, hence 1 - p. With a view 100 high at y 0, slot y 0.1,
// slot height 0.8 and cursor height 0.1, position 1 puts the top at 5 and position 0 at 85.
plat::RectF SliderCursorRect(const plat::RectF& v, const SlotFractions& s, float cw, float ch,
                             int32_t orientation, double position) {
    float p = static_cast<float>(position);
    plat::RectF r{0, 0, cw * v.width, ch * v.height};
    if (orientation == kOrientationHorizontal) {
        r.y = v.y + (s.height / 2 + s.y - ch / 2) * v.height;
        r.x = v.x + (p * s.width + s.x - cw / 2) * v.width;
    } else {
        r.x = v.x + (s.width / 2 + s.x - cw / 2) * v.width;
        r.y = v.y + ((1 - p) * s.height + s.y - ch / 2) * v.height;
    }
    return r;
}

// Measures back from the slot's far end to the cursor centre, which is the pointer less the grab
// offset. In a view 100 wide at x 0 with slot x 0.1 and width 0.8, a pointer at 70 gives 1 - (90 -
// 70) / 80 = 0.75. Callers clamp the result, since a pointer beyond the slot gives values outside
// 0 .. 1.
double SliderPositionAt(const plat::RectF& v, const SlotFractions& s, int32_t orientation, float c, float g) {
    if (orientation == kOrientationHorizontal) {
        float span = v.width * s.width;
        if (!(span > 0))
            return 0;
        return 1.0 - static_cast<double>(((s.x + s.width) * v.width + v.x - (c - g)) / span);
    }
    float span = s.height * v.height;
    if (!(span > 0))
        return 0;
    return static_cast<double>(((s.y + s.height) * v.height + v.y - (c - g)) / span);
}

namespace {

// Index of the highlighted cell, so a strip needs at least four cells to have one.
constexpr int32_t kHighlightedCell = 3;

} // namespace

// Converts a step in the element's own units into the 0 .. 1 scale of the position: a step of 5 in
// 0 .. 200 gives 0.025.
double StepFraction(double step, double minValue, double maxValue) {
    double range = maxValue - minValue;
    return range != 0 ? step / range : 0;
}

SliderObject::SliderObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                           const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    transparent = element.transparent;
    if (const SliderProps* p = element.Props<SliderProps>()) {
        cursorSize[0] = p->cursorSize[0];
        cursorSize[1] = p->cursorSize[1];
        // Still relative to the view's corner at this point; OnCreate adds the view's origin.
        slotArea = p->slotArea;
        std::copy_n(p->speedSteps, 3, speedSteps);
        stepFraction = StepFraction(p->step, p->minValue, p->maxValue);
        rangeEmpty = p->maxValue == p->minValue;
        keysDisabled = p->disableKeyDown;
        orientation = p->orientation;
        hitShape = p->sensibleArea;
        // Comes after the assignment of hitShape, so that the region is built for this element's
        // shape.
        RebuildHitRegion();
    }
}

SliderObject::~SliderObject() = default;

float SliderObject::SlotLength() const {
    return orientation == kOrientationHorizontal ? slot.width * rect.width : slot.height * rect.height;
}

// Guards the changes of position made by dragging, stepping and commands. It depends on the slot
// fractions and the current rectangle, so the answer can change when the view is resized.
bool SliderObject::IsMovable() const {
    return !rangeEmpty && SlotLength() > 0;
}

plat::RectF SliderObject::CursorRect() const {
    return SliderCursorRect(rect, slot, cursorWidthFraction, cursorHeightFraction, orientation, position);
}

bool SliderObject::PointerOnCursor() const {
    return pointerInFrame && visible && HitTest(pointerX, pointerY) &&
           CursorRect().Contains(static_cast<float>(pointerX), static_cast<float>(pointerY));
}

int32_t SliderObject::ShownCell() const {
    // Only the normal cursor lights: the current and disabled cells say more.
    if (state == 0 && enabled && stateCount > kHighlightedCell && (dragging || PointerOnCursor()))
        return kHighlightedCell;
    return state;
}

bool SliderObject::HasHoverPicture() const {
    return stateCount > kHighlightedCell;
}

// The caller must read ShownCell before it changes the pointer, drag or other state behind it, and
// pass that value here. Comparing cells avoids a repaint for each pointer move that leaves the
// picture as it was.
void SliderObject::RepaintCursorIfChanged(int32_t before) {
    if (ShownCell() != before)
        RepaintPixels(CursorRect());
}

void SliderObject::OnPointerAt(int32_t x, int32_t y, bool inFrame) {
    const int32_t before = ShownCell();
    pointerInFrame = inFrame;
    pointerX = x;
    pointerY = y;
    RepaintCursorIfChanged(before);
}

void SliderObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->code) {
    // The payload is a double already on the 0 .. 1 scale. Unlike a drag or a step, this branch
    // raises no value event. It ends with a break, so the base class receives the command as well.
    case GUI_SET_POSITION: {
        if (!cmd->data || cmd->size != 8)
            break;
        double v;
        std::memcpy(&v, cmd->data, 8);
        // A slider that cannot move stays at its minimum.
        if (IsMovable())
            position = v;
        RepaintRect(rect);
        break;
    }
    case GUI_SET_STATE: {
        int32_t s;
        if (cmd->data && cmd->size >= 4) {
            std::memcpy(&s, cmd->data, 4);
            SetState(s, 1);
        }
        return;
    }
    // Tells the host which position lies under a point without moving the slider. The answer goes
    // out through pointers in the payload, so the size must match exactly. The hit flag is cleared
    // first, which makes each later early return read as a miss.
    case GUI_VALUE_AT_POINT: {
        ValueAtPointArgs a;
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof a))
            break;
        std::memcpy(&a, cmd->data, sizeof a);
        if (!a.hit)
            return;
        *a.hit = 0;
        if (!a.point || !a.value)
            return;
        auto x = static_cast<float>(a.point[0]), y = static_cast<float>(a.point[1]);
        if (!rect.Contains(x, y))
            return;
        // A point inside the view but past the slot's end is clamped to that end. The middle value
        // remains for an orientation that is neither vertical nor horizontal.
        double p = 0.5;
        if (orientation == kOrientationVertical || orientation == kOrientationHorizontal)
            p = std::clamp(
                SliderPositionAt(rect, slot, orientation, orientation == kOrientationHorizontal ? x : y, 0),
                0.0, 1.0);
        *a.value = p;
        *a.hit = 1;
        return;
    }
    // While the lock is set, a drag no longer moves the cursor; OnMouseMove reports plain mouse
    // moves instead.
    case GUI_SET_DRAG_LOCK: {
        if (cmd->data && cmd->size >= 4)
            std::memcpy(&dragLock, cmd->data, 4);
        return;
    }
    default:
        break;
    }
    BaseObject::Command(cmd);
}

void SliderObject::SetRect(const plat::RectF& r) {
    // Copied before the base call, because the scale factors below need the previous rectangle.
    plat::RectF old = rect;
    BaseObject::SetRect(r);
    // Slot area and cursor rectangle keep their offsets and sizes relative to the view.
    float sx = old.width > 0 ? r.width / old.width : 1, sy = old.height > 0 ? r.height / old.height : 1;
    // A slot starting 10 pixels into a view 100 wide starts 20 pixels into it once the view is 200
    // wide. A view that had no size uses a factor of 1, which avoids a division by zero. The slot
    // fractions need no change here, being relative already.
    auto follow = [&](plat::RectF& a) {
        a = plat::RectF{r.x + (a.x - old.x) * sx, r.y + (a.y - old.y) * sy, a.width * sx, a.height * sy};
    };
    follow(slotArea);
    follow(cursorRect);
}

void SliderObject::OnCreate() {
    if (!parent || !parent->GetHwnd())
        return;
    LayoutObject* layout = FindLayoutOf(*this);
    if (ImageEntry* entry = LoadViewImage(imageCache, fileName, stateCount)) {
        imageLoaded = 1;
        image = entry;
        if (layout) {
            // In a layout the cursor size from the element's properties is kept.
            layout->AddView(this);
        } else if (entry->Kind() != ImageKind::Emf) {
            int32_t iw = 0, ih = 0;
            entry->GetSize(&iw, &ih);
            // A strip holds its cells side by side: 120 x 24 pixels with 4 states gives a cursor
            // of 30 x 24. A metafile does not replace the size given by the properties.
            cursorSize[0] = iw / stateCount;
            cursorSize[1] = ih;
        }
    } else if (!transparent) {
        if (plat::Canvas* canvas = GetParentGraphics())
            canvas->FillRectangle(backColor,
                                  plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
    }
    // Moves the slot area from view coordinates to those of the view's rectangle. This must happen
    // once and before ComputeFractions, which subtracts the same origin again.
    slotArea.x += rect.x;
    slotArea.y += rect.y;
    ComputeFractions();
    NormaliseHitShape();
}

// Needs the final cursor size and the shifted slot area. In a view 200 wide, a slot 10 pixels in
// and 180 long becomes x 0.05 and width 0.9, and a 20 pixel cursor becomes 0.1. A side without
// length keeps its earlier fractions rather than dividing by zero.
void SliderObject::ComputeFractions() {
    ComputeRelativeRect(rect);
    float w = rect.width, h = rect.height;
    if (w > 0) {
        slot.x = (slotArea.x - rect.x) / w;
        slot.width = slotArea.width / w;
        cursorWidthFraction = static_cast<float>(cursorSize[0]) / w;
    }
    if (h > 0) {
        slot.y = (slotArea.y - rect.y) / h;
        slot.height = slotArea.height / h;
        cursorHeightFraction = static_cast<float>(cursorSize[1]) / h;
    }
    cursorRect = plat::RectF{0, 0, static_cast<float>(cursorSize[0]), static_cast<float>(cursorSize[1])};
    // Has to follow the fractions, since IsMovable reads the slot length from them.
    if (!IsMovable())
        position = 0;
}

void SliderObject::SetFocus() {
    BaseObject::SetFocus();
    // Cell 1 is the current cell; a strip with a single cell has no such picture and keeps its
    // state.
    if (stateCount > 1) {
        state = 1;
        RepaintRect(rect);
    }
}

void SliderObject::StepBy(double d) {
    if (!IsMovable())
        return;
    double p = std::clamp(position + d, 0.0, 1.0);
    // A step against an end is clamped to the same position and raises no event. The member is set
    // before the event, so a handler that asks for the position gets the new one.
    if (p != position) {
        position = p;
        RaiseValueChanged(position);
    }
    RepaintRect(rect);
}

void SliderObject::OnLButtonDown(int32_t x, int32_t y, uint32_t keys) {
    // The click is reported even for a disabled slider; the drag and the button event below are
    // not.
    RaiseClick(0, static_cast<int32_t>(keys));
    if (!enabled)
        return;
    const int32_t before = ShownCell();
    plat::RectF cursor = CursorRect();
    dragging = cursor.Contains(static_cast<float>(x), static_cast<float>(y)) ? 1 : 0;
    RepaintCursorIfChanged(before);
    // Remembers how far from the cursor's centre it was grabbed, so that it does not jump under
    // the pointer. Grabbed at 104 with its centre at 100, the offset is 4, and a move to 124 puts
    // the centre at 120.
    if (orientation == kOrientationHorizontal)
        grabOffset = static_cast<float>(x) - (cursor.x + cursor.width / 2);
    else
        grabOffset = static_cast<float>(y) - (cursor.y + cursor.height / 2);
    RaiseButton(1, 0, x, y, static_cast<int32_t>(keys));
}

int32_t SliderObject::OnMouseMove(int32_t x, int32_t y, uint32_t keys) {
    // The test is for equality, so a move with Control, Shift or another button held as well does
    // not drag.
    if (!enabled || keys != plat::mk::LButton)
        return 1;
    if (!dragging || dragLock) {
        RaiseMouseMove(x, y, static_cast<int32_t>(keys));
        return 1;
    }
    if (!IsMovable())
        return 1;
    float c = static_cast<float>(orientation == kOrientationHorizontal ? x : y);
    double p = std::clamp(SliderPositionAt(rect, slot, orientation, c, grabOffset), 0.0, 1.0);
    if (p != position) {
        position = p;
        RaiseValueChanged(position);
    }
    RepaintRect(rect);
    return 1;
}

void SliderObject::OnLButtonUp(int32_t x, int32_t y, uint32_t keys) {
    // The second argument tells whether the release happened over the view. A release without a
    // drag raises no button event.
    if (enabled && dragging)
        RaiseButton(0, HitTest(x, y) ? 1 : 0, x, y, static_cast<int32_t>(keys));
    const int32_t before = ShownCell();
    // Cleared even when the slider is disabled, so a slider disabled in the middle of a drag does
    // not stay in it.
    dragging = 0;
    grabOffset = 0;
    RepaintCursorIfChanged(before);
}

void SliderObject::OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) {
    if (enabled && dblClickEnable && HitTest(x, y))
        RaiseDoubleClick(x, y, static_cast<int32_t>(keys));
}

void SliderObject::OnMouseWheel(int32_t, int32_t, plat::WParam wParam) {
    if (!enabled)
        return;
    uint32_t keys = plat::LoWord(wParam);
    double multiplier = speedSteps[0];
    if (keys & plat::mk::Control)
        multiplier = speedSteps[1];
    // Tested after Control, so Shift wins when both are held.
    if (keys & plat::mk::Shift)
        multiplier = speedSteps[2];
    // One wheel notch is 120 units, and finer wheels send parts of it. With a multiplier of 4 and
    // a step fraction of 0.01, one notch moves the position by 0.04.
    StepBy(plat::GetWheelDelta(wParam) * multiplier * stepFraction / 120.0);
}

int32_t SliderObject::OnKeyDown(plat::WParam key, plat::LParam) {
    if (!enabled || keysDisabled)
        return 0;
    // Keys use the first multiplier whatever modifiers are held. Arrows across the slider's
    // direction do nothing, and StepBy does the clamping and reporting.
    double d = speedSteps[0] * stepFraction;
    if (orientation == kOrientationVertical) {
        if (key == plat::vk::Down)
            StepBy(-d);
        else if (key == plat::vk::Up)
            StepBy(d);
    } else if (orientation == kOrientationHorizontal) {
        if (key == plat::vk::Left)
            StepBy(-d);
        else if (key == plat::vk::Right)
            StepBy(d);
    }
    return 0;
}

void SliderObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || !canvas)
        return;
    if (!imageLoaded || !image) {
        if (transparent)
            return;
        const plat::RectF& r = clip ? *clip : rect;
        canvas->FillRectangle(backColor, plat::RectF{r.x - 0.5f, r.y - 0.5f, r.width, r.height});
        return;
    }
    cursorRect = CursorRect();
    int32_t iw = 0, ih = 0;
    image->GetSize(&iw, &ih);
    plat::RectF source{0, 0, static_cast<float>(iw) / static_cast<float>(stateCount), static_cast<float>(ih)};
    // A metafile takes its source in the size drawn, which makes the clip factors below equal to
    // 1.
    if (image->Kind() == ImageKind::Emf)
        source = plat::RectF{0, 0, cursorRect.width, cursorRect.height};
    plat::RectF destination = cursorRect;
    if (clip) {
        plat::RectF part;
        // The size test also protects the divisions below from a cursor without width or height.
        if (!plat::Intersect(*clip, cursorRect, &part) || cursorRect.width <= 0 || cursorRect.height <= 0)
            return;
        // Cuts the source in proportion to the visible part. A 20 pixel cell drawn 40 wide at x
        // 100 gives kx 0.5, so a visible part at x 110, 30 wide, reads the cell from 5 for 15
        // pixels.
        float kx = source.width / cursorRect.width, ky = source.height / cursorRect.height;
        source = plat::RectF{(part.x - cursorRect.x) * kx, (part.y - cursorRect.y) * ky, part.width * kx,
                             part.height * ky};
        destination = part;
    }
    // The source rectangle is relative to one cell; which cell it is goes in as a separate
    // argument.
    image->Draw(IsParentResizeEnabled() != 0, *canvas, ShownCell(), &source, &destination);
}

ObjectsWnd* CreateSliderObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                               const GuiElement& element) {
    // The properties are required here because without them the constructor would leave the slider
    // on its default geometry and steps.
    if (!host || element.type != kElementSlider || !element.Props<SliderProps>())
        return nullptr;
    return new SliderObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
