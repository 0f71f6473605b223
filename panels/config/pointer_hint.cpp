/*
 * Gives chart panels a delayed hint: a panel compares each hover with the last through Rests and
 * Remember, calls Arm, and passes the timer's firing to Show. The constructor used decides between
 * a kit timer and a main-window timer; timer_ is set only for the latter.
 */
#include "panels/config/pointer_hint.h"

#include <cstdlib>

#include "app/panel_kit.h"
#include "app/quenta2_app.h"

namespace panels {

namespace {
constexpr int32_t kRestSlack = 5;
}

void ShowHintAtPointer(toolkit::TextLineCtrl* hint, plat::Hwnd window) {
    plat::Point p{};
    plat::GetCursorPos(&p);
    plat::ScreenToClient(window, &p);
    // Fitting comes first, because the height read next lifts the hint above the pointer.
    hint->FitToText();
    const plat::RectF r = hint->GetRect(0);
    hint->Move(static_cast<float>(p.x), static_cast<float>(p.y) - r.height);
    hint->SetVisible(1);
}

PointHint::PointHint(app::Quenta2App* application, toolkit::TextLineCtrl* hint, uintptr_t timerId,
                     uint32_t delayMs)
    : application_(application), hint_(hint), timerId_(timerId), delayMs_(delayMs) {}

PointHint::PointHint(app::PanelKit& kit, toolkit::TextLineCtrl* hint, uintptr_t timerId, uint32_t delayMs)
    : kit_(&kit), hint_(hint), timerId_(timerId), delayMs_(delayMs) {}

bool PointHint::Armed() const {
    return kit_ ? kit_->TimerRunning(timerId_) : timer_ != 0;
}

bool PointHint::Rests(int32_t point, int32_t x, int32_t y) const {
    // lastPoint_ starts at -1, so without the first test a hover over no point would count as
    // resting.
    return point >= 0 && point == lastPoint_ && std::abs(x - lastX_) < kRestSlack &&
           std::abs(y - lastY_) < kRestSlack;
}

void PointHint::Remember(int32_t point, int32_t x, int32_t y) {
    lastX_ = x, lastY_ = y, lastPoint_ = point;
}

void PointHint::Arm() {
    if (kit_)
        kit_->StartTimer(timerId_, delayMs_);
    else if (application_)
        timer_ = plat::SetTimer(application_->GetHwnd(), timerId_, delayMs_);
}

void PointHint::Hide() {
    hint_->SetVisible(0);
}

void PointHint::Stop() {
    if (kit_)
        kit_->StopTimer(timerId_);
    if (timer_ && application_)
        plat::KillTimer(application_->GetHwnd(), timerId_);
    timer_ = 0;
    Hide();
}

void PointHint::Show(plat::Hwnd window) {
    // Stopping first keeps a repeating timer from firing again.
    Stop();
    ShowHintAtPointer(hint_, window);
}

} // namespace panels
