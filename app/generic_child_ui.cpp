/*
 * Shows, hides and drags a floating panel and lets a modal one block the other windows. Show
 * places the panel, lets OnShow load its values, makes it visible and collects in disabled_ the
 * windows it switched off; Hide switches those on again. BindBaseRows ties the close button to
 * Hide and the drag handle to DragTo, which moves the frame through the clamping functions. Escape
 * is played as a press and release of the close button.
 */
#include "app/generic_child_ui.h"

#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/objects_wnd.h"

#include <algorithm>

namespace app {

plat::Point ClampedDragPosition(const plat::Rect& frame, int32_t dx, int32_t dy, const plat::Rect& screen) {
    int32_t x = frame.left + dx;
    int32_t y = frame.top + dy;
    // The far edge is applied first and the left or top edge last, so a frame larger than the
    // screen keeps its top-left corner inside. On a screen from 0 to 1920, a frame 300 wide at
    // 1700 dragged by 50 would reach 1750 and is held at 1620.
    x = std::max(screen.left, std::min(x, screen.right - frame.Width()));
    y = std::max(screen.top, std::min(y, screen.bottom - frame.Height()));
    return {x, y};
}

plat::Point ClampedDragPositionOnScreen(const plat::RectF& rect, int32_t dx, int32_t dy) {
    const plat::Rect frame{static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                           static_cast<int32_t>(rect.x + rect.width),
                           static_cast<int32_t>(rect.y + rect.height)};
    // The virtual screen spans the monitors together, and its origin is negative when one stands
    // left of or above the primary one; the far edges are therefore counted from vx and vy.
    const int32_t vx = plat::GetSystemMetrics(plat::sm::XVirtualScreen);
    const int32_t vy = plat::GetSystemMetrics(plat::sm::YVirtualScreen);
    const plat::Rect screen{vx, vy, vx + plat::GetSystemMetrics(plat::sm::CxVirtualScreen),
                            vy + plat::GetSystemMetrics(plat::sm::CyVirtualScreen)};
    return ClampedDragPosition(frame, dx, dy, screen);
}

GenericChildUI::GenericChildUI(Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : InterfaceCtrl(application, panelId, application ? application->FindElement(panelId) : nullptr),
      application_(application), closeId_(closeId), dragId_(dragId) {
    if (closeId_ > 0)
        closeButton_ = AddControl(closeId_, toolkit::kElementMultiState);
    if (dragId_ > 0)
        dragHandle_ = AddControl(dragId_, toolkit::kElementMultiState);
}

GenericChildUI::~GenericChildUI() = default;

void GenericChildUI::Show(float x, float y, void* extra, int32_t modal) {
    (void)extra;
    modal_ = modal;
    const plat::Hwnd own = GetWindowHandle();
    // A modal panel stays with the main window under a window manager, unless its caller tied
    // it to another window already.
    if (modal && own && application_ && !plat::GetWindowOwner(own))
        plat::SetWindowOwner(own, application_->GetHwnd());
    if (!IsVisible())
        Move(x, y);
    OnShow();
    if (application_)
        application_->TitleFloatingWindow(own, WindowTitle());
    SetVisible(1);
    // While othersDisabled_ is set, showing the panel again leaves disabled_ as it is. The wizard
    // page is tried only when EnableWindows returns 0.
    if (modal && !othersDisabled_ && application_) {
        if (application_->EnableWindows(0, GetId(), &disabled_))
            othersDisabled_ = 1;
        else if (application_->EnableCurrentWizardPage(0, &disabled_))
            othersDisabled_ = 1;
    }
    // The panel's own window may still be disabled from earlier, and a disabled window takes no
    // mouse or keyboard input.
    if (own && !plat::IsWindowEnabled(own))
        plat::EnableWindow(own, true);
}

void GenericChildUI::Hide() {
    // othersDisabled_ counts too, as a later Show with modal 0 clears modal_ while the windows are
    // still disabled. Handles whose window has gone in the meantime are skipped.
    if (modal_ || othersDisabled_) {
        for (plat::Hwnd hwnd : disabled_)
            if (plat::IsWindow(hwnd))
                plat::EnableWindow(hwnd, true);
        disabled_.clear();
        othersDisabled_ = 0;
    }
    SetVisible(0);
    if (application_)
        plat::UpdateWindow(application_->GetHwnd());
}

void GenericChildUI::BindBaseRows(PanelKit& kit) {
    if (closeButton_)
        kit.Button(closeId_ - kit.Base(), 1, [this](const ControlEvent&) { Hide(); });
    if (!dragHandle_)
        return;
    const int32_t drag = dragId_ - kit.Base();
    // The handle shows no press: its press and release only start and end the drag.
    kit.Button(drag, 1, [](const ControlEvent&) {}, {.accept = [this](const ControlEvent& e) {
                   dragging_ = e.detail == 1 ? 1 : 0;
                   if (dragging_) {
                       dragStartX_ = e.x;
                       dragStartY_ = e.y;
                   }
                   return false;
               }});
    kit.MouseMove(drag, 1, [this](const ControlEvent& e) {
        if (e.keys == 1)
            DragTo(e.x, e.y, e.keys);
    });
}

void GenericChildUI::DragTo(int32_t x, int32_t y, int32_t buttons) {
    if (!dragging_ || buttons != 1)
        return;
    if (dragStartX_ < 0)
        dragStartX_ = x;
    if (dragStartY_ < 0)
        dragStartY_ = y;
    // The offset is added to the frame's present place and the start is not advanced, so the
    // pointer coordinates have to move along with the frame: pressed at 5 and now at 8, the frame
    // moves by 3 and the pointer reads 5 again.
    const plat::Point p = ClampedDragPositionOnScreen(GetRect(1), x - dragStartX_, y - dragStartY_);
    Move(static_cast<float>(p.x), static_cast<float>(p.y));
}

void GenericChildUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                               int32_t data) {
    (void)focused, (void)data;
    if (key != static_cast<int32_t>(plat::vk::Escape) || !closeButton_ || !closeButton_->HasElement() ||
        !closeButton_->IsVisible() || !closeButton_->IsEnabled() || !IsVisible())
        return;
    const auto* ui = dynamic_cast<const toolkit::InterfaceUI*>(frame);
    if (!ui || ui->KeyDownHadFocusView())
        return;
    std::vector<toolkit::ObjectsWnd*> views;
    if (!GetHost() || GetHost()->FindViewsById(closeId_, &views) == 0 || views.empty())
        return;
    // Through OnButton, so that the press and release run the close button's row.
    OnButton(views.front(), 1, 1, 0, 0, 0);
    OnButton(views.front(), 0, 1, 0, 0, 0);
}

void GenericChildUI::OnClose(toolkit::ObjectsWnd* view, int32_t flag, int32_t apply) {
    (void)view, (void)apply;
    if (flag == 0)
        Hide();
}

} // namespace app
