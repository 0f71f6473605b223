/*
 * Draws a knob whose cursor image travels along an elliptic arc inside a slot, and turns drags,
 * wheel turns and keys into a position on that arc. The position is 0 at the start angle and 1 at
 * the end angle, and the value reported to the host is 1 - position. OnCreate loads the images and
 * turns pixel sizes into fractions of the view; from then on CursorRect derives the cursor's
 * pixels from the current rectangle. User input clamps the position, reports the value and
 * repaints.
 */
#include "toolkit/views/knob_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/layout_object.h"
#include "toolkit/views/multi_state_object.h"

namespace toolkit {

namespace {
constexpr double kPi = std::numbers::pi;
} // namespace

// Converts to radians in ascending order. Equal angles, such as 0 and 0, select the default arc
// from -45 to 225 degrees, so end is greater than start and KnobCircularPosition can divide by
// their difference.
void KnobAngles(double startDegrees, double endDegrees, double* start, double* end) {
    double s = startDegrees * kPi / 180, e = endDegrees * kPi / 180;
    if (s > e)
        std::swap(s, e);
    if (s == e) {
        s = -kPi / 4;
        e = 5 * kPi / 4;
    }
    *start = s;
    *end = e;
}

// Angles run counterclockwise from the right, and the sine is subtracted because y grows
// downwards. On the default arc position 0 is at the lower right, 0.5 at the top and 1 at the
// lower left.
plat::PointF KnobCursorCentre(const plat::RectF& v, const KnobOrbit& o, double position) {
    double t = o.start + position * (o.end - o.start);
    double x = v.x + (o.slot.width / 2.0 + o.slot.x + std::cos(t) * o.radiusX) * v.width;
    double y = v.y + (o.slot.height / 2.0 + o.slot.y - std::sin(t) * o.radiusY) * v.height;
    return plat::PointF{static_cast<float>(x), static_cast<float>(y)};
}

// Finds the pointer's angle around the centre and returns its place on the arc, which may lie
// outside 0 to 1. With the centre at 50, 50, the pointer at 80, 20 and the default arc, the angle
// is 45 degrees and the result (45 + 45) / 270, or 1/3.
double KnobCircularPosition(double cx, double cy, double x, double y, double current, double start,
                            double end) {
    double t = current;
    double d = std::sqrt((cx - x) * (cx - x) + (cy - y) * (cy - y));
    if (d > 0) {
        // The arc cosine gives only 0 to 90 degrees; the quadrant turns it into an angle from -90
        // to 270. A pointer exactly level with or in line with the centre matches no branch and
        // keeps the current angle.
        double a = std::acos(std::fabs(cx - x) / d);
        if (x < cx && y > cy)
            t = kPi + a;
        else if (x < cx && y < cy)
            t = kPi - a;
        else if (x > cx && y > cy)
            t = -a;
        else if (x > cx && y < cy)
            t = a;
    }
    // A change of more than half a turn is dropped, which stops the cursor from jumping between
    // the arc's ends across the bottom: from -45 to 225 degrees is 270, so the angle stays.
    if (std::fabs(current - t) > kPi)
        t = current;
    return (t - start) / (end - start);
}

// The pointer's direction from the centre picks the axis: within 45 degrees of the horizontal only
// x movement counts, otherwise only y. Moving across the whole move area changes the position by
// 0.5, so 20 pixels to the right with a width of 100 lower it by 0.1. The result is not clamped.
double KnobLinearPosition(double position, double cx, double cy, double x, double y, double lastX,
                          double lastY, double moveWidth, double moveHeight) {
    double dx = x - cx, dy = y - cy;
    bool horizontal;
    if (std::fabs(dy) < 0.1)
        horizontal = true;
    else if (std::fabs(dx) < 0.1)
        horizontal = false;
    else
        horizontal = std::fabs(std::atan(dy / std::fabs(dx))) <= kPi / 4;
    if (horizontal)
        return moveWidth > 0 ? position - ((x - lastX) / moveWidth) * 0.5 : position;
    return moveHeight > 0 ? position + ((y - lastY) / moveHeight) * 0.5 : position;
}

KnobObject::KnobObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                       const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    transparent = element.transparent;
    // Sets the default arc, which stays in use if the element carries no knob properties.
    KnobAngles(0, 0, &orbit.start, &orbit.end);
    if (const KnobProps* p = element.Props<KnobProps>()) {
        cursorSize[0] = p->cursorSize[0];
        cursorSize[1] = p->cursorSize[1];
        moveArea[0] = p->moveAreaSize[0];
        moveArea[1] = p->moveAreaSize[1];
        KnobAngles(p->angleRange[0], p->angleRange[1], &orbit.start, &orbit.end);
        std::copy_n(p->speedSteps, 3, speedSteps);
        stepFraction = StepFraction(p->step, p->minValue, p->maxValue);
        rangeEmpty = p->maxValue == p->minValue;
        circular = p->circularMoving;
        slotArea = p->slotArea;
        // At least 1, because image widths are divided by it in OnCreate and Paint.
        cursorStates = p->cursorStates < 1 ? 1 : p->cursorStates;
        cursorFile = p->cursorFile;
    }
}

KnobObject::~KnobObject() = default;

// The slot test uses fractions that ComputeFractions fills in, so the answer means something only
// after that. A linear knob also needs a move area in both directions, whichever one the pointer
// uses.
bool KnobObject::IsMovable() const {
    if (rangeEmpty || !(orbit.slot.width * rect.width > 0) || !(orbit.slot.height * rect.height > 0))
        return false;
    return circular || (moveArea[0] > 0 && moveArea[1] > 0);
}

plat::RectF KnobObject::CursorRect() const {
    plat::PointF c = KnobCursorCentre(rect, orbit, position);
    auto w = static_cast<float>(cursorWidthFraction * rect.width);
    auto h = static_cast<float>(cursorHeightFraction * rect.height);
    return plat::RectF{c.x - w / 2, c.y - h / 2, w, h};
}

void KnobObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->code) {
    case GUI_SET_POSITION: {
        // The payload is one double that already holds a position, so it is not turned round like
        // the reported value. A knob that can't move keeps its own position.
        if (!cmd->data || cmd->size != 8)
            break;
        double v;
        std::memcpy(&v, cmd->data, 8);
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
    case GUI_SET_ACTIVE: {
        if (cmd->data && cmd->size >= 4) {
            std::memcpy(&active, cmd->data, 4);
            RepaintRect(rect);
        }
        return;
    }
    default:
        break;
    }
    // GUI_SET_POSITION gets here too, even with a bad payload, whereas the state and active
    // commands return before it.
    BaseObject::Command(cmd);
}

void KnobObject::SetRect(const plat::RectF& r) {
    // Saved before the base class takes the new rectangle, since the offsets and scales are
    // measured from the old one. A slot at x 110 in a view at 100, 200 wide, goes to 70 when the
    // view becomes 400 wide at 50.
    plat::RectF old = rect;
    BaseObject::SetRect(r);
    float sx = old.width > 0 ? r.width / old.width : 1, sy = old.height > 0 ? r.height / old.height : 1;
    auto follow = [&](plat::RectF& a) {
        a = plat::RectF{r.x + (a.x - old.x) * sx, r.y + (a.y - old.y) * sy, a.width * sx, a.height * sy};
    };
    follow(slotArea);
    follow(cursorRect);
}

void KnobObject::OnCreate() {
    if (!parent || !parent->GetHwnd())
        return;
    if (!LoadStateImage() && !transparent) {
        if (plat::Canvas* canvas = GetParentGraphics())
            canvas->FillRectangle(backColor,
                                  plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
    }
    if (ImageEntry* entry = LoadViewImage(imageCache, cursorFile, cursorStates)) {
        // An EMF cursor keeps the size given in the element. Other images hold their states side
        // by side, so a 96 pixel wide image with three states gives a cursor 32 wide.
        if (entry->Kind() != ImageKind::Emf) {
            int32_t iw = 0, ih = 0;
            entry->GetSize(&iw, &ih);
            cursorSize[0] = iw / cursorStates;
            cursorSize[1] = ih;
        }
        cursorImage = entry;
    }
    // The slot area arrives relative to the view. It must be in the same coordinates as rect
    // before ComputeFractions subtracts rect's origin, and SetRect scales it on that basis.
    slotArea.x += rect.x;
    slotArea.y += rect.y;
    ComputeFractions();
    NormaliseHitShape();
}

void KnobObject::ComputeFractions() {
    ComputeRelativeRect(rect);
    double w = rect.width, h = rect.height;
    // In a view 100 wide with a slot of 80 and a cursor of 20, radiusX is 60 / 200 = 0.3: the
    // centre moves 30 pixels either way and the cursor's edge just reaches the slot's. A view
    // without width skips this, avoiding a division by zero.
    if (w > 0) {
        orbit.slot.x = static_cast<float>((slotArea.x - rect.x) / w);
        orbit.slot.width = static_cast<float>(slotArea.width / w);
        cursorWidthFraction = cursorSize[0] / w;
        // The cursor's centre stays inside the slot area.
        orbit.radiusX = (orbit.slot.width * w - cursorSize[0]) / (2 * w);
    }
    if (h > 0) {
        orbit.slot.y = static_cast<float>((slotArea.y - rect.y) / h);
        orbit.slot.height = static_cast<float>(slotArea.height / h);
        cursorHeightFraction = cursorSize[1] / h;
        orbit.radiusY = (orbit.slot.height * h - cursorSize[1]) / (2 * h);
    }
    cursorRect = plat::RectF{0, 0, static_cast<float>(cursorSize[0]), static_cast<float>(cursorSize[1])};
    // A knob that cannot turn stays at its minimum: value 0 is position 1.
    if (!IsMovable())
        position = 1;
}

void KnobObject::SetFrame(int32_t newState, int32_t redraw) {
    if (newState == cursorState || newState < 0 || newState >= cursorStates)
        return;
    cursorState = newState;
    if (redraw)
        RepaintRect(rect);
}

// A positive step raises the position and so lowers the reported value. The event is raised even
// when the clamp leaves the position where it was.
void KnobObject::StepBy(double d) {
    if (!IsMovable())
        return;
    position = std::clamp(position + d, 0.0, 1.0);
    RaiseValueChanged(1 - position);
    RepaintRect(rect);
}

void KnobObject::OnLButtonDown(int32_t x, int32_t y, uint32_t keys) {
    // Raised before the checks, so a disabled or inactive knob still reports the click.
    RaiseClick(0, static_cast<int32_t>(keys));
    if (!enabled || !active || !HitTest(x, y))
        return;
    // A circular knob must be grabbed by its cursor; a linear one can be dragged from anywhere in
    // its hit area.
    if (circular) {
        plat::RectF c = CursorRect();
        plat::Rect px{static_cast<int32_t>(c.x), static_cast<int32_t>(c.y), static_cast<int32_t>(c.Right()),
                      static_cast<int32_t>(c.Bottom())};
        dragging = px.Contains(plat::Point{x, y}) ? 1 : 0;
    } else {
        dragging = 1;
    }
    lastX = x;
    lastY = y;
    RaiseButton(1, 0, x, y, static_cast<int32_t>(keys));
}

int32_t KnobObject::OnMouseMove(int32_t x, int32_t y, uint32_t keys) {
    // The keys must be the left button alone, so holding Control or Shift suspends the drag. The
    // last point isn't updated meanwhile, and a linear knob then catches up on the next accepted
    // move.
    if (!enabled || !active || !dragging || keys != plat::mk::LButton || !IsMovable())
        return 1;
    double cx = rect.x + rect.width / 2.0, cy = rect.y + rect.height / 2.0;
    if (circular) {
        double current = orbit.start + position * (orbit.end - orbit.start);
        position = KnobCircularPosition(cx, cy, x, y, current, orbit.start, orbit.end);
    } else {
        position = KnobLinearPosition(position, cx, cy, x, y, lastX, lastY, moveArea[0], moveArea[1]);
    }
    position = std::clamp(position, 0.0, 1.0);
    RaiseValueChanged(1 - position);
    lastX = x;
    lastY = y;
    RepaintRect(rect);
    return 1;
}

void KnobObject::OnLButtonUp(int32_t x, int32_t y, uint32_t keys) {
    if (enabled && active && dragging)
        RaiseButton(0, HitTest(x, y) ? 1 : 0, x, y, static_cast<int32_t>(keys));
    // Cleared even when the knob was disabled or made inactive during the drag, so that the drag
    // can't resume later.
    dragging = 0;
}

void KnobObject::OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) {
    if (enabled && dblClickEnable && active && HitTest(x, y))
        RaiseDoubleClick(x, y, static_cast<int32_t>(keys));
}

void KnobObject::OnRButtonUp(int32_t x, int32_t y, uint32_t keys) {
    if (enabled && active)
        RaiseRightClick(x, y, static_cast<int32_t>(keys));
}

void KnobObject::OnMouseWheel(int32_t, int32_t, plat::WParam wParam) {
    if (!enabled || !active)
        return;
    uint32_t keys = plat::LoWord(wParam);
    double multiplier = speedSteps[0];
    if (keys & plat::mk::Control)
        multiplier = speedSteps[1];
    // Tested last, so Shift wins when both keys are held.
    if (keys & plat::mk::Shift)
        multiplier = speedSteps[2];
    // The division by -120 makes one notch away from the user a negative step, which raises the
    // value: with a multiplier of 1 and a step fraction of 0.01 the position falls by 0.01.
    StepBy(plat::GetWheelDelta(wParam) * multiplier * stepFraction / -120.0);
}

int32_t KnobObject::OnKeyDown(plat::WParam key, plat::LParam) {
    if (!enabled)
        return 0;
    double d = speedSteps[0] * stepFraction;
    if (key == plat::vk::Left || key == plat::vk::Down)
        StepBy(d);
    else if (key == plat::vk::Up || key == plat::vk::Right)
        StepBy(-d);
    return 0;
}

void KnobObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || !canvas)
        return;
    if (imageLoaded && image) {
        int32_t iw = 0, ih = 0;
        image->GetSize(&iw, &ih);
        float cw = static_cast<float>(iw) / static_cast<float>(stateCount), ch = static_cast<float>(ih);
        plat::RectF source{0, 0, cw, ch}, destination = rect;
        // Maps the clip back to pixels of one state image: with a state 50 wide on a view 100
        // wide, a clip starting 20 pixels in reads from x 10.
        if (clip && rect.width > 0 && rect.height > 0) {
            source = plat::RectF{(clip->x - rect.x) * cw / rect.width, (clip->y - rect.y) * ch / rect.height,
                                 clip->width * cw / rect.width, clip->height * ch / rect.height};
            destination = *clip;
        }
        image->Draw(IsParentResizeEnabled() != 0, *canvas, state, &source, &destination);
    } else if (!transparent) {
        const plat::RectF& r = clip ? *clip : rect;
        canvas->FillRectangle(backColor, plat::RectF{r.x - 0.5f, r.y - 0.5f, r.width, r.height});
    }
    if (!active || !cursorImage)
        return;
    // Worked out anew for each paint, because the position may have changed since the last one.
    cursorRect = CursorRect();
    int32_t iw = 0, ih = 0;
    cursorImage->GetSize(&iw, &ih);
    plat::RectF source{0, 0, static_cast<float>(iw) / static_cast<float>(cursorStates),
                       static_cast<float>(ih)};
    plat::RectF destination = cursorRect;
    if (clip) {
        plat::RectF part;
        // Nothing is drawn if the clip misses the cursor, and the size tests keep zero out of the
        // divisions below.
        if (!plat::Intersect(*clip, cursorRect, &part) || cursorRect.width <= 0 || cursorRect.height <= 0)
            return;
        float kx = source.width / cursorRect.width, ky = source.height / cursorRect.height;
        source = plat::RectF{(part.x - cursorRect.x) * kx, (part.y - cursorRect.y) * ky, part.width * kx,
                             part.height * ky};
        destination = part;
    }
    cursorImage->Draw(IsParentResizeEnabled() != 0, *canvas, 0, &source, &destination);
}

// Returns null for a missing host, another element type or an element without knob properties.
ObjectsWnd* CreateKnobObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                             const GuiElement& element) {
    if (!host || element.type != kElementKnob || !element.Props<KnobProps>())
        return nullptr;
    return new KnobObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
