#pragma once
// The hint a chart panel shows beside a control point the pointer rests on.

#include "platform/window/window.h"
#include "toolkit/controllers/text_line_ctrl.h"

namespace panels {

// Sizes the hint to its text and shows it with its bottom-left corner at the pointer.
inline void ShowHintAtPointer(toolkit::TextLineCtrl* hint, plat::Hwnd window) {
    plat::Point p{};
    plat::GetCursorPos(&p);
    plat::ScreenToClient(window, &p);
    hint->FitToText();
    const plat::RectF r = hint->GetRect(0);
    hint->Move(static_cast<float>(p.x), static_cast<float>(p.y) - r.height);
    hint->SetVisible(1);
}

} // namespace panels
