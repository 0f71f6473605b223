#pragma once
// Types and constants of the window layer. Numeric values are those the program's
// window procedures compare against (message numbers, key codes, flags), so handlers read
// the same numbers they always did.

#include <cstdint>

namespace plat {

using Hwnd = uint32_t; // our own window id; 0 is no window
using WParam = uint64_t;
using LParam = int64_t;
using LResult = int64_t;
using Hcursor = uint32_t;  // 0 is no cursor
using Hmonitor = uint32_t; // 0 is no monitor

using WndProc = LResult (*)(Hwnd, uint32_t, WParam, LParam);
using TimerProc = void (*)(Hwnd, uint32_t msg, uintptr_t id, uint32_t tickMs);

} // namespace plat

// Point and Rect are the drawing layer's, so that both headers fit in one file.
#include "platform/draw/geometry.h"

namespace plat {

struct Msg {
    Hwnd hwnd = 0;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    uint32_t time = 0; // tick count when queued
    Point pt;          // cursor position in screen coordinates when queued
};

// lParam of wm::Create and wm::NcCreate.
struct CreateStruct {
    void* createParams = nullptr;
    Hwnd parent = 0;
    intptr_t id = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    const char* name = "";
    const char* className = "";
};

// lParam of wm::WindowPosChanging / wm::WindowPosChanged; a handler may change x..cy and flags.
struct WindowPos {
    Hwnd hwnd = 0;
    Hwnd insertAfter = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t flags = 0;
};

// lParam of wm::GetMinMaxInfo.
struct MinMaxInfo {
    Point reserved;
    Point maxSize;
    Point maxPosition;
    Point minTrackSize;
    Point maxTrackSize;
};

struct PaintStruct {
    Rect rcPaint;
    bool erase = false;
};

// Special parents and z-order positions.
inline constexpr Hwnd kHwndMessage = 0xFFFFFFFDu; // parent of message-only windows
inline constexpr Hwnd kHwndTop = 0;
inline constexpr Hwnd kHwndBottom = 1;
inline constexpr Hwnd kHwndTopMost = 0xFFFFFFFFu;
inline constexpr Hwnd kHwndNoTopMost = 0xFFFFFFFEu;
inline constexpr int32_t kUseDefault = static_cast<int32_t>(0x80000000u);

// Window messages.
namespace wm {
inline constexpr uint32_t Null = 0x0000;
inline constexpr uint32_t Create = 0x0001;
inline constexpr uint32_t Destroy = 0x0002;
inline constexpr uint32_t Move = 0x0003;
inline constexpr uint32_t Size = 0x0005;
inline constexpr uint32_t Activate = 0x0006;
inline constexpr uint32_t SetFocus = 0x0007;
inline constexpr uint32_t KillFocus = 0x0008;
inline constexpr uint32_t Enable = 0x000A;
inline constexpr uint32_t SetText = 0x000C;
inline constexpr uint32_t Paint = 0x000F;
inline constexpr uint32_t Close = 0x0010;
inline constexpr uint32_t Quit = 0x0012;
inline constexpr uint32_t ShowWindow = 0x0018;
inline constexpr uint32_t SetCursor = 0x0020;
inline constexpr uint32_t GetMinMaxInfo = 0x0024;
inline constexpr uint32_t WindowPosChanging = 0x0046;
inline constexpr uint32_t WindowPosChanged = 0x0047;
inline constexpr uint32_t Notify = 0x004E;
inline constexpr uint32_t NcCreate = 0x0081;
inline constexpr uint32_t NcDestroy = 0x0082;
inline constexpr uint32_t NcActivate = 0x0086;
inline constexpr uint32_t GetDlgCode = 0x0087;
inline constexpr uint32_t NcLButtonDown = 0x00A1;
inline constexpr uint32_t KeyDown = 0x0100;
inline constexpr uint32_t KeyUp = 0x0101;
inline constexpr uint32_t Char = 0x0102;
inline constexpr uint32_t SysKeyDown = 0x0104;
inline constexpr uint32_t SysKeyUp = 0x0105;
inline constexpr uint32_t InitDialog = 0x0110;
inline constexpr uint32_t Command = 0x0111;
inline constexpr uint32_t SysCommand = 0x0112;
inline constexpr uint32_t Timer = 0x0113;
inline constexpr uint32_t HScroll = 0x0114;
inline constexpr uint32_t VScroll = 0x0115;
inline constexpr uint32_t MouseMove = 0x0200;
inline constexpr uint32_t LButtonDown = 0x0201;
inline constexpr uint32_t LButtonUp = 0x0202;
inline constexpr uint32_t LButtonDblClk = 0x0203;
inline constexpr uint32_t RButtonDown = 0x0204;
inline constexpr uint32_t RButtonUp = 0x0205;
inline constexpr uint32_t RButtonDblClk = 0x0206;
inline constexpr uint32_t MButtonDown = 0x0207;
inline constexpr uint32_t MButtonUp = 0x0208;
inline constexpr uint32_t MButtonDblClk = 0x0209;
inline constexpr uint32_t MouseWheel = 0x020A;
inline constexpr uint32_t Sizing = 0x0214;
inline constexpr uint32_t CaptureChanged = 0x0215;
inline constexpr uint32_t EnterSizeMove = 0x0231;
inline constexpr uint32_t ExitSizeMove = 0x0232;
inline constexpr uint32_t MouseHover = 0x02A1;
inline constexpr uint32_t MouseLeave = 0x02A3;
inline constexpr uint32_t HotKey = 0x0312;
inline constexpr uint32_t User = 0x0400;
inline constexpr uint32_t App = 0x8000;
} // namespace wm

// Window styles (ws) and extended styles (wsEx).
namespace ws {
inline constexpr uint32_t Overlapped = 0x00000000;
inline constexpr uint32_t MaximizeBox = 0x00010000;
inline constexpr uint32_t MinimizeBox = 0x00020000;
inline constexpr uint32_t ThickFrame = 0x00040000;
inline constexpr uint32_t SysMenu = 0x00080000;
inline constexpr uint32_t Border = 0x00800000;
inline constexpr uint32_t Caption = 0x00C00000;
inline constexpr uint32_t Maximize = 0x01000000;
inline constexpr uint32_t ClipChildren = 0x02000000;
inline constexpr uint32_t ClipSiblings = 0x04000000;
inline constexpr uint32_t Disabled = 0x08000000;
inline constexpr uint32_t Visible = 0x10000000;
inline constexpr uint32_t Minimize = 0x20000000;
inline constexpr uint32_t Child = 0x40000000;
inline constexpr uint32_t Popup = 0x80000000;
inline constexpr uint32_t OverlappedWindow = Caption | SysMenu | ThickFrame | MinimizeBox | MaximizeBox;
} // namespace ws
namespace wsEx {
inline constexpr uint32_t TopMost = 0x00000008;
inline constexpr uint32_t ToolWindow = 0x00000080;
inline constexpr uint32_t AppWindow = 0x00040000;
// Ours, not a system style: a menu's window, which no window manager frames, titles or places.
inline constexpr uint32_t Menu = 0x80000000;
} // namespace wsEx

// Class styles.
namespace cs {
inline constexpr uint32_t VRedraw = 0x0001;
inline constexpr uint32_t HRedraw = 0x0002;
inline constexpr uint32_t DblClks = 0x0008;
} // namespace cs

// ShowWindow commands.
namespace sw {
inline constexpr int Hide = 0;
inline constexpr int ShowNormal = 1;
inline constexpr int ShowMinimized = 2;
inline constexpr int ShowMaximized = 3;
inline constexpr int ShowNoActivate = 4;
inline constexpr int Show = 5;
inline constexpr int Minimize = 6;
inline constexpr int ShowNa = 8;
inline constexpr int Restore = 9;
} // namespace sw

// SetWindowPos flags.
namespace swp {
inline constexpr uint32_t NoSize = 0x0001;
inline constexpr uint32_t NoMove = 0x0002;
inline constexpr uint32_t NoZOrder = 0x0004;
inline constexpr uint32_t NoRedraw = 0x0008;
inline constexpr uint32_t NoActivate = 0x0010;
inline constexpr uint32_t FrameChanged = 0x0020;
inline constexpr uint32_t ShowWindow = 0x0040;
inline constexpr uint32_t HideWindow = 0x0080;
} // namespace swp

// wParam of wm::Size.
namespace sizeType {
inline constexpr WParam Restored = 0;
inline constexpr WParam Minimized = 1;
inline constexpr WParam Maximized = 2;
} // namespace sizeType

// wParam of wm::Sizing: the edge being dragged.
namespace wmsz {
inline constexpr WParam Left = 1;
inline constexpr WParam Right = 2;
inline constexpr WParam Top = 3;
inline constexpr WParam TopLeft = 4;
inline constexpr WParam TopRight = 5;
inline constexpr WParam Bottom = 6;
inline constexpr WParam BottomLeft = 7;
inline constexpr WParam BottomRight = 8;
} // namespace wmsz

// Mouse key flags in the wParam of mouse messages.
namespace mk {
inline constexpr uint32_t LButton = 0x0001;
inline constexpr uint32_t RButton = 0x0002;
inline constexpr uint32_t Shift = 0x0004;
inline constexpr uint32_t Control = 0x0008;
inline constexpr uint32_t MButton = 0x0010;
} // namespace mk

// Modifier flags of hot keys.
namespace mod {
inline constexpr uint32_t Alt = 0x0001;
inline constexpr uint32_t Control = 0x0002;
inline constexpr uint32_t Shift = 0x0004;
} // namespace mod

// Virtual-key codes. Letters and digits are their upper-case ASCII codes ('A', '0').
namespace vk {
inline constexpr uint32_t LButton = 0x01;
inline constexpr uint32_t RButton = 0x02;
inline constexpr uint32_t MButton = 0x04;
inline constexpr uint32_t Back = 0x08;
inline constexpr uint32_t Tab = 0x09;
inline constexpr uint32_t Return = 0x0D;
inline constexpr uint32_t Shift = 0x10;
inline constexpr uint32_t Control = 0x11;
inline constexpr uint32_t Menu = 0x12; // Alt
inline constexpr uint32_t Pause = 0x13;
inline constexpr uint32_t Capital = 0x14;
inline constexpr uint32_t Escape = 0x1B;
inline constexpr uint32_t Space = 0x20;
inline constexpr uint32_t Prior = 0x21;
inline constexpr uint32_t Next = 0x22;
inline constexpr uint32_t End = 0x23;
inline constexpr uint32_t Home = 0x24;
inline constexpr uint32_t Left = 0x25;
inline constexpr uint32_t Up = 0x26;
inline constexpr uint32_t Right = 0x27;
inline constexpr uint32_t Down = 0x28;
inline constexpr uint32_t Insert = 0x2D;
inline constexpr uint32_t Delete = 0x2E;
inline constexpr uint32_t Numpad0 = 0x60;
inline constexpr uint32_t Multiply = 0x6A;
inline constexpr uint32_t Add = 0x6B;
inline constexpr uint32_t Subtract = 0x6D;
inline constexpr uint32_t Decimal = 0x6E;
inline constexpr uint32_t Divide = 0x6F;
inline constexpr uint32_t F1 = 0x70;
inline constexpr uint32_t F12 = 0x7B;
inline constexpr uint32_t LShift = 0xA0;
inline constexpr uint32_t RShift = 0xA1;
inline constexpr uint32_t LControl = 0xA2;
inline constexpr uint32_t RControl = 0xA3;
inline constexpr uint32_t LMenu = 0xA4;
inline constexpr uint32_t RMenu = 0xA5;
inline constexpr uint32_t OemPlus = 0xBB;
inline constexpr uint32_t OemComma = 0xBC;
inline constexpr uint32_t OemMinus = 0xBD;
inline constexpr uint32_t OemPeriod = 0xBE;
inline constexpr uint32_t Oem1 = 0xBA;   // ; :
inline constexpr uint32_t Oem2 = 0xBF;   // / ?
inline constexpr uint32_t Oem3 = 0xC0;   // ` ~
inline constexpr uint32_t Oem4 = 0xDB;   // [ {
inline constexpr uint32_t Oem5 = 0xDC;   // \ |
inline constexpr uint32_t Oem6 = 0xDD;   // ] }
inline constexpr uint32_t Oem7 = 0xDE;   // ' "
inline constexpr uint32_t Oem102 = 0xE2; // < > of a 102-key keyboard
// A key that types a character but has no key code of its own.
inline constexpr uint32_t Packet = 0xE7;
} // namespace vk

// PeekMessage options.
namespace pm {
inline constexpr uint32_t NoRemove = 0x0000;
inline constexpr uint32_t Remove = 0x0001;
} // namespace pm

// TrackMouseEvent flags.
namespace tme {
inline constexpr uint32_t Hover = 0x00000001;
inline constexpr uint32_t Leave = 0x00000002;
inline constexpr uint32_t Cancel = 0x80000000;
} // namespace tme

// Standard cursors.
namespace idc {
inline constexpr uint32_t Arrow = 32512;
inline constexpr uint32_t IBeam = 32513;
inline constexpr uint32_t Wait = 32514;
inline constexpr uint32_t Cross = 32515;
inline constexpr uint32_t SizeNwse = 32642;
inline constexpr uint32_t SizeNesw = 32643;
inline constexpr uint32_t SizeWe = 32644;
inline constexpr uint32_t SizeNs = 32645;
inline constexpr uint32_t SizeAll = 32646;
inline constexpr uint32_t No = 32648;
inline constexpr uint32_t Hand = 32649;
} // namespace idc

// GetSystemMetrics indexes.
namespace sm {
inline constexpr int CxScreen = 0;
inline constexpr int CyScreen = 1;
inline constexpr int CxDoubleClk = 36;
inline constexpr int CyDoubleClk = 37;
inline constexpr int XVirtualScreen = 76;
inline constexpr int YVirtualScreen = 77;
inline constexpr int CxVirtualScreen = 78;
inline constexpr int CyVirtualScreen = 79;
inline constexpr int CMonitors = 80;
} // namespace sm

// MonitorFrom* fallbacks.
namespace monitorFlag {
inline constexpr uint32_t DefaultToNull = 0;
inline constexpr uint32_t DefaultToPrimary = 1;
inline constexpr uint32_t DefaultToNearest = 2;
} // namespace monitorFlag

// SysCommand codes.
namespace sc {
inline constexpr WParam Size = 0xF000;
inline constexpr WParam Move = 0xF010;
inline constexpr WParam Minimize = 0xF020;
inline constexpr WParam Maximize = 0xF030;
inline constexpr WParam Close = 0xF060;
inline constexpr WParam Restore = 0xF120;
} // namespace sc

// Packing helpers for message parameters.
inline constexpr LParam MakeLParam(int32_t lo, int32_t hi) {
    return static_cast<LParam>(
        static_cast<uint32_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFFu)));
}
inline constexpr WParam MakeWParam(uint32_t lo, uint32_t hi) {
    return static_cast<WParam>(((hi & 0xFFFFu) << 16) | (lo & 0xFFFFu));
}
inline constexpr int16_t GetXLParam(LParam l) {
    return static_cast<int16_t>(static_cast<uint64_t>(l) & 0xFFFFu);
}
inline constexpr int16_t GetYLParam(LParam l) {
    return static_cast<int16_t>((static_cast<uint64_t>(l) >> 16) & 0xFFFFu);
}
inline constexpr uint16_t LoWord(uint64_t v) {
    return static_cast<uint16_t>(v & 0xFFFFu);
}
inline constexpr uint16_t HiWord(uint64_t v) {
    return static_cast<uint16_t>((v >> 16) & 0xFFFFu);
}
inline constexpr int16_t GetWheelDelta(WParam w) {
    return static_cast<int16_t>(HiWord(w));
}

} // namespace plat
