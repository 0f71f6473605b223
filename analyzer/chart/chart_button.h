#pragma once
// The chart's small tool buttons: push buttons and push-like check boxes that tell their
// parent of a click with wm::Command (notification code 0, lParam = the button), and the
// legend button whose caption "5" or "6" is drawn as a triangle pointing up or down.

#include <cstdint>
#include <string>

#include "platform/window/types.h"

namespace analyzer {

inline constexpr uint32_t kButtonGetCheck = 0x00F0; // BM_GETCHECK
inline constexpr uint32_t kButtonSetCheck = 0x00F1; // BM_SETCHECK
inline constexpr uint32_t kButtonPushLikeCheck = 0x1003;

// A child button of parent at (x, y, width, height); style ws:: bits plus kButtonPushLikeCheck
// for a check box. Returns 0 when the parent is gone.
plat::Hwnd CreateChartButton(plat::Hwnd parent, const std::string& text, uint32_t style, int32_t x, int32_t y,
                             int32_t width, int32_t height);
// Sets the caption and repaints the button.
void SetChartButtonText(plat::Hwnd button, const std::string& text);

} // namespace analyzer
