#pragma once
// Control of the headless display: a virtual clock, injected screens and injected input.
// Input goes through the same routing as X11 events (capture, double clicks, focus, hot
// keys, leave tracking), so window procedures see exactly what they would see on X11.

#include "platform/window/window.h"

#include <vector>

namespace plat::headless {

// Runs the clock in real time (for a program without a screen) or, the default, only
// when told (for tests). The clock goes on from its current value either way.
void UseRealClock(bool real);
// Moves the virtual clock forward and wakes every waiting queue; timers that fell due are
// delivered by their owner threads' loops. No effect on the real clock.
void AdvanceClock(uint32_t ms);
// On the calling thread: advances the clock in steps to each due timer of this thread
// (at most ms in all), dispatching everything queued after each step, so repeating
// timers fire once per period.
void RunFor(uint32_t ms);
// Dispatches everything queued for the calling thread without advancing the clock.
void Pump();
uint64_t NowMs();

// Screens: primary first. The default is one 1920 x 1080 screen with a 1920 x 1040 work area.
void SetMonitors(const std::vector<MonitorInfo>& monitors);

// Pointer and keys in screen coordinates. button: 1 left, 2 middle, 3 right.
void MoveMouse(int32_t x, int32_t y);
void PressButton(int button, int32_t x, int32_t y);
void ReleaseButton(int button, int32_t x, int32_t y);
void Click(int button, int32_t x, int32_t y); // press and release
// delta: 120 per notch, positive away from the user.
void Wheel(int delta, int32_t x, int32_t y);
// ch is the character the key types (0 for none); it follows the key-down as wm::Char.
// buttons: the mouse buttons (mk flags) the display reports down with the key.
void Key(uint32_t vk, bool down, char32_t ch = 0, uint32_t buttons = 0);
void TypeKey(uint32_t vk, char32_t ch = 0, uint32_t buttons = 0); // down and up

// A size drag of a top-level window by the user, as a window manager would run it:
// wm::EnterSizeMove, then per step wm::Sizing (edge, Rect*) whose handler may amend the
// rectangle, the resulting geometry change, and finally wm::ExitSizeMove.
void BeginSizeDrag(Hwnd hwnd);
void SizeDragTo(Hwnd hwnd, WParam edge, const Rect& screenRect);
void EndSizeDrag(Hwnd hwnd);

// The cursor currently shown (what SetCursor or the class cursor chose).
Hcursor ShownCursor();

} // namespace plat::headless
