/*
 * Holds the behaviour that views in a frame share: rectangle, hit testing, state, focus,
 * repainting and commands. A command reaches Command as a code with a raw buffer, changes the
 * fields kept here and, where the look changes, asks the frame to invalidate an area; no drawing
 * happens here. After construction, rectangle changes go through SetRect so that the hit region
 * follows. Events travel the other way, from a view through the Raise methods to the host. A view
 * without a parent, frame or host is allowed for: the helpers then return null or 0, or do
 * nothing.
 */
#include "toolkit/views/base_object.h"

#include <cmath>
#include <cstring>

#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/hit_region.h"

namespace toolkit {

// The element's colour has red in its lowest byte, so red and blue change places on the way to
// ARGB: backColor 0x112233 with backAlpha 0x80 gives 0x80332211.
plat::Argb ElementBackColor(const GuiElement& element) {
    auto ref = static_cast<uint32_t>(element.backColor);
    return (static_cast<plat::Argb>(element.backAlpha & 0xFF) << 24) | ((ref & 0xFF) << 16) | (ref & 0xFF00) |
           ((ref >> 16) & 0xFF);
}

// A state count below 1 becomes 1, so state 0 is within range. initialBackColor is copied from the
// member backColor, which therefore has to be declared before it; GUI_SET_BACK_COLOR returns to
// this copy.
BaseObject::BaseObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                       const GuiElement& element)
    : ObjectsWnd(host_, id_, parent_, element.type, 0), imageCache(imageCache_), state(element.initState),
      stateCount(element.stateCount < 1 ? 1 : element.stateCount), visible(element.visible),
      enabled(element.enabled), fileName(element.fileName), backColor(ElementBackColor(element)),
      initialBackColor(backColor), rect(element.rect), layoutId(element.layout),
      dblClickEnable(element.dblClickEnable), mousePressEvent(element.mousePressEvent),
      mouseUnpressEvent(element.mouseUnpressEvent) {}

BaseObject::~BaseObject() = default;

// Null when there is no parent or the parent's AsFrame gives none; callers have to test the
// result.
InterfaceUI* BaseObject::GetFrame() const {
    return parent ? parent->AsFrame() : nullptr;
}

plat::Surface* BaseObject::GetParentDC() const {
    return parent ? parent->GetMemDC() : nullptr;
}

plat::Canvas* BaseObject::GetParentGraphics() const {
    // Nothing is drawn into a frame whose paints are held: a view that keeps what lies under
    // it would keep a background not painted yet.
    if (const InterfaceUI* frame = GetFrame(); frame && frame->PaintsHeld())
        return nullptr;
    return parent ? parent->GetGraphics() : nullptr;
}

int32_t BaseObject::IsParentResizeEnabled() const {
    return parent ? parent->IsResizeEnabled() : 0;
}

int32_t BaseObject::IsParentRedrawLocked() const {
    InterfaceUI* frame = GetFrame();
    return frame ? frame->IsRedrawLocked() : 0;
}

// Once a hit region exists it decides alone and the rectangle is no longer consulted. The point is
// in the same coordinates as rect.
bool BaseObject::HitTest(int32_t x, int32_t y) const {
    if (hitRegion)
        return hitRegion->Contains(x, y);
    return rect.Contains(static_cast<float>(x), static_cast<float>(y));
}

// Assigns rect before building the region, because the region is made from the new rectangle.
// Writing rect directly would leave hit tests on the former area.
void BaseObject::SetRect(const plat::RectF& r) {
    rect = r;
    BuildHitRegion();
}

// Without a shape this returns early and leaves hitRegion as it is.
void BaseObject::RebuildHitRegion() {
    if (hitShape.kind == kHitShapeNone)
        return;
    hitRegion = MakeHitRegion(hitShape, rect);
}

// Converts the shape's points against the current size once; the flag keeps a second call from
// converting them again. If the conversion reports failure the flag stays clear and a later call
// retries. The region is rebuilt in either case.
void BaseObject::NormaliseHitShape() {
    if (!hitShapeNormalised && !hitShape.points.empty())
        hitShapeNormalised = NormaliseShapePoints(hitShape.points, rect.width, rect.height);
    RebuildHitRegion();
}

// Both steps are needed: the window gets the keyboard and the frame notes which view inside it has
// the focus. GUI_HAS_FOCUS tests both.
void BaseObject::SetFocus() {
    InterfaceUI* frame = GetFrame();
    if (!frame)
        return;
    plat::SetFocus(frame->GetHwnd());
    frame->SetFocusView(this);
}

// Accepts 0 to stateCount - 1, so a count of 3 takes 0, 1 and 2. An unchanged or out-of-range
// state is ignored without a repaint. Passing redraw as 0 leaves repainting to the caller.
void BaseObject::SetState(int32_t newState, int32_t redraw) {
    if (newState == state || newState < 0 || newState >= stateCount)
        return;
    state = newState;
    if (redraw)
        RepaintPixels(rect);
}

// Acts only while the parent is resizable or being rescaled. The new rectangle is the parent's
// size times the stored fractions: 800 x 600 with 0.25, 0.5, 0.5, 0.1 gives x 200, y 300, width
// 400, height 60. It requests no repaint.
void BaseObject::OnParentResize(int32_t width, int32_t height, int32_t code) {
    (void)code;
    if (!parent || (parent->IsResizeEnabled() == 0 && parent->IsRescaling() == 0))
        return;
    // Factors not computed yet would give a rectangle of negative size.
    if (relWidth < 0 || relHeight < 0) {
        SetRect(plat::RectF{});
        return;
    }
    float w = static_cast<float>(width), h = static_cast<float>(height);
    SetRect(plat::RectF{w * relX, h * relY, w * relWidth, h * relHeight});
}

void BaseObject::RepaintRect(const plat::RectF& r) {
    if (InterfaceUI* frame = GetFrame())
        frame->InvalidateArea(&r, 1);
}

// Goes through a whole-pixel rectangle first, so that partly covered edge pixels of a fractional
// rectangle are included.
void BaseObject::RepaintPixels(const plat::RectF& r) {
    const plat::Rect p = plat::EnclosingRect(r);
    RepaintRect(plat::RectF{static_cast<float>(p.left), static_cast<float>(p.top),
                            static_cast<float>(p.Width()), static_cast<float>(p.Height())});
}

// A layout that reports a change from RecomputeLayout replaces this view's own repaint. With
// layoutId -1, no frame, an id that is not a layout, or a layout that returns 0, the given area is
// repainted instead.
void BaseObject::LayoutAwareRefresh(const plat::RectF& r) {
    InterfaceUI* frame = GetFrame();
    if (layoutId != -1 && frame) {
        BaseObject* layout = frame->FindChild(layoutId);
        if (layout && layout->GetType() == kElementLayout && layout->RecomputeLayout())
            return;
    }
    RepaintPixels(r);
}

namespace {

// Copies a value out of the command's buffer, by memcpy because the buffer may not be aligned for
// T. By default a longer buffer is accepted; with exactSize set, the size must match. On failure
// *out stays unset, so callers must not use it then.
template <typename T> bool Read(const GuiCommand* cmd, T* out, int32_t exactSize = -1) {
    if (!cmd->data || cmd->size < static_cast<int32_t>(sizeof(T)))
        return false;
    if (exactSize >= 0 && cmd->size != exactSize)
        return false;
    std::memcpy(out, cmd->data, sizeof(T));
    return true;
}

// Checks nothing: the caller must already have made sure that data is not null and holds at least
// sizeof(T) bytes.
template <typename T> void Write(const GuiCommand* cmd, const T& value) {
    std::memcpy(cmd->data, &value, sizeof(T));
}

} // namespace

// Queries write their answer into the same buffer the command came in. A null command, an unknown
// code or a buffer that fails its size check is ignored, and the caller gets no error, so an
// unanswered query leaves its buffer as it was.
void BaseObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->code) {
    case GUI_REFRESH: {
        int32_t v[2];
        if (!cmd->data || cmd->size < 8)
            return;
        // The order is enabled, then visible. Both are set before the single refresh, so a layout
        // recomputed by it sees the final values.
        std::memcpy(v, cmd->data, sizeof v);
        enabled = v[0];
        visible = v[1];
        LayoutAwareRefresh(rect);
        break;
    }
    case GUI_SET_ENABLE: {
        int32_t v;
        if (Read(cmd, &v)) {
            enabled = v;
            RepaintPixels(rect);
        }
        break;
    }
    case GUI_SET_VISIBLE: {
        int32_t v;
        if (Read(cmd, &v)) {
            visible = v;
            // One pixel is added on each side, so 10, 10, 50 x 20 becomes 9, 9, 52 x 22.
            LayoutAwareRefresh(plat::RectF{rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2});
        }
        break;
    }
    case GUI_SET_TOPMOST:
    case GUI_BRING_TO_FRONT: {
        int32_t v;
        // A value of 0 does nothing; it does not take a window out of the topmost group.
        if (Read(cmd, &v) && v != 0 && parent && parent->GetHwnd()) {
            plat::Hwnd w = parent->GetHwnd();
            plat::SetForegroundWindow(w);
            plat::SetActiveWindow(w);
            // NoMove and NoSize make the four zeros meaningless; only the stacking order changes.
            plat::SetWindowPos(w, cmd->code == GUI_SET_TOPMOST ? plat::kHwndTopMost : plat::kHwndTop, 0, 0, 0,
                               0, plat::swp::NoMove | plat::swp::NoSize);
        }
        break;
    }
    case GUI_SET_FOCUS:
        SetFocus();
        break;
    case GUI_MOVE:
    case GUI_RESIZE: {
        float v[2];
        if (!cmd->data || cmd->size < 8)
            return;
        std::memcpy(v, cmd->data, sizeof v);
        // Kept before SetRect overwrites it, so that the area the view leaves is repainted as well
        // as the one it takes.
        plat::RectF old = rect;
        if (cmd->code == GUI_MOVE)
            SetRect(plat::RectF{v[0], v[1], rect.width, rect.height});
        else
            SetRect(plat::RectF{rect.x, rect.y, v[0], v[1]});
        // Renews the fractions from the new rectangle; otherwise the next OnParentResize would put
        // the view back where it was.
        ComputeRelativeRect(rect);
        RepaintPixels(old);
        RepaintPixels(rect);
        break;
    }
    case GUI_REPAINT:
    case GUI_INVALIDATE:
        // Unlike most cases here, this passes the rectangle on without rounding it to whole
        // pixels.
        RepaintRect(rect);
        break;
    case GUI_GET_RECT: {
        RectArgs in;
        if (!Read(cmd, &in, sizeof(RectArgs)))
            return;
        RectArgs out{rect.x, rect.y, rect.width, rect.height};
        plat::Rect screen;
        // On input, x is a flag: 1 asks for screen coordinates, so a view at x 10 in a window
        // whose left edge is at 300 answers 310. If the window's rectangle cannot be had, the
        // answer stays relative to the parent.
        if (static_cast<int32_t>(in.x) == 1 && parent && plat::GetWindowRect(parent->GetHwnd(), &screen)) {
            out.x += static_cast<float>(screen.left);
            out.y += static_cast<float>(screen.top);
        }
        Write(cmd, out);
        break;
    }
    case GUI_READ_BACK:
        if (cmd->data && cmd->size >= static_cast<int32_t>(sizeof(ReadBackArgs)))
            Write(cmd, ReadBackArgs{enabled, visible, state});
        break;
    case GUI_MOUSE_MOVE:
    case GUI_MOUSE_DOWN:
    case GUI_MOUSE_UP:
    case GUI_DOUBLE_CLICK: {
        MouseArgs m;
        if (!Read(cmd, &m, sizeof(MouseArgs)))
            return;
        auto keys = static_cast<uint32_t>(m.keys);
        // Calls the view's handlers directly, with no hit test and no check of enabled or visible
        // at this point.
        if (cmd->code == GUI_MOUSE_MOVE)
            OnMouseMove(m.x, m.y, keys);
        else if (cmd->code == GUI_MOUSE_DOWN)
            OnLButtonDown(m.x, m.y, keys);
        else if (cmd->code == GUI_MOUSE_UP)
            OnLButtonUp(m.x, m.y, keys);
        else
            OnLButtonDblClk(m.x, m.y, keys);
        break;
    }
    case GUI_SET_BACK_COLOR: {
        BackColorArgs a;
        if (!Read(cmd, &a, sizeof(BackColorArgs)))
            return;
        // Colour 0 means the colour the view was created with. Opaque black is 0xFF000000 and is
        // taken as given.
        backColor = a.color == 0 ? initialBackColor : a.color;
        if (a.redraw)
            RepaintRect(rect);
        break;
    }
    case GUI_GET_WINDOW:
        if (cmd->data && cmd->size == static_cast<int32_t>(sizeof(WindowArgs)))
            Write(cmd, WindowArgs{hwnd});
        break;
    case GUI_GET_VIEW_DC:
        if (cmd->data && cmd->size == static_cast<int32_t>(sizeof(ViewSurfaceArgs)))
            Write(cmd, ViewSurfaceArgs{memDC});
        break;
    case GUI_RELEASE_CAPTURE:
        // Clears the frame's focus view whichever view that is; the mouse capture is released even
        // without a frame.
        if (InterfaceUI* frame = GetFrame())
            frame->SetFocusView(nullptr);
        plat::ReleaseCapture();
        break;
    case GUI_HAS_FOCUS: {
        if (!cmd->data || cmd->size != 4)
            return;
        InterfaceUI* frame = GetFrame();
        // Needs the platform's focus on the frame's window and this view as the frame's focus
        // view. The test against 0 keeps a frame without a window from matching when no window has
        // the focus.
        int32_t has = frame && plat::GetFocus() == frame->GetHwnd() && frame->GetHwnd() != 0 &&
                              frame->GetFocusView() == this
                          ? 1
                          : 0;
        Write(cmd, has);
        break;
    }
    default:
        break;
    }
}

// This and the Raise methods below hand the event to the host with this view as its sender and
// return the host's answer, or 0 without a host. A caller therefore cannot tell a missing host
// from a host that answered 0.
int32_t BaseObject::RaiseClick(int32_t zero, int32_t detail) {
    return host ? host->OnClick(this, zero, detail) : 0;
}
int32_t BaseObject::RaiseRightClick(int32_t x, int32_t y, int32_t keys) {
    return host ? host->OnRightClick(this, x, y, keys) : 0;
}
int32_t BaseObject::RaiseButton(int32_t pressed_, int32_t inside, int32_t x, int32_t y, int32_t keys) {
    return host ? host->OnButton(this, pressed_, inside, x, y, keys) : 0;
}
int32_t BaseObject::RaiseGridCell(int32_t rowFlag, int32_t a, int32_t b, int32_t part) {
    return host ? host->OnGridCell(this, rowFlag, a, b, part) : 0;
}
int32_t BaseObject::RaiseMotion(int32_t dx, int32_t dy, int32_t elapsedMs) {
    return host ? host->OnMotion(this, dx, dy, elapsedMs) : 0;
}
int32_t BaseObject::RaiseSpare(int32_t a, int32_t b) {
    return host ? host->OnSpare(this, a, b) : 0;
}
int32_t BaseObject::RaiseValueChanged(double value) {
    return host ? host->OnValueChanged(this, value) : 0;
}
int32_t BaseObject::RaisePointMoved(int32_t index, double x, double y, int32_t keys) {
    return host ? host->OnPointMoved(this, index, x, y, keys) : 0;
}
int32_t BaseObject::RaisePointSelected(int32_t index, int32_t selected) {
    return host ? host->OnPointSelected(this, index, selected) : 0;
}
int32_t BaseObject::RaisePointButton(int32_t index, int32_t pressed_) {
    return host ? host->OnPointButton(this, index, pressed_) : 0;
}
int32_t BaseObject::RaiseDoubleClick(int32_t x, int32_t y, int32_t detail) {
    return host ? host->OnDoubleClick(this, x, y, detail) : 0;
}
// The data pointer goes to the host uncopied, so it must stay valid for size bytes during the
// call.
int32_t BaseObject::RaiseHoverChange(int32_t code, const void* data, int32_t size) {
    return host ? host->OnHoverChange(this, code, data, size) : 0;
}
int32_t BaseObject::RaiseSelect(int32_t index) {
    return host ? host->OnSelect(this, index) : 0;
}
int32_t BaseObject::RaiseMouseMove(int32_t x, int32_t y, int32_t keys) {
    return host ? host->OnMouseMove(this, x, y, keys) : 0;
}
int32_t BaseObject::RaiseWheel(int32_t x, int32_t y, plat::WParam wParam, const void* data, int32_t zero) {
    return host ? host->OnWheel(this, x, y, wParam, data, zero) : 0;
}
int32_t BaseObject::RaiseTextEntered(const char16_t* text) {
    return host ? host->OnTextEntered(this, text) : 0;
}
// The view is passed twice, as the sender and as the argument after it.
int32_t BaseObject::RaiseKey(plat::WParam key, plat::LParam data, int32_t down) {
    return host ? host->OnKey(this, this, key, data, down) : 0;
}
int32_t BaseObject::RaiseMixerPin(int32_t a, int32_t b, int32_t side, int32_t x, int32_t y, int32_t pressed_,
                                  int32_t doubleClick) {
    return host ? host->OnMixerPin(this, a, b, side, x, y, pressed_, doubleClick) : 0;
}
int32_t BaseObject::RaiseTextTick(int32_t count) {
    return host ? host->OnTextTick(this, count) : 0;
}
// The text is forwarded as a bare pointer and has to outlive the call.
int32_t BaseObject::RaiseTreeLabelEdited(int32_t key, int32_t group, const char16_t* text) {
    return host ? host->OnTreeLabelEdited(this, key, group, text) : 0;
}
int32_t BaseObject::RaiseTreeSelect(int32_t key, int32_t group, int32_t dropped) {
    return host ? host->OnTreeSelect(this, key, group, dropped) : 0;
}
int32_t BaseObject::RaiseTreeDrop(int32_t key, int32_t newGroup, int32_t one) {
    return host ? host->OnTreeDrop(this, key, newGroup, one) : 0;
}
int32_t BaseObject::RaiseScroll(int32_t position) {
    return host ? host->OnScroll(this, position) : 0;
}

} // namespace toolkit
