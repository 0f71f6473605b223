#pragma once
// The hint a chart panel shows beside a control point the pointer rests on.

#include <cstdint>

#include "platform/window/window.h"
#include "toolkit/controllers/text_line_ctrl.h"

namespace app {
class PanelKit;
class Quenta2App;
} // namespace app

namespace panels {

// Sizes the hint to its text and shows it with its bottom-left corner at the pointer.
void ShowHintAtPointer(toolkit::TextLineCtrl* hint, plat::Hwnd window);

// The hint of a control-point chart on a main-window timer of its panel: the panel decides on
// each hover event whether to arm it; when the timer fires the hint shows at the pointer.
class PointHint {
public:
    PointHint(app::Quenta2App* application, toolkit::TextLineCtrl* hint, uintptr_t timerId, uint32_t delayMs);
    // On a timer of the panel's kit: the panel binds timerId to Show.
    PointHint(app::PanelKit& kit, toolkit::TextLineCtrl* hint, uintptr_t timerId, uint32_t delayMs);
    ~PointHint() { Stop(); }
    PointHint(const PointHint&) = delete;
    PointHint& operator=(const PointHint&) = delete;

    // The pointer rests: over the same point as at the last remembered event, moved less than
    // 5 pixels in x and in y since.
    bool Rests(int32_t point, int32_t x, int32_t y) const;
    void Remember(int32_t point, int32_t x, int32_t y);
    void Arm();
    bool Armed() const;
    void Hide();
    // Kills the timer when armed and hides the hint.
    void Stop();
    // The timer's work: stop it, then show the hint at the pointer in window's client area.
    void Show(plat::Hwnd window);
    uintptr_t TimerId() const { return timerId_; }

private:
    app::Quenta2App* application_ = nullptr;
    app::PanelKit* kit_ = nullptr;
    toolkit::TextLineCtrl* hint_;
    uintptr_t timerId_;
    uint32_t delayMs_;
    uintptr_t timer_ = 0;
    int32_t lastX_ = 0, lastY_ = 0, lastPoint_ = -1;
};

} // namespace panels
