#pragma once
// Windows, classes, per-thread message queues, timers, input state and screens.
//
// Every window has one owner thread: the thread that created it. Its procedure runs only
// there. Posts go to the owner thread's FIFO queue; a send from another thread blocks
// until the owner handled it (the sender keeps handling sends addressed to its own thread
// meanwhile); a send on the owner thread calls the procedure at once. Timers and paints are
// produced by the owner thread's GetMessage/PeekMessage when nothing is posted.
//
// The display backend is chosen once by InitDisplay(); until then the headless backend
// serves every call, so tests need no set-up.

#include "platform/window/types.h"

#include <string>
#include <vector>

namespace plat {

// ---- display ----

enum class DisplayKind { Auto, Headless, X11 };

// Auto takes X11 when DISPLAY is set and otherwise the headless display on the real clock
// (a program run without a screen); Headless keeps the headless display's virtual clock.
// Returns false when the X11 display cannot be opened (the headless backend stays in use).
// Call before any window exists, on the thread that will run the main loop.
bool InitDisplay(DisplayKind kind = DisplayKind::Auto);
DisplayKind CurrentDisplay();
// Closes the X11 connection (call it before the program ends); windows still open are
// destroyed without messages.
void ShutdownDisplay();

// The X11 objects behind a window, for a drawing layer that presents into it. Both are
// null/0 on the headless display and for message-only windows.
struct NativeWindow {
    void* display = nullptr;  // Display*
    unsigned long window = 0; // Window
};
NativeWindow GetNativeWindow(Hwnd hwnd);
// True while the window or a window holding it was shown and the display has not mapped it
// yet: nothing presented into it shows, and its expose asks for the paint once it is mapped.
// False on the headless display.
bool AwaitsMap(Hwnd hwnd);

// ---- classes ----

struct WindowClass {
    std::string name;
    uint32_t style = 0; // cs::
    WndProc proc = nullptr;
    Hcursor cursor = 0;
};

// False when the name is empty, the procedure is missing or the class already exists (a
// class whose procedure lay in a library that was unloaded since, and that has no
// windows, is replaced instead).
bool RegisterClass(const WindowClass& cls);
bool GetClassInfo(const std::string& name, WindowClass* out);
// False when the class does not exist or windows of it still exist.
bool UnregisterClass(const std::string& name);

// ---- windows ----

// Sends wm::NcCreate then wm::Create (lParam = CreateStruct*) before returning; a
// wm::Create answer of -1 (or wm::NcCreate answer 0) destroys the window and gives 0.
// parent: 0 for a top-level window, kHwndMessage for a message-only window.
Hwnd CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                    int32_t x, int32_t y, int32_t cx, int32_t cy, Hwnd parent, intptr_t id,
                    void* createParams);
// Only the owner thread may destroy a window. wm::Destroy reaches the window before its
// children are destroyed, wm::NcDestroy after them.
bool DestroyWindow(Hwnd hwnd);
bool IsWindow(Hwnd hwnd);
bool IsWindowVisible(Hwnd hwnd); // the window and all its ancestors are shown
bool IsWindowEnabled(Hwnd hwnd);
bool IsMessageOnly(Hwnd hwnd);
// Thread id (CurrentThreadId()) of the owner, 0 for no window.
uint32_t GetWindowThreadId(Hwnd hwnd);
Hwnd GetParent(Hwnd hwnd);                // 0 for top-level and message-only windows
Hwnd GetAncestorRoot(Hwnd hwnd);          // the top-level window that holds hwnd
std::vector<Hwnd> GetChildren(Hwnd hwnd); // top of the z-order first
// First window of that class (case-insensitive), optionally with that exact title;
// message-only windows are not found.
Hwnd FindWindow(const std::string& className, const std::string* title = nullptr);
std::string GetClassName(Hwnd hwnd);

bool ShowWindow(Hwnd hwnd, int cmd);       // returns whether the window was visible before
bool EnableWindow(Hwnd hwnd, bool enable); // returns whether it was disabled before
bool UpdateWindow(Hwnd hwnd);              // paints now when something is invalid
bool SetWindowText(Hwnd hwnd, const std::string& text);
std::string GetWindowText(Hwnd hwnd);
uint32_t GetWindowStyle(Hwnd hwnd);
uint32_t GetWindowExStyle(Hwnd hwnd);
void SetWindowStyle(Hwnd hwnd, uint32_t style);
bool IsZoomed(Hwnd hwnd);
bool IsIconic(Hwnd hwnd);

intptr_t GetWindowUserData(Hwnd hwnd);
intptr_t SetWindowUserData(Hwnd hwnd, intptr_t value); // returns the previous value
intptr_t GetWindowId(Hwnd hwnd);
WndProc GetWindowProc(Hwnd hwnd);
WndProc SetWindowProc(Hwnd hwnd, WndProc proc); // returns the previous procedure
LResult CallWindowProc(WndProc proc, Hwnd hwnd, uint32_t msg, WParam w, LParam l);
// Default handling: wm::NcCreate accepts; wm::Close destroys; wm::SysCommand sc::Close
// sends wm::Close, sc::Maximize and sc::Restore show the window so; wm::Paint validates;
// wm::WindowPosChanged sends wm::Move and wm::Size as they apply; wm::Activate gives the
// window the focus unless the focus is inside it. Everything else answers 0.
LResult DefWindowProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l);

bool SetProp(Hwnd hwnd, const std::string& name, intptr_t value);
intptr_t GetProp(Hwnd hwnd, const std::string& name); // 0 when absent
intptr_t RemoveProp(Hwnd hwnd, const std::string& name);

// ---- geometry: window rectangles in screen coordinates; children are placed in their
// parent's client coordinates. The client area is the whole window (frames belong to the
// window manager). ----

bool GetWindowRect(Hwnd hwnd, Rect* out);
bool GetClientRect(Hwnd hwnd, Rect* out);
bool ScreenToClient(Hwnd hwnd, Point* p);
bool ClientToScreen(Hwnd hwnd, Point* p);
// Sends wm::WindowPosChanging (the handler may amend it), applies it, then sends
// wm::WindowPosChanged, wm::Move and wm::Size as they apply, all before returning.
bool SetWindowPos(Hwnd hwnd, Hwnd insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
bool MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint);
// The child of hwnd (any depth, visible only) under a point in hwnd's client coordinates,
// or hwnd itself.
Hwnd ChildWindowFromPoint(Hwnd hwnd, Point clientPt);
// The window that pointer input at a screen point goes to: visible, top of the z-order,
// disabled children passed over in favour of their parent.
Hwnd WindowFromPoint(Point screenPt);

// Ties a top-level window to the top-level window that holds owner (0 unties it): the window
// manager keeps it above that window and treats it as that window's dialog.
void SetWindowOwner(Hwnd hwnd, Hwnd owner);
Hwnd GetWindowOwner(Hwnd hwnd);

// Minimum size and aspect ratio passed to the window manager (X11 size hints); 0 for none.
void SetSizeConstraints(Hwnd hwnd, int32_t minWidth, int32_t minHeight, int32_t aspectWidth,
                        int32_t aspectHeight);

// ---- painting ----

bool InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase); // null rect: whole client
bool ValidateRect(Hwnd hwnd, const Rect* rect);
bool GetUpdateRect(Hwnd hwnd, Rect* out); // false when nothing is invalid
// Takes the invalid area (rcPaint) and validates it.
bool BeginPaint(Hwnd hwnd, PaintStruct* ps);
void EndPaint(Hwnd hwnd, const PaintStruct* ps);

// ---- messages ----

bool PostMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l);
bool PostThreadMessage(uint32_t threadId, uint32_t msg, WParam w, LParam l);
// Posts a message that is served only when nothing else waits for the thread (no post, send,
// paint or due timer), oldest first: background work done a step a message, each step posting
// the next this way, never keeps input, paints or timers waiting.
bool PostIdleMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l);
LResult SendMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l);
// Waits for a message of this thread (hwnd 0: any window and thread messages; min/max 0:
// any number). Returns 1 for a message, 0 for wm::Quit, -1 for an invalid hwnd filter.
int GetMessage(Msg* msg, Hwnd hwnd = 0, uint32_t minMsg = 0, uint32_t maxMsg = 0);
bool PeekMessage(Msg* msg, Hwnd hwnd = 0, uint32_t minMsg = 0, uint32_t maxMsg = 0,
                 uint32_t remove = pm::Remove);
// Blocks until this thread's queue has something (a post, a send, a due timer, a paint).
void WaitMessage();
// Keys produce wm::Char themselves, so this only exists for loops written the usual way.
bool TranslateMessage(const Msg* msg);
LResult DispatchMessage(const Msg* msg);
void PostQuitMessage(int exitCode);
// True while a send from another thread waits for this thread's answer.
bool InSendMessage();

// ---- modal loops ----

// Disables owner (when given), runs a nested message loop until EndModal(window), re-enables
// owner and returns the result. A wm::Quit ends the loop early with result -1 and is
// posted again for the enclosing loop.
LResult RunModal(Hwnd window, Hwnd owner);
bool EndModal(Hwnd window, LResult result);

// ---- timers and clocks ----

// Repeating timer on hwnd's owner thread; the same (hwnd, id) replaces the old timer.
// hwnd 0 makes a thread timer and returns a fresh id. Returns the id, 0 on failure.
// With a proc, DispatchMessage calls it instead of the window procedure.
uintptr_t SetTimer(Hwnd hwnd, uintptr_t id, uint32_t periodMs, TimerProc proc = nullptr);
bool KillTimer(Hwnd hwnd, uintptr_t id);
// Milliseconds since start, wrapping at 2^32; virtual on the headless display.
uint32_t GetTickCount();
void Sleep(uint32_t ms);

// ---- input state ----
// Windows of the calling thread hear of focus, activation and capture changes before the
// call returns; windows of other threads get the same messages posted.

Hwnd SetCapture(Hwnd hwnd); // returns the previous capture window
bool ReleaseCapture();
Hwnd GetCapture();
Hwnd SetFocus(Hwnd hwnd); // returns the previous focus window
Hwnd GetFocus();
Hwnd SetActiveWindow(Hwnd hwnd);
bool SetForegroundWindow(Hwnd hwnd);
Hwnd GetActiveWindow();
bool GetCursorPos(Point* p);
bool SetCursorPos(int32_t x, int32_t y);
// High bit (0x8000) set while the key is down.
int16_t GetKeyState(uint32_t vk);
// Asks for one wm::MouseLeave when the pointer next leaves hwnd (tme::Leave), or cancels.
bool TrackMouseEvent(Hwnd hwnd, uint32_t flags);
uint32_t GetDoubleClickTime();

Hcursor LoadCursor(uint32_t idc);
// A cursor from 32-bit ARGB pixels (premultiplied not required), hot spot in pixels.
Hcursor CreateCursor(int32_t width, int32_t height, int32_t hotX, int32_t hotY, const uint32_t* argb);
bool DestroyCursor(Hcursor cursor);
Hcursor SetCursor(Hcursor cursor); // for the window under the pointer; returns the previous one
Hcursor GetCursor();

// Hot keys are local to the program: a matching key press in any of its windows posts
// wm::HotKey (wParam id, lParam MakeLParam(mods, vk)) to hwnd instead of a key message.
bool RegisterHotKey(Hwnd hwnd, int id, uint32_t mods, uint32_t vk);
bool UnregisterHotKey(Hwnd hwnd, int id);

// ---- screens ----

struct MonitorInfo {
    Rect monitor;
    Rect work;
    bool primary = false;
};

std::vector<MonitorInfo> GetMonitors(); // primary first
Hmonitor MonitorFromPoint(Point p, uint32_t flags);
Hmonitor MonitorFromRect(const Rect& r, uint32_t flags);
Hmonitor MonitorFromWindow(Hwnd hwnd, uint32_t flags);
bool GetMonitorInfo(Hmonitor monitor, MonitorInfo* out);
int GetSystemMetrics(int index);

} // namespace plat
