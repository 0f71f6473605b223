#pragma once
// The vertical scroll bar control: a child window drawn by us that stands in for the
// system's scroll bar. It keeps a range, a position and a page, and tells its parent what
// the user asks for with wm::VScroll (low word of wParam the request, high word the thumb
// position for sb::ThumbTrack and sb::ThumbPosition, lParam the control's own window). It
// never moves its own position: the parent answers with sbm::SetPos.

#include "platform/draw/surface.h"
#include "platform/window/types.h"

namespace plat {

inline constexpr char kScrollBarClassName[] = "SCROLLBAR";
inline constexpr uint32_t kSbsVert = 0x0001;
inline constexpr int32_t kScrollBarWidth = 17;

namespace sbm {
inline constexpr uint32_t SetPos = 0x00E0;   // wParam position, lParam redraw
inline constexpr uint32_t GetPos = 0x00E1;   //
inline constexpr uint32_t SetRange = 0x00E2; // wParam minimum, lParam maximum
inline constexpr uint32_t SetPage = 0x00E9;  // wParam page, lParam redraw (the page part of SetScrollInfo)
} // namespace sbm

// Requests in the low word of wm::VScroll's wParam.
namespace sb {
inline constexpr uint32_t LineUp = 0;
inline constexpr uint32_t LineDown = 1;
inline constexpr uint32_t PageUp = 2;
inline constexpr uint32_t PageDown = 3;
inline constexpr uint32_t ThumbPosition = 4;
inline constexpr uint32_t ThumbTrack = 5;
inline constexpr uint32_t EndScroll = 8;
} // namespace sb

struct ScrollBarState {
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t position = 0;
    int32_t page = 0;
};

// Registers the class once per process; true when it exists afterwards.
bool RegisterScrollBarClass();
bool GetScrollBarState(Hwnd hwnd, ScrollBarState* out);
// Draws the control as it looks now into target with its top-left corner at (x, y).
bool DrawScrollBar(Hwnd hwnd, Surface& target, int32_t x, int32_t y);
// Where the thumb lies, in the control's client pixels (top, bottom).
bool GetScrollThumb(Hwnd hwnd, int32_t* top, int32_t* bottom);

} // namespace plat
