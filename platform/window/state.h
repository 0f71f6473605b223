#pragma once
// Shared state of the window core. One lock guards all of it; window procedures, timer
// procedures and backend calls always run with the lock released.

#include "platform/window/backend.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::detail {

struct ThreadQueue;

struct SendRecord {
    Hwnd hwnd = 0;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    LResult result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
    Hwnd hwnd = 0;
    uintptr_t id = 0;
    uint32_t periodMs = 0;
    uint64_t dueMs = 0;
    TimerProc proc = nullptr;
};

struct ThreadQueue {
    uint32_t threadId = 0;
    bool alive = true;
    std::condition_variable cv;
    std::deque<Msg> posted;
    std::deque<Msg> idle; // served only when nothing else waits
    std::deque<std::shared_ptr<SendRecord>> sends;
    std::vector<Timer> timers;
    std::set<Hwnd> invalid; // windows of this thread that need a paint
    bool quit = false;
    int quitCode = 0;
    int handlingSends = 0;
    int waiting = 0; // the owner thread sleeps on cv (no other thread waits there)
    uintptr_t nextThreadTimerId = 1;
    // The window this thread dispatched to last, its procedure and the windows stamp they
    // were read at; touched only by this thread, good while the stamp has not moved.
    Hwnd dispatchHwnd = 0;
    WndProc dispatchProc = nullptr;
    uint64_t dispatchStamp = 0;
};

struct ClassObj {
    WindowClass cls;
    int windows = 0;
};

struct WindowObj {
    Hwnd id = 0;
    std::shared_ptr<ClassObj> cls;
    std::shared_ptr<ThreadQueue> owner;
    WndProc proc = nullptr;
    intptr_t userData = 0;
    intptr_t ctrlId = 0;
    Hwnd parent = 0;
    bool messageOnly = false;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    std::string text;
    Rect rect;                  // in the parent's client coordinates; screen coordinates for top-level
    std::vector<Hwnd> children; // top of the z-order first
    std::map<std::string, intptr_t> props;
    bool invalid = false;
    Rect invalidRect;
    uint64_t paintGeneration = 0;
    bool destroying = false;
    bool maximized = false;
    bool minimized = false;
    Rect restoreRect;
    uint32_t trackFlags = 0;
    bool modalEnded = false;
    LResult modalResult = 0;
    int32_t minWidth = 0, minHeight = 0, aspectWidth = 0, aspectHeight = 0;
    bool sizeDrag = false;
    Hwnd ownerWindow = 0; // top-level only: the top-level window it belongs to
    // Counts the program's own moves and sizes. A manager's place reaches the owner thread by
    // a post; one read from the display before the latest of these is out of date.
    uint64_t placeRequests = 0;
};

struct HotKey {
    Hwnd hwnd = 0;
    int id = 0;
    uint32_t mods = 0;
    uint32_t vk = 0;
};

struct LastClick {
    Hwnd hwnd = 0;
    int button = 0;
    uint64_t timeMs = 0;
    Point pt;
    bool armed = false;
};

// Input that arrived while a click was still being handled, kept to be routed in order once
// it has been (see InputKey).
struct HeldInput {
    enum Kind { Move, Button, Wheel, Key, LeftDisplay } kind = Move;
    Point screen;
    int button = 0;
    bool down = false;
    int delta = 0;
    uint32_t key = 0;
    char32_t ch = 0;
    uint32_t buttons = 0; // mk flags the display reported down with a key
};

// Internal message that runs a task on a window's owner thread (wm::Null..wm::User is ours).
inline constexpr uint32_t kCoreTask = 0x03FE;

struct CoreState {
    std::mutex lock;
    std::unordered_map<Hwnd, std::shared_ptr<WindowObj>> windows;
    // The window WindowLocked found last: messages mostly go to one window after another.
    // Whatever takes a window out of the map (EraseWindowLocked) clears it.
    Hwnd lastHwnd = 0;
    WindowObj* lastWindow = nullptr;
    // Moves (under the lock) whenever a window leaves the map or gets another procedure, so
    // that a thread may dispatch to the window it dispatched to last without the lock.
    std::atomic<uint64_t> windowsStamp{1};
    std::map<std::string, std::shared_ptr<ClassObj>> classes; // key: lower-case name
    std::vector<Hwnd> topLevels;                              // top of the z-order first
    std::unordered_map<uint32_t, std::weak_ptr<ThreadQueue>> threads;
    Hwnd nextHwnd = 0x10;

    // Input.
    Point cursorPos;
    uint8_t keyDown[256] = {};
    Hwnd capture = 0;
    Hwnd focus = 0;
    Hwnd active = 0;
    Hwnd hover = 0;
    LastClick lastClick;
    std::vector<HotKey> hotKeys;
    Hcursor cursor = 0;
    std::map<Hcursor, std::vector<uint32_t>> customCursors;
    Hcursor nextCursor = 1;
    // The thread whose click is not yet handled: keys wait in heldInput (and all input after
    // them) until that thread has taken every message posted so far, so that the click has
    // moved the focus before the keys are given to it.
    ThreadQueue* inputBarrier = nullptr;
    uint64_t inputBarrierMs = 0;
    // Buttons keys came with that no press of ours had put down: that click (its press and its
    // release) is routed ahead of the keys held for it.
    uint32_t awaitedClick = 0;
    uint64_t awaitedClickMs = 0;
    std::deque<HeldInput> heldInput;

    std::unordered_map<uint64_t, std::function<void()>> tasks;
    uint64_t nextTask = 1;
};

inline CoreState& State() {
    // Never destroyed: threads may still post while the program ends.
    static CoreState* state = new CoreState;
    return *state;
}

// Helpers; "Locked" ones expect the lock held.
std::shared_ptr<WindowObj> FindLocked(Hwnd hwnd);
// The same without a reference count, for the message paths; valid while the lock is held.
WindowObj* FindWindowLocked(Hwnd hwnd);
inline WindowObj* WindowLocked(Hwnd hwnd) {
    CoreState& s = State();
    return hwnd != 0 && hwnd == s.lastHwnd ? s.lastWindow : FindWindowLocked(hwnd);
}
void EraseWindowLocked(Hwnd hwnd);
// The calling thread's queue once it exists. Every message call asks for it, so it is a plain
// pointer (no construction check per access) in the initial TLS block (no look-up call); the
// library is loaded with the program, and a few bytes fit the block's reserve otherwise.
extern constinit thread_local const std::shared_ptr<ThreadQueue>* t_myQueue
    __attribute__((tls_model("initial-exec")));
const std::shared_ptr<ThreadQueue>& CreateMyQueue();
// Creates the calling thread's queue on first use; the reference lives as long as the thread.
inline const std::shared_ptr<ThreadQueue>& MyQueue() {
    if (const auto* mine = t_myQueue)
        return *mine;
    return CreateMyQueue();
}
// Routes the input held behind `q`'s click once `q` has handled it; true when it did.
bool ReleaseHeldInputLocked(ThreadQueue& q);
Rect ScreenRectLocked(const WindowObj& w);
Point ClientOriginLocked(const WindowObj& w); // client (0,0) in screen coordinates
bool VisibleLocked(const WindowObj& w);
bool EnabledLocked(const WindowObj& w);
Hwnd RootLocked(Hwnd hwnd);
Hwnd WindowFromPointLocked(Point screen);
void PostLocked(ThreadQueue& q, const Msg& m);
uint64_t NowMs();
// Calls hwnd's current procedure on this thread (0 when the window is gone).
LResult CallProcOf(Hwnd hwnd, uint32_t msg, WParam w, LParam l);
// Removes windows without messages (their thread ended, or the display closes).
void ForgetWindowsOfDeadThread(const std::vector<Hwnd>& gone);
// SetActiveWindow; tellBackend false when the display activated the window already (asking
// it again would answer every stale activation with a new one, for ever).
Hwnd ActivateWindow(Hwnd hwnd, bool tellBackend);
// False while SetFocus activates the target's top-level window.
bool ActivationMovesFocus();
// Runs fn on hwnd's owner thread from its message loop (dropped when the window is gone).
void RunOnOwner(Hwnd hwnd, std::function<void()> fn);

} // namespace plat::detail
