#pragma once
// The single-line edit control: a child window drawn by us that stands in for the system's
// edit box. It keeps its text, caret and selection, takes typing, the editing keys and a
// paste from the platform clipboard, masks a password, refuses anything but digits in a
// number box and never lets the text grow past its limit. It tells its parent about focus
// changes with wm::Command (low word of wParam the control's id, high word en::SetFocus or
// en::KillFocus, lParam the control's own window), like the system's control does.
//
// The text is kept in the control only, never in the window's title, so that a password
// cannot reach anything that lists windows or logs titles.

#include <cstdint>
#include <string>

#include "platform/draw/surface.h"
#include "platform/window/types.h"

namespace plat {

inline constexpr char kEditClassName[] = "EDIT";

// Styles of the control (in the window style's low word).
namespace es {
inline constexpr uint32_t Center = 0x0001;
inline constexpr uint32_t Right = 0x0002;
inline constexpr uint32_t Password = 0x0020;
inline constexpr uint32_t AutoHScroll = 0x0080;
inline constexpr uint32_t Number = 0x2000;
} // namespace es

// Notifications in the high word of wm::Command's wParam.
namespace en {
inline constexpr uint32_t SetFocus = 0x0100;
inline constexpr uint32_t KillFocus = 0x0200;
inline constexpr uint32_t Change = 0x0300;
} // namespace en

// Messages of the control.
namespace em {
inline constexpr uint32_t GetSel = 0x00B0;    // result: start in the low word, end in the high word
inline constexpr uint32_t SetSel = 0x00B1;    // wParam start, lParam end (-1: to the end)
inline constexpr uint32_t LimitText = 0x00C5; // wParam characters the text may hold
inline constexpr uint32_t Paste = 0x0302;     // the clipboard's text at the caret
inline constexpr uint32_t SetFont = 0x0030;   // lParam const EditFont*, wParam redraw
// UTF-16 text in and out: lParam const char16_t* (null clears).
inline constexpr uint32_t SetText = wm::User + 0x60;
// wParam the buffer's size in characters with the terminator, lParam char16_t*; result the
// number of characters copied (the text is cut to fit).
inline constexpr uint32_t GetText = wm::User + 0x61;
inline constexpr uint32_t GetTextLength = wm::User + 0x62;
} // namespace em

struct EditFont {
    std::string family = "Arial";
    float pixelHeight = 14;
};

// What a test or a snapshot reads of the control.
struct EditState {
    std::u16string text;
    int32_t selStart = 0, selEnd = 0; // the caret is at selEnd
    int32_t limit = 0;
    bool focused = false;
    std::u16string shown; // what the field shows (a password masked)
    float textLeft = 0;   // where the text starts, in client pixels
};

// Registers the class once per process; true when it exists afterwards.
bool RegisterEditClass();
bool GetEditState(Hwnd hwnd, EditState* out);
// Draws the control as it looks now into target with its top-left corner at (x, y).
bool DrawEditBox(Hwnd hwnd, Surface& target, int32_t x, int32_t y);
// The limit the system's control has when nobody sets one.
inline constexpr int32_t kEditDefaultLimit = 0x7FFFFFFE;

} // namespace plat
