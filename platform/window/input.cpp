// Input routing (pointer, buttons, wheel, keys), capture, focus, activation, cursors and
// hot keys. Routing only posts, so a backend may call it from any thread.

#include "platform/thread/event.h"
#include "platform/window/state.h"

#include <cstdlib>

namespace plat {
namespace detail {
namespace {

constexpr uint32_t kDoubleClickMs = 500;
constexpr int32_t kDoubleClickBox = 4; // pixels, centred on the first click

uint32_t MkFlagsLocked() {
    const CoreState& s = State();
    uint32_t f = 0;
    if (s.keyDown[vk::LButton])
        f |= mk::LButton;
    if (s.keyDown[vk::RButton])
        f |= mk::RButton;
    if (s.keyDown[vk::MButton])
        f |= mk::MButton;
    if (s.keyDown[vk::Shift])
        f |= mk::Shift;
    if (s.keyDown[vk::Control])
        f |= mk::Control;
    return f;
}

void PostToLocked(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    auto win = FindLocked(hwnd);
    if (!win || !win->owner->alive)
        return;
    Msg m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = w;
    m.lParam = l;
    m.time = static_cast<uint32_t>(NowMs());
    m.pt = State().cursorPos;
    PostLocked(*win->owner, m);
}

LParam ClientLParamLocked(Hwnd hwnd, Point screen) {
    auto win = FindLocked(hwnd);
    Point o = win ? ClientOriginLocked(*win) : Point{};
    return MakeLParam(screen.x - o.x, screen.y - o.y);
}

// Moves hover to the window under the pointer: a window that asked for leave tracking is
// told it lost the pointer. Returns the cursor to show when hover changed, else 0.
Hcursor UpdateHoverLocked(Hwnd target) {
    CoreState& s = State();
    if (s.hover == target)
        return 0;
    if (auto old = FindLocked(s.hover); old && (old->trackFlags & tme::Leave)) {
        old->trackFlags &= ~tme::Leave;
        PostToLocked(old->id, wm::MouseLeave, 0, 0);
    }
    s.hover = target;
    auto w = FindLocked(target);
    if (!w || w->cls->cls.cursor == 0)
        return 0;
    s.cursor = w->cls->cls.cursor;
    return s.cursor;
}

// Where pointer input goes: the capture window, else the enabled window under the pointer.
Hwnd PointerTargetLocked(Point screen) {
    CoreState& s = State();
    if (s.capture && FindLocked(s.capture))
        return s.capture;
    Hwnd h = WindowFromPointLocked(screen);
    auto w = FindLocked(h);
    return (w && EnabledLocked(*w)) ? h : 0;
}

uint32_t VkOfButton(int button) {
    switch (button) {
    case 1:
        return vk::LButton;
    case 2:
        return vk::MButton;
    case 3:
        return vk::RButton;
    default:
        return 0;
    }
}

// Activation caused by input: the state changes at once, the windows hear of it by posts.
void ActivateFromInputLocked(Hwnd root) {
    CoreState& s = State();
    if (root == 0 || s.active == root)
        return;
    Hwnd prev = s.active;
    s.active = root;
    if (prev) {
        PostToLocked(prev, wm::NcActivate, 0, 0);
        PostToLocked(prev, wm::Activate, 0, static_cast<LParam>(root));
    }
    PostToLocked(root, wm::NcActivate, 1, 0);
    PostToLocked(root, wm::Activate, 1, static_cast<LParam>(prev));
}

// Two clicks are a pair only while no other window had the pointer or the activation in
// between: the click after a menu or box was closed is a click of its own.
void EndClickPairUnlessLocked(Hwnd stillOn, bool byRoot) {
    LastClick& lc = State().lastClick;
    if (!lc.armed)
        return;
    const Hwnd clicked = byRoot ? RootLocked(lc.hwnd) : lc.hwnd;
    if (clicked != stillOn)
        lc = LastClick{};
}

// A click not handled for this long no longer holds the keys back: a thread that never runs
// dry (a filtered wait) must not swallow the keyboard.
constexpr uint64_t kInputBarrierMs = 5000;

Hcursor RouteMoveLocked(Point screen) {
    CoreState& s = State();
    s.cursorPos = screen;
    Hwnd target = PointerTargetLocked(screen);
    Hcursor show = UpdateHoverLocked(s.capture ? WindowFromPointLocked(screen) : target);
    if (target)
        PostToLocked(target, wm::MouseMove, MkFlagsLocked(), ClientLParamLocked(target, screen));
    return show;
}

Hcursor RouteButtonLocked(int button, bool down, Point screen) {
    uint32_t key = VkOfButton(button);
    if (key == 0)
        return 0;
    CoreState& s = State();
    s.cursorPos = screen;
    s.keyDown[key] = down ? 1 : 0;
    Hwnd target = PointerTargetLocked(screen);
    Hcursor show = UpdateHoverLocked(s.capture ? WindowFromPointLocked(screen) : target);
    if (!target)
        return show;
    uint32_t base = button == 1 ? wm::LButtonDown : button == 3 ? wm::RButtonDown : wm::MButtonDown;
    uint32_t msg = down ? base : base + 1;
    if (down) {
        ActivateFromInputLocked(RootLocked(target));
        auto w = FindLocked(target);
        uint64_t now = NowMs();
        LastClick& lc = s.lastClick;
        bool dbl = w && (w->cls->cls.style & cs::DblClks) && lc.armed && lc.hwnd == target &&
                   lc.button == button && now - lc.timeMs <= kDoubleClickMs &&
                   std::abs(screen.x - lc.pt.x) <= kDoubleClickBox / 2 &&
                   std::abs(screen.y - lc.pt.y) <= kDoubleClickBox / 2;
        if (dbl) {
            msg = base + 2;
            lc = LastClick{};
        } else {
            lc = LastClick{target, button, now, screen, true};
        }
    }
    PostToLocked(target, msg, MkFlagsLocked(), ClientLParamLocked(target, screen));
    if (WindowObj* w = WindowLocked(target); w && w->owner->alive) {
        s.inputBarrier = w->owner.get();
        s.inputBarrierMs = NowMs();
    }
    return show;
}

void RouteWheelLocked(int delta, Point screen) {
    CoreState& s = State();
    s.cursorPos = screen;
    Hwnd target = PointerTargetLocked(screen);
    if (target)
        PostToLocked(target, wm::MouseWheel, MakeWParam(MkFlagsLocked(), static_cast<uint16_t>(delta)),
                     MakeLParam(screen.x, screen.y));
}

void RouteKeyLocked(uint32_t key, bool down, char32_t ch) {
    CoreState& s = State();
    bool wasDown = s.keyDown[key] != 0;
    s.keyDown[key] = down ? 1 : 0;
    if (down) {
        uint32_t mods = (s.keyDown[vk::Control] ? mod::Control : 0) |
                        (s.keyDown[vk::Shift] ? mod::Shift : 0) | (s.keyDown[vk::Menu] ? mod::Alt : 0);
        for (const HotKey& hk : s.hotKeys) {
            if (hk.vk == key && hk.mods == mods) {
                PostToLocked(hk.hwnd, wm::HotKey, static_cast<WParam>(hk.id), MakeLParam(mods, key));
                return;
            }
        }
    }
    Hwnd target = s.focus ? s.focus : s.active;
    if (!target)
        return;
    bool alt = s.keyDown[vk::Menu] != 0;
    uint32_t msg = down ? (alt ? wm::SysKeyDown : wm::KeyDown) : (alt ? wm::SysKeyUp : wm::KeyUp);
    LParam lp = 1;
    if (wasDown)
        lp |= LParam{1} << 30;
    if (!down)
        lp |= (LParam{1} << 30) | (LParam{1} << 31);
    PostToLocked(target, msg, key, lp);
    if (down && ch != 0 && !alt)
        PostToLocked(target, wm::Char, ch, lp);
}

void RouteLeftDisplayLocked() {
    CoreState& s = State();
    if (!s.capture)
        UpdateHoverLocked(0);
}

Hcursor RouteLocked(const HeldInput& in) {
    switch (in.kind) {
    case HeldInput::Move:
        return RouteMoveLocked(in.screen);
    case HeldInput::Button:
        return RouteButtonLocked(in.button, in.down, in.screen);
    case HeldInput::Wheel:
        RouteWheelLocked(in.delta, in.screen);
        return 0;
    case HeldInput::Key:
        RouteKeyLocked(in.key, in.down, in.ch);
        return 0;
    case HeldInput::LeftDisplay:
        RouteLeftDisplayLocked();
        return 0;
    }
    return 0;
}

// Routes held input in order until a click among it holds the rest again.
void ReplayHeldLocked() {
    CoreState& s = State();
    while (!s.heldInput.empty() && !s.inputBarrier && !s.awaitedClick) {
        const HeldInput in = s.heldInput.front();
        s.heldInput.pop_front();
        // The pointer shape follows with the next move.
        RouteLocked(in);
    }
}

uint32_t MkOfButton(int button) {
    switch (button) {
    case 1:
        return mk::LButton;
    case 2:
        return mk::MButton;
    case 3:
        return mk::RButton;
    default:
        return 0;
    }
}

void ReleaseOverdueLocked() {
    CoreState& s = State();
    const uint64_t now = NowMs();
    bool release = false;
    if (s.inputBarrier && now - s.inputBarrierMs > kInputBarrierMs) {
        s.inputBarrier = nullptr;
        release = true;
    }
    // A click the keys came after that never reaches us (held on the manager's frame).
    if (s.awaitedClick && now - s.awaitedClickMs > kInputBarrierMs) {
        s.awaitedClick = 0;
        release = true;
    }
    if (release)
        ReplayHeldLocked();
}

// Input is routed when it arrives, except a key while a click is being handled, which would
// go to the focus of before the click (a value field clicked and typed into at once), and
// everything after such a key, which keeps its order. A key can also arrive before the click
// it follows: a window manager that grabs the button to activate the window passes the click
// on later, while the keys go straight to the window that has the focus. Such a key shows the
// button down though no press of it came: it waits, and that click goes ahead of it.
Hcursor InputLocked(const HeldInput& in) {
    CoreState& s = State();
    ReleaseOverdueLocked();
    if (in.kind == HeldInput::Button && (s.awaitedClick & MkOfButton(in.button))) {
        if (!in.down)
            s.awaitedClick &= ~MkOfButton(in.button);
        const Hcursor show = RouteLocked(in);
        ReplayHeldLocked();
        return show;
    }
    if (in.kind == HeldInput::Key) {
        const uint32_t down = MkFlagsLocked() & (mk::LButton | mk::MButton | mk::RButton);
        if (const uint32_t gone = s.awaitedClick & ~in.buttons) {
            // Up again without a release of ours: that click went elsewhere.
            s.awaitedClick &= ~gone;
            ReplayHeldLocked();
        }
        if (const uint32_t unseen = in.buttons & ~down & ~s.awaitedClick) {
            if (!s.awaitedClick)
                s.awaitedClickMs = NowMs();
            s.awaitedClick |= unseen;
        }
    }
    if (!s.heldInput.empty() || ((s.inputBarrier || s.awaitedClick) && in.kind == HeldInput::Key)) {
        s.heldInput.push_back(in);
        return 0;
    }
    return RouteLocked(in);
}

Hcursor Input(const HeldInput& in) {
    std::lock_guard<std::mutex> lock(State().lock);
    return InputLocked(in);
}

} // namespace

bool ReleaseHeldInputLocked(ThreadQueue& q) {
    CoreState& s = State();
    if (s.inputBarrier != &q)
        return false;
    s.inputBarrier = nullptr;
    ReplayHeldLocked();
    return true;
}

void InputMouseMove(Point screen) {
    HeldInput in;
    in.kind = HeldInput::Move;
    in.screen = screen;
    if (Hcursor show = Input(in))
        CurrentBackend().CursorNative(show);
}

void InputButton(int button, bool down, Point screen) {
    HeldInput in;
    in.kind = HeldInput::Button;
    in.button = button;
    in.down = down;
    in.screen = screen;
    if (Hcursor show = Input(in))
        CurrentBackend().CursorNative(show);
}

void InputWheel(int delta, Point screen) {
    HeldInput in;
    in.kind = HeldInput::Wheel;
    in.delta = delta;
    in.screen = screen;
    Input(in);
}

void InputKey(uint32_t key, bool down, char32_t ch, uint32_t buttons) {
    if (key == 0 || key > 0xFF)
        return;
    HeldInput in;
    in.kind = HeldInput::Key;
    in.key = key;
    in.down = down;
    in.ch = ch;
    in.buttons = buttons & (mk::LButton | mk::MButton | mk::RButton);
    Input(in);
}

void ReleaseOverdueInput() {
    std::lock_guard<std::mutex> lock(State().lock);
    ReleaseOverdueLocked();
}

void InputPointerLeftDisplay() {
    HeldInput in;
    in.kind = HeldInput::LeftDisplay;
    Input(in);
}

} // namespace detail

using namespace detail;

namespace detail {
thread_local bool t_focusing = false;
bool ActivationMovesFocus() {
    return !t_focusing;
}

// Tells a window that focus, activation or capture changed: at once on its own thread, by
// a post on another, so that a thread waiting on something else never blocks the change.
void Notify(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    if (GetWindowThreadId(hwnd) == CurrentThreadId())
        SendMessage(hwnd, msg, w, l);
    else
        PostMessage(hwnd, msg, w, l);
}
} // namespace detail

Hwnd SetCapture(Hwnd hwnd) {
    Hwnd prev = 0;
    {
        CoreState& s = State();
        std::lock_guard<std::mutex> lock(s.lock);
        if (!FindLocked(hwnd))
            return 0;
        prev = s.capture;
        s.capture = hwnd;
        EndClickPairUnlessLocked(hwnd, false);
    }
    if (prev && prev != hwnd)
        Notify(prev, wm::CaptureChanged, 0, static_cast<LParam>(hwnd));
    CurrentBackend().CaptureNative(hwnd);
    return prev;
}

bool ReleaseCapture() {
    Hwnd prev = 0;
    {
        CoreState& s = State();
        std::lock_guard<std::mutex> lock(s.lock);
        prev = s.capture;
        s.capture = 0;
    }
    if (prev) {
        CurrentBackend().CaptureNative(0);
        Notify(prev, wm::CaptureChanged, 0, 0);
    }
    return true;
}

Hwnd GetCapture() {
    std::lock_guard<std::mutex> lock(State().lock);
    return State().capture;
}

Hwnd SetFocus(Hwnd hwnd) {
    Hwnd prev = 0;
    Hwnd root = 0;
    {
        CoreState& s = State();
        std::lock_guard<std::mutex> lock(s.lock);
        prev = s.focus;
        if (hwnd != 0) {
            auto w = FindLocked(hwnd);
            if (!w || w->messageOnly)
                return 0;
            root = RootLocked(hwnd);
        }
        if (prev == hwnd)
            return prev;
    }
    if (root && GetActiveWindow() != root) {
        // The activation must not move the focus to the top-level window on the way.
        t_focusing = true;
        SetActiveWindow(root);
        t_focusing = false;
    }
    {
        std::lock_guard<std::mutex> lock(State().lock);
        prev = State().focus;
        if (prev == hwnd)
            return prev;
        State().focus = hwnd;
    }
    if (prev)
        Notify(prev, wm::KillFocus, hwnd, 0);
    if (hwnd)
        Notify(hwnd, wm::SetFocus, prev, 0);
    return prev;
}

Hwnd GetFocus() {
    std::lock_guard<std::mutex> lock(State().lock);
    return State().focus;
}

Hwnd SetActiveWindow(Hwnd hwnd) {
    return detail::ActivateWindow(hwnd, true);
}

// tellBackend false: the window manager activated the window itself, and asking it again
// would answer its stale focus events with requests of our own, back and forth.
Hwnd detail::ActivateWindow(Hwnd hwnd, bool tellBackend) {
    Hwnd prev = 0;
    Hwnd root = 0;
    {
        CoreState& s = State();
        std::lock_guard<std::mutex> lock(s.lock);
        auto w = FindLocked(hwnd);
        if (!w || w->messageOnly)
            return 0;
        root = RootLocked(hwnd);
        prev = s.active;
        if (prev == root)
            return prev;
        s.active = root;
        EndClickPairUnlessLocked(root, true);
    }
    if (prev) {
        Notify(prev, wm::NcActivate, 0, 0);
        Notify(prev, wm::Activate, 0, static_cast<LParam>(root));
    }
    Notify(root, wm::NcActivate, 1, 0);
    Notify(root, wm::Activate, 1, static_cast<LParam>(prev));
    if (tellBackend)
        CurrentBackend().ActivateNative(root);
    return prev;
}

bool SetForegroundWindow(Hwnd hwnd) {
    if (!IsWindow(hwnd))
        return false;
    SetActiveWindow(hwnd);
    SetWindowPos(hwnd, kHwndTop, 0, 0, 0, 0, swp::NoMove | swp::NoSize | swp::NoActivate);
    return true;
}

Hwnd GetActiveWindow() {
    std::lock_guard<std::mutex> lock(State().lock);
    return State().active;
}

bool GetCursorPos(Point* p) {
    if (!p)
        return false;
    std::lock_guard<std::mutex> lock(State().lock);
    *p = State().cursorPos;
    return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
    {
        std::lock_guard<std::mutex> lock(State().lock);
        State().cursorPos = Point{x, y};
    }
    CurrentBackend().WarpPointer(Point{x, y});
    return true;
}

int16_t GetKeyState(uint32_t key) {
    if (key > 0xFF)
        return 0;
    std::lock_guard<std::mutex> lock(State().lock);
    return State().keyDown[key] ? static_cast<int16_t>(0x8000) : 0;
}

bool TrackMouseEvent(Hwnd hwnd, uint32_t flags) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    auto w = FindLocked(hwnd);
    if (!w)
        return false;
    if (flags & tme::Cancel) {
        w->trackFlags &= ~(flags & (tme::Leave | tme::Hover));
        return true;
    }
    if (flags & tme::Leave) {
        // Asked while the pointer is elsewhere: the leave is due at once.
        if (s.hover != hwnd)
            PostToLocked(hwnd, wm::MouseLeave, 0, 0);
        else
            w->trackFlags |= tme::Leave;
    }
    return true;
}

uint32_t GetDoubleClickTime() {
    return kDoubleClickMs;
}

Hcursor LoadCursor(uint32_t idc) {
    switch (idc) {
    case idc::Arrow:
    case idc::IBeam:
    case idc::Wait:
    case idc::Cross:
    case idc::SizeNwse:
    case idc::SizeNesw:
    case idc::SizeWe:
    case idc::SizeNs:
    case idc::SizeAll:
    case idc::No:
    case idc::Hand:
        return idc; // standard cursors are their own handles
    default:
        return 0;
    }
}

Hcursor CreateCursor(int32_t width, int32_t height, int32_t hotX, int32_t hotY, const uint32_t* argb) {
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || argb == nullptr || hotX < 0 || hotY < 0 ||
        hotX >= width || hotY >= height)
        return 0;
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    Hcursor h = s.nextCursor++;
    // Layout: width, height, hot spot, then the pixels; the backend builds its cursor from it.
    std::vector<uint32_t> data{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                               static_cast<uint32_t>(hotX), static_cast<uint32_t>(hotY)};
    data.insert(data.end(), argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
    s.customCursors[h] = std::move(data);
    return h;
}

bool DestroyCursor(Hcursor cursor) {
    std::lock_guard<std::mutex> lock(State().lock);
    return State().customCursors.erase(cursor) > 0;
}

Hcursor SetCursor(Hcursor cursor) {
    Hcursor prev = 0;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        prev = State().cursor;
        State().cursor = cursor;
    }
    if (prev != cursor)
        CurrentBackend().CursorNative(cursor);
    return prev;
}

Hcursor GetCursor() {
    std::lock_guard<std::mutex> lock(State().lock);
    return State().cursor;
}

bool RegisterHotKey(Hwnd hwnd, int id, uint32_t mods, uint32_t key) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    if (!FindLocked(hwnd) || key == 0 || key > 0xFF)
        return false;
    for (const HotKey& hk : s.hotKeys)
        if ((hk.hwnd == hwnd && hk.id == id) || (hk.vk == key && hk.mods == mods))
            return false;
    s.hotKeys.push_back(HotKey{hwnd, id, mods & (mod::Alt | mod::Control | mod::Shift), key});
    return true;
}

bool UnregisterHotKey(Hwnd hwnd, int id) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    for (auto it = s.hotKeys.begin(); it != s.hotKeys.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            s.hotKeys.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace plat
