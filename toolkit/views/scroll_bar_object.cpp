/*
 * Keeps a range and position and mirrors them into a separate scroll bar window that draws itself.
 * Commands may arrive before OnCreate has made that window, so they store their values first and
 * send them on if the window exists; OnCreate then sends what has been stored. In the other
 * direction OnVScroll takes the control's notifications, updates the position, raises the host's
 * scroll event and writes the position back to the control. ShowPosition is the step that
 * commands, creation and notifications all share for moving the thumb.
 */
#include "toolkit/views/scroll_bar_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/controls/scroll_bar.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"

namespace toolkit {

ScrollBarObject::ScrollBarObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                                 const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    imageLoaded = 0;
    transparent = 0;
    width = plat::kScrollBarWidth;
}

ScrollBarObject::~ScrollBarObject() {
    // The control is a child of the frame's window, and destroying a parent window destroys its
    // children. The handle may therefore be dead by now, hence the IsWindow test.
    if (scrollBar && plat::IsWindow(scrollBar))
        plat::DestroyWindow(scrollBar);
    scrollBar = 0;
}

// Does nothing until the control exists. The last argument asks the control to redraw at once.
void ScrollBarObject::ShowPosition() {
    if (scrollBar)
        plat::SendMessage(scrollBar, plat::sbm::SetPos, static_cast<plat::WParam>(position), 1);
}

// A case that returns has dealt with the command. A range or position command with a wrong payload
// size breaks out instead and is passed to the base class.
void ScrollBarObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->code) {
    case GUI_SET_VISIBLE: {
        if (!cmd->data || cmd->size < 4)
            return;
        // The flag is stored even without a control, because OnCreate reads it to decide whether
        // to show the new window.
        std::memcpy(&visible, cmd->data, 4);
        if (scrollBar)
            plat::ShowWindow(scrollBar, visible ? plat::sw::Show : plat::sw::Hide);
        return;
    }
    case GUI_SET_SCROLL_RANGE: {
        ScrollRangeArgs r;
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof r))
            break;
        std::memcpy(&r, cmd->data, sizeof r);
        minimum = r.minimum;
        maximum = r.maximum;
        // A narrower range pulls the position in with it: position 8 in 0 .. 10 becomes 5 when the
        // range changes to 0 .. 5. No scroll event is raised for this.
        position = std::min(std::max(position, minimum), maximum);
        if (scrollBar) {
            plat::SendMessage(scrollBar, plat::sbm::SetRange, static_cast<plat::WParam>(minimum), maximum);
            plat::SendMessage(scrollBar, plat::sbm::SetPage, 1, 1);
            ShowPosition();
        }
        return;
    }
    case GUI_SET_SCROLL_POS: {
        int32_t p;
        if (!cmd->data || cmd->size != 4)
            break;
        std::memcpy(&p, cmd->data, 4);
        // Kept inside the range, as a line request keeps it.
        position = std::min(std::max(p, minimum), maximum);
        ShowPosition();
        return;
    }
    default:
        break;
    }
    BaseObject::Command(cmd);
}

void ScrollBarObject::OnCreate() {
    plat::Hwnd frameWindow = parent ? parent->GetHwnd() : 0;
    // Without a frame window there is nothing to host the control, so the view stays without one
    // and the other methods skip their window work.
    if (!frameWindow)
        return;
    if (plat::RegisterScrollBarClass())
        scrollBar = plat::CreateWindowEx(
            0, plat::kScrollBarClassName, "scrollbar",
            plat::ws::Child | plat::ws::ClipSiblings | plat::ws::ClipChildren | plat::kSbsVert,
            static_cast<int32_t>(std::ceil(rect.x)), static_cast<int32_t>(std::ceil(rect.y)), width,
            static_cast<int32_t>(rect.height), frameWindow, 0, nullptr);
    if (scrollBar) {
        plat::SendMessage(scrollBar, plat::sbm::SetRange, static_cast<plat::WParam>(minimum), maximum);
        ShowPosition();
        // The window is created without the visible style, so it stays hidden unless it is shown
        // here.
        if (visible)
            plat::ShowWindow(scrollBar, plat::sw::Show);
    }
    ComputeRelativeRect(rect);
    savedRect = rect;
}

void ScrollBarObject::OnParentResize(int32_t w, int32_t h, int32_t code) {
    if (!parent || (parent->IsResizeEnabled() == 0 && parent->IsRescaling() == 0))
        return;
    BaseObject::OnParentResize(w, h, code);
    // The base class may have scaled the rectangle. The width is put back so that the bar keeps
    // its fixed pixel width while its place and height follow the parent.
    rect.width = static_cast<float>(width);
    if (scrollBar)
        plat::SetWindowPos(scrollBar, 0, static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y), width,
                           static_cast<int32_t>(rect.height), plat::swp::NoZOrder | plat::swp::NoActivate);
}

void ScrollBarObject::OnVScroll(plat::WParam request, plat::LParam sender) {
    // The frame can hold several scroll bars; comparing the sender keeps this view from reacting
    // to another one's notification.
    if (!scrollBar || static_cast<plat::Hwnd>(sender) != scrollBar)
        return;
    // The low word holds the request and, for a thumb drag, the high word holds the new position.
    // Line requests stop at the ends of the range but still raise the event there.
    switch (plat::LoWord(request)) {
    case plat::sb::LineDown:
        position = std::min(position + 1, maximum);
        RaiseScroll(position);
        break;
    case plat::sb::LineUp:
        position = std::max(position - 1, minimum);
        RaiseScroll(position);
        break;
    case plat::sb::ThumbTrack:
        position = plat::HiWord(request);
        RaiseScroll(position);
        break;
    default:
        break;
    }
    // Runs after the event and reads the member again, so a position set by the host's handler is
    // the one shown.
    ShowPosition();
}

// Since Paint is empty and the control draws itself, a picture of the frame needs this extra
// drawing step. A hidden or destroyed control adds nothing to it.
void ScrollBarObject::PaintSnapshot(plat::Surface& target) {
    if (!scrollBar || !plat::IsWindow(scrollBar) || !plat::IsWindowVisible(scrollBar))
        return;
    plat::Rect wr;
    plat::GetWindowRect(scrollBar, &wr);
    // The picture lands where the frame's own picture lands: in its parent's client area.
    plat::Point at{wr.left, wr.top};
    InterfaceUI* frame = GetFrame();
    plat::Hwnd reference = frame && frame->GetParent() ? frame->GetParent()->GetHwnd() : 0;
    // Turns the control's screen corner into client coordinates: a control at screen (510, 300)
    // with a client origin at (500, 200) is drawn at (10, 100). The fallback to the parent is
    // possible because a control exists only if OnCreate found a parent.
    plat::ScreenToClient(reference ? reference : parent->GetHwnd(), &at);
    plat::DrawScrollBar(scrollBar, target, at.x, at.y);
}

ObjectsWnd* CreateScrollBarObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                  const GuiElement& element) {
    if (!host || element.type != kElementScrollBar)
        return nullptr;
    return new ScrollBarObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
