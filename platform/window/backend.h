#pragma once
// The seam between the window core (queues, routing, state) and a display backend.
// Backends are told about state changes after the core applied them, without the core's
// lock held, and feed input and window-manager events back through the detail:: calls.

#include "platform/window/window.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace plat::detail {

class Backend {
public:
    virtual ~Backend() = default;
    virtual DisplayKind Kind() const = 0;
    // Milliseconds on the clock that drives timers.
    virtual uint64_t NowMs() = 0;
    // Waits on cv until notified or until the clock reaches dueMs (UINT64_MAX: no limit).
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           uint64_t dueMs) = 0;
    virtual std::vector<MonitorInfo> Monitors() = 0;

    // Native window life; message-only windows are never passed.
    virtual void CreateNative(Hwnd) {}
    virtual void DestroyNative(Hwnd) {}
    virtual void ShowNative(Hwnd, bool) {}
    virtual void PlaceNative(Hwnd) {} // geometry or z-order changed
    virtual void TitleNative(Hwnd) {}
    virtual void SizeHintsNative(Hwnd) {}
    virtual void OwnerNative(Hwnd) {}
    virtual void MaximizeNative(Hwnd, bool) {}
    virtual void ActivateNative(Hwnd) {}
    virtual void CaptureNative(Hwnd) {} // 0 releases
    virtual void CursorNative(Hcursor) {}
    virtual void WarpPointer(Point) {}
    virtual NativeWindow Native(Hwnd) { return {}; }
    // True while the window was shown and the server has not mapped it yet (AwaitsMap).
    virtual bool AwaitsMap(Hwnd) { return false; }
};

Backend& CurrentBackend();
void InstallBackend(Backend* backend); // takes ownership; null restores headless

// What a backend needs to know about a window.
struct WindowSnapshot {
    bool exists = false;
    Hwnd parent = 0;   // 0 for top-level
    Rect screenRect;   // where it is on the screen
    Rect rectInParent; // where it is in its parent's client area (screen for top-level)
    bool visible = false;
    bool maximized = false;
    bool topMost = false;
    bool menu = false; // wsEx::Menu
    uint32_t style = 0;
    std::string title;
    std::string className;
    int32_t minWidth = 0, minHeight = 0, aspectWidth = 0, aspectHeight = 0;
    Hwnd ownerWindow = 0;
};
WindowSnapshot Snapshot(Hwnd hwnd);
std::vector<Hwnd> TopLevelWindows(); // top of the z-order first

// Input, in screen coordinates, with the clock time of the event.
void InputMouseMove(Point screen);
void InputButton(int button, bool down, Point screen);
void InputWheel(int delta, Point screen);
// buttons: the mouse buttons (mk flags) the display reports down with the key. One the
// program has not seen pressed means a click is still on its way (a window manager holding it
// in a grab lets keys typed after it pass first): the keys wait for it.
void InputKey(uint32_t vk, bool down, char32_t ch, uint32_t buttons = 0);
// Lets held input go once what it waits for is overdue; a backend calls it now and then.
void ReleaseOverdueInput();
void InputPointerLeftDisplay(); // the pointer left all our windows

// Window-manager events.
void ExposeWindow(Hwnd hwnd, const Rect& clientRect);
// The window manager placed a top-level window (screen coordinates); produces the
// position and size messages as a move of the program would. mayAmend false: the placement
// is the manager's answer to a request of ours it did not follow, so a handler's amendment
// is not asked for again (the manager would refuse it again, for ever).
void WindowPlacedByManager(Hwnd hwnd, const Rect& screenRect, bool maximized, bool mayAmend = true);
// The same for a notice that gives no place (a real one inside the manager's frame, a change
// of state): the window keeps the place its owner thread has when this runs, which places
// posted before it have set. A place read earlier could undo them. Width or height 0: that
// is kept too.
void WindowResizedByManager(Hwnd hwnd, int32_t width, int32_t height, bool maximized, bool mayAmend = true);
void CloseRequested(Hwnd hwnd);
void SizeDragBegin(Hwnd hwnd);
// Runs wm::Sizing for the proposed rectangle and returns what the handler made of it.
Rect SizeDragStep(Hwnd hwnd, WParam edge, const Rect& proposed);
void SizeDragEnd(Hwnd hwnd);
void ActivatedByManager(Hwnd hwnd, bool active);

// Wakes every queue (the virtual clock moved).
void WakeAllQueues();

} // namespace plat::detail
