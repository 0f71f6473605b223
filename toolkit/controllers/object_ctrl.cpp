/*
 * Keeps a controller's copy of its element record and turns changes to it into numbered commands.
 * The constructor fills the copy from the description or with defaults, and the visible, enable
 * and state setters compare against it, so repeating a value sends nothing. Commands leave through
 * Send, which adds the id and type code; SetText alone calls the host directly. Queries pass a
 * local variable for the receiver to fill before Send returns. Many methods first check Bound,
 * while the others need only a host and so also send for a placeholder.
 */
#include "toolkit/controllers/object_ctrl.h"

#include <string>

#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"

namespace toolkit {

ObjectCtrl::ObjectCtrl(MainView* host_, int32_t id_, int32_t typeCode_, const GuiElement* element_)
    : element(element_), typeCode(typeCode_), id(id_), host(host_) {
    if (element) {
        record = *element;
        // The child list stays with the description; the copy serves only this element's own
        // values.
        record.children.clear();
    } else {
        record.visible = 1;
        record.enabled = 1;
        record.stateCount = 1;
        record.id = id_;
        record.type = typeCode_;
        record.backColor = 0;
        record.layout = 0;
        record.parentId = 0;
    }
    if (record.stateCount < 1)
        record.stateCount = 1;
    // A state outside the range becomes the last one: with 3 states both 5 and -1 turn into 2. The
    // count is raised to at least 1 first, so the result is never negative.
    if (record.initState < 0 || record.initState >= record.stateCount)
        record.initState = record.stateCount - 1;
}

int32_t ObjectCtrl::Send(int32_t code, void* data, int32_t size) {
    return host ? host->SendCommand(id, typeCode, code, data, size) : 0;
}

int32_t ObjectCtrl::SetVisible(int32_t flag) {
    // The raw numbers are compared, so 1 and 2 count as different although both mean visible.
    if (flag != record.visible) {
        record.visible = flag;
        if (Bound())
            Send(GUI_SET_VISIBLE, &flag, 4);
    }
    return record.visible;
}

int32_t ObjectCtrl::SetEnable(int32_t flag) {
    if (flag != record.enabled) {
        record.enabled = flag;
        if (host)
            Send(GUI_SET_ENABLE, &flag, 4);
    }
    return record.enabled;
}

int32_t ObjectCtrl::SetEnabled(int32_t flag) {
    // Read before SetEnable overwrites it; the image changes only on a real change of the flag.
    int32_t before = record.enabled;
    int32_t result = SetEnable(flag);
    if (typeCode == kElementMultiState && before != record.enabled) {
        if (!record.enabled)
            SetState(2);
        else if (record.initState == 2)
            SetState(0);
    }
    return result;
}

int32_t ObjectCtrl::SetState(int32_t newState) {
    if (record.initState >= 0 && record.initState != newState) {
        record.initState = newState;
        if (Bound())
            Send(GUI_SET_STATE, &newState, 4);
    }
    return record.initState;
}

void ObjectCtrl::Refresh(int32_t, int32_t, int32_t onlyIfChanged) {
    if (!host)
        return;
    // The comparison is with the description, not with what was last sent, so a control that
    // differs from it sends again on each such call.
    if (onlyIfChanged &&
        (!element || (record.visible == element->visible && record.enabled == element->enabled &&
                      record.initState == element->initState)))
        return;
    if (!Bound())
        return;
    RefreshArgs args{record.enabled, record.visible, record.initState};
    Send(GUI_REFRESH, &args, sizeof args);
}

void ObjectCtrl::ReadBack() {
    if (!Bound())
        return;
    // The current values go in with the request, so fields that nobody overwrites come back
    // unchanged.
    ReadBackArgs args{record.enabled, record.visible, record.initState};
    Send(GUI_READ_BACK, &args, sizeof args);
    record.enabled = args.enable;
    record.visible = args.visible;
    record.initState = args.state;
}

int32_t ObjectCtrl::SetText(std::u16string_view text) {
    if (Bound()) {
        // A string_view need not end in a null character, and the host gets a bare pointer, so a
        // terminated copy is made.
        std::u16string copy(text);
        host->SetText(id, typeCode, copy.c_str());
    }
    return static_cast<int32_t>(text.size());
}

int32_t ObjectCtrl::SendText(std::u16string_view text) {
    if (Bound()) {
        std::u16string copy(text);
        // Size 0 gives the receiver no length; it has to rely on the terminator of the copy.
        Send(GUI_SET_TEXT, copy.data(), 0);
    }
    return static_cast<int32_t>(text.size());
}

void ObjectCtrl::Move(float x, float y) {
    float p[2] = {x, y};
    Send(GUI_MOVE, p, sizeof p);
}

void ObjectCtrl::Resize(float width, float height) {
    float s[2] = {width, height};
    Send(GUI_RESIZE, s, sizeof s);
}

plat::RectF ObjectCtrl::GetRect(int32_t inScreen) {
    if (!Bound())
        return {};
    // The first field works both ways: it carries the screen flag in and the x position out. That
    // is why a Send that returns 0 must give an empty rectangle, or the flag 1 would pass for an x
    // of 1.
    RectArgs args{inScreen ? 1.0f : 0.0f, 0, 0, 0};
    if (Send(GUI_GET_RECT, &args, sizeof args) == 0)
        return {};
    return plat::RectF{args.x, args.y, args.width, args.height};
}

plat::PointF ObjectCtrl::GetPosition(int32_t inScreen) {
    plat::RectF r = GetRect(inScreen);
    return plat::PointF{r.x, r.y};
}

plat::SizeF ObjectCtrl::GetSize() {
    plat::RectF r = GetRect(0);
    return plat::SizeF{r.width, r.height};
}

plat::Hwnd ObjectCtrl::GetWindowHandle() {
    if (!Bound())
        return 0;
    WindowArgs args{0};
    Send(GUI_GET_WINDOW, &args, sizeof args);
    return args.hwnd;
}

plat::Surface* ObjectCtrl::GetViewDC() {
    if (!Bound())
        return nullptr;
    ViewSurfaceArgs args{nullptr};
    Send(GUI_GET_VIEW_DC, &args, sizeof args);
    return args.surface;
}

int32_t ObjectCtrl::HasFocus() {
    // Without a host nothing writes to this, and the answer is 0.
    int32_t has = 0;
    Send(GUI_HAS_FOCUS, &has, 4);
    return has;
}

void ObjectCtrl::SetFocus() {
    Send(GUI_SET_FOCUS, nullptr, 0);
}

void ObjectCtrl::ReleaseCapture() {
    Send(GUI_RELEASE_CAPTURE, nullptr, 0);
}

void ObjectCtrl::Invalidate() {
    Send(GUI_INVALIDATE, nullptr, 0);
}

void ObjectCtrl::Repaint() {
    if (!Bound())
        return;
    // Repaint and RepaintAll share one command and differ only in this flag, 0 here and 1 there.
    int32_t flag = 0;
    Send(GUI_REPAINT, &flag, 4);
}

void ObjectCtrl::RepaintAll() {
    if (!Bound())
        return;
    int32_t flag = 1;
    Send(GUI_REPAINT, &flag, 4);
}

void ObjectCtrl::SetBackColor(plat::Argb color, int32_t redraw) {
    BackColorArgs args{redraw, color};
    Send(GUI_SET_BACK_COLOR, &args, sizeof args);
}

// The shared path of the four mouse methods below, which differ only in the command code;
// coordinates and key flags pass through unchanged.
void ObjectCtrl::SendMouse(int32_t code, int32_t x, int32_t y, int32_t keyFlags) {
    if (!Bound())
        return;
    MouseArgs args{x, y, keyFlags};
    Send(code, &args, sizeof args);
}

void ObjectCtrl::SendMouseMove(int32_t x, int32_t y, int32_t keyFlags) {
    SendMouse(GUI_MOUSE_MOVE, x, y, keyFlags);
}
void ObjectCtrl::SendMouseDown(int32_t x, int32_t y, int32_t keyFlags) {
    SendMouse(GUI_MOUSE_DOWN, x, y, keyFlags);
}
void ObjectCtrl::SendMouseUp(int32_t x, int32_t y, int32_t keyFlags) {
    SendMouse(GUI_MOUSE_UP, x, y, keyFlags);
}
void ObjectCtrl::SendDoubleClick(int32_t x, int32_t y, int32_t keyFlags) {
    SendMouse(GUI_DOUBLE_CLICK, x, y, keyFlags);
}

} // namespace toolkit
