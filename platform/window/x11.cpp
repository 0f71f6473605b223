// The X11 display: one Xlib connection shared by every thread, and one reader thread that
// turns X events into input and window-manager events of the core, which queues them for
// the owner thread of each window.
//
// Where X11 falls short of the sizing messages a main window expects:
// - wm::NcLButtonDown never comes: the frame belongs to the window manager.
// - A size drag is not announced. An unrequested size change starts one
//   (wm::EnterSizeMove), each change is a wm::Sizing step, and a pause of kDragIdleMs
//   ends it (wm::ExitSizeMove).
// - wm::Sizing arrives after the window manager resized the window; a rectangle the
//   handler amends is applied by resizing again. Minimum size and aspect hold during the
//   drag only through the size hints (SetSizeConstraints, or the handler's
//   wm::GetMinMaxInfo minimum at first show).
// - Moves by the user give wm::WindowPosChanging/Changed and wm::Move, no drag messages.
// - Minimising is not reported (no sizeType::Minimized).

#include "platform/window/state.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace plat::detail {

namespace {

// Xlib's default error handler ends the process; a request on a window that the server
// already dropped (a race every X program has) must not.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

uint32_t VkOfKeysym(KeySym ks) {
    if (ks >= XK_a && ks <= XK_z)
        return static_cast<uint32_t>('A' + (ks - XK_a));
    if (ks >= XK_A && ks <= XK_Z)
        return static_cast<uint32_t>('A' + (ks - XK_A));
    if (ks >= XK_0 && ks <= XK_9)
        return static_cast<uint32_t>('0' + (ks - XK_0));
    if (ks >= XK_F1 && ks <= XK_F12)
        return vk::F1 + static_cast<uint32_t>(ks - XK_F1);
    if (ks >= XK_KP_0 && ks <= XK_KP_9)
        return vk::Numpad0 + static_cast<uint32_t>(ks - XK_KP_0);
    switch (ks) {
    case XK_BackSpace:
        return vk::Back;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return vk::Tab;
    case XK_Return:
    case XK_KP_Enter:
        return vk::Return;
    case XK_Shift_L:
    case XK_Shift_R:
        return vk::Shift;
    case XK_Control_L:
    case XK_Control_R:
        return vk::Control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return vk::Menu;
    case XK_Pause:
        return vk::Pause;
    case XK_Caps_Lock:
        return vk::Capital;
    case XK_Escape:
        return vk::Escape;
    case XK_space:
        return vk::Space;
    case XK_Prior:
    case XK_KP_Prior:
        return vk::Prior;
    case XK_Next:
    case XK_KP_Next:
        return vk::Next;
    case XK_End:
    case XK_KP_End:
        return vk::End;
    case XK_Home:
    case XK_KP_Home:
        return vk::Home;
    case XK_Left:
    case XK_KP_Left:
        return vk::Left;
    case XK_Up:
    case XK_KP_Up:
        return vk::Up;
    case XK_Right:
    case XK_KP_Right:
        return vk::Right;
    case XK_Down:
    case XK_KP_Down:
        return vk::Down;
    case XK_Insert:
    case XK_KP_Insert:
        return vk::Insert;
    case XK_Delete:
    case XK_KP_Delete:
        return vk::Delete;
    case XK_KP_Multiply:
        return vk::Multiply;
    case XK_KP_Add:
        return vk::Add;
    case XK_KP_Subtract:
        return vk::Subtract;
    case XK_KP_Decimal:
        return vk::Decimal;
    case XK_KP_Divide:
        return vk::Divide;
    case XK_equal:
    case XK_plus:
        return vk::OemPlus;
    case XK_comma:
        return vk::OemComma;
    case XK_minus:
        return vk::OemMinus;
    case XK_period:
        return vk::OemPeriod;
    case XK_semicolon:
        return vk::Oem1;
    case XK_slash:
        return vk::Oem2;
    case XK_grave:
        return vk::Oem3;
    case XK_bracketleft:
        return vk::Oem4;
    case XK_backslash:
        return vk::Oem5;
    case XK_bracketright:
        return vk::Oem6;
    case XK_apostrophe:
        return vk::Oem7;
    case XK_less:
        return vk::Oem102;
    default:
        return 0;
    }
}

// The character a key types, from what XLookupString gave (Latin-1 bytes) or the keysym.
char32_t CharOf(KeySym ks, const char* buf, int n) {
    if (n == 1)
        return static_cast<unsigned char>(buf[0]);
    if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF))
        return static_cast<char32_t>(ks);
    if ((ks & 0xFF000000) == 0x01000000)
        return static_cast<char32_t>(ks & 0x00FFFFFF);
    return 0;
}

unsigned int FontCursorOf(Hcursor c) {
    switch (c) {
    case idc::IBeam:
        return XC_xterm;
    case idc::Wait:
        return XC_watch;
    case idc::Cross:
        return XC_crosshair;
    case idc::SizeNwse:
        return XC_bottom_right_corner;
    case idc::SizeNesw:
        return XC_bottom_left_corner;
    case idc::SizeWe:
        return XC_sb_h_double_arrow;
    case idc::SizeNs:
        return XC_sb_v_double_arrow;
    case idc::SizeAll:
        return XC_fleur;
    case idc::No:
        return XC_X_cursor;
    case idc::Hand:
        return XC_hand2;
    default:
        return XC_left_ptr;
    }
}

// Rounds of the event reader without an event before its time-out grows (see Read).
constexpr int kQuietRoundsBeforeRest = 10;
constexpr long kEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                            KeyReleaseMask | FocusChangeMask | PropertyChangeMask;
constexpr unsigned int kGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// How long a pause in configure events ends a size drag we can only watch.
constexpr uint64_t kDragIdleMs = 300;

class X11Backend : public Backend {
public:
    explicit X11Backend(Display* dpy) : dpy_(dpy) {
        start_ = std::chrono::steady_clock::now();
        root_ = DefaultRootWindow(dpy_);
        // One round trip for all of them: each costs the program's start a wait for the server,
        // long on a busy machine.
        const std::pair<const char*, Atom X11Backend::*> wanted[] = {
            {"WM_DELETE_WINDOW", &X11Backend::wmDelete_},
            {"WM_PROTOCOLS", &X11Backend::wmProtocols_},
            {"_NET_WM_STATE", &X11Backend::netWmState_},
            {"_NET_WM_STATE_MAXIMIZED_VERT", &X11Backend::netMaxV_},
            {"_NET_WM_STATE_MAXIMIZED_HORZ", &X11Backend::netMaxH_},
            {"_NET_WM_STATE_ABOVE", &X11Backend::netAbove_},
            {"_NET_WORKAREA", &X11Backend::netWorkArea_},
            {"_NET_CURRENT_DESKTOP", &X11Backend::netCurrentDesktop_},
            {"_NET_ACTIVE_WINDOW", &X11Backend::netActive_},
            {"_NET_WM_NAME", &X11Backend::netWmName_},
            {"_NET_WM_PID", &X11Backend::netWmPid_},
            {"UTF8_STRING", &X11Backend::utf8_},
            {"_MOTIF_WM_HINTS", &X11Backend::motifHints_}};
        constexpr int kAtoms = static_cast<int>(sizeof wanted / sizeof wanted[0]);
        char* names[kAtoms];
        Atom atoms[kAtoms] = {};
        for (int i = 0; i < kAtoms; ++i)
            names[i] = const_cast<char*>(wanted[i].first);
        XInternAtoms(dpy_, names, kAtoms, False, atoms);
        for (int i = 0; i < kAtoms; ++i)
            this->*wanted[i].second = atoms[i];
        XSelectInput(dpy_, root_, PropertyChangeMask);
        XFlush(dpy_);
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0)
            hostName_ = host;
        if (pipe2(stop_, O_CLOEXEC | O_NONBLOCK) != 0)
            stop_[0] = stop_[1] = -1;
        reader_ = std::thread([this] {
            SetUpOnReader();
            Read();
        });
    }

    ~X11Backend() override {
        stopFlag_ = true;
        char b = 1;
        // A full pipe wakes the reader as well.
        if (stop_[1] >= 0 && write(stop_[1], &b, 1) != 1 && errno != EAGAIN)
            std::perror("x11 reader stop");
        if (reader_.joinable())
            reader_.join();
        for (int fd : stop_)
            if (fd >= 0)
                close(fd);
        XLockDisplay(dpy_);
        for (auto& [c, xc] : cursors_)
            XFreeCursor(dpy_, xc);
        // XCloseDisplay frees only the queued events its own discarding sync sees; an event that
        // lands during an extension's close hook (Cairo's syncs there) stays queued and leaks. The
        // window manager answers windows going away with property changes on the root, so nothing
        // may come any more: our windows go, the root's notices stop, and what is on its way is
        // read and dropped here.
        {
            std::lock_guard lock(mapLock_);
            for (const auto& [hwnd, window] : toX_)
                XDestroyWindow(dpy_, window);
        }
        XSelectInput(dpy_, root_, NoEventMask);
        if (randrEvents_ >= 0)
            XRRSelectInput(dpy_, root_, 0);
        XSync(dpy_, True);
        XUnlockDisplay(dpy_);
        XCloseDisplay(dpy_);
    }

    DisplayKind Kind() const override { return DisplayKind::X11; }

    uint64_t NowMs() override {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                .count());
    }

    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t dueMs) override {
        // Events this thread's round trips read are left for the reader to deliver. Only a queue
        // that holds some wakes it: waking it every time this thread went idle (each status poll,
        // each timer) was half the idle program's wake-ups. The count is read without the display
        // lock, which the reader may hold while it posts to this thread; a count this thread left
        // is seen right, and one another thread changes meanwhile is the reader's to deliver.
        char b = 0;
        if (stop_[1] >= 0 && __atomic_load_n(&QLength(dpy_), __ATOMIC_RELAXED) > 0 &&
            write(stop_[1], &b, 1) < 0 && errno != EAGAIN)
            std::perror("x11 reader wake");
        if (dueMs == UINT64_MAX)
            cv.wait(lock);
        else
            cv.wait_until(lock, start_ + std::chrono::milliseconds(dueMs));
    }

    // Asked many times while the windows are made and placed, three round trips each: the list is
    // kept until the screens or the work area change. A change that reached the connection but not
    // yet the reader thread is seen here too, so a look right after a change gets the new list.
    std::vector<MonitorInfo> Monitors() override {
        WaitForReaderSetUp();
        XLockDisplay(dpy_);
        XEvent unused;
        XCheckIfEvent(dpy_, &unused, &X11Backend::NoteScreenChange, reinterpret_cast<XPointer>(this));
        if (!monitorsKept_) {
            monitors_ = ReadMonitors();
            monitorsKept_ = true;
        }
        std::vector<MonitorInfo> out = monitors_;
        XUnlockDisplay(dpy_);
        return out;
    }

    // Looks at each queued event and takes none.
    static Bool NoteScreenChange(Display*, XEvent* e, XPointer self) {
        auto* backend = reinterpret_cast<X11Backend*>(self);
        if (backend->ChangesScreens(*e))
            backend->monitorsKept_ = false;
        return False;
    }

    bool ChangesScreens(const XEvent& e) const {
        if (e.type == PropertyNotify)
            return e.xproperty.window == root_ &&
                   (e.xproperty.atom == netWorkArea_ || e.xproperty.atom == netCurrentDesktop_);
        return randrEvents_ >= 0 &&
               (e.type == randrEvents_ + RRScreenChangeNotify || e.type == randrEvents_ + RRNotify);
    }

    // Expects the display lock.
    std::vector<MonitorInfo> ReadMonitors() {
        std::vector<MonitorInfo> out;
        int n = 0;
        XRRMonitorInfo* mons = XRRGetMonitors(dpy_, root_, True, &n);
        for (int i = 0; i < n; ++i) {
            Rect r{mons[i].x, mons[i].y, mons[i].x + mons[i].width, mons[i].y + mons[i].height};
            out.push_back(MonitorInfo{r, r, mons[i].primary != 0});
        }
        if (mons)
            XRRFreeMonitors(mons);
        if (out.empty()) {
            Screen* s = DefaultScreenOfDisplay(dpy_);
            Rect r{0, 0, WidthOfScreen(s), HeightOfScreen(s)};
            out.push_back(MonitorInfo{r, r, true});
        }
        if (std::none_of(out.begin(), out.end(), [](const MonitorInfo& m) { return m.primary; }))
            out[0].primary = true;
        // The window manager publishes one work area for the whole desktop; each screen
        // gets its share of it.
        Rect work;
        if (ReadWorkArea(&work))
            for (MonitorInfo& m : out) {
                Rect w{std::max(m.monitor.left, work.left), std::max(m.monitor.top, work.top),
                       std::min(m.monitor.right, work.right), std::min(m.monitor.bottom, work.bottom)};
                if (!w.Empty())
                    m.work = w;
            }
        return out;
    }

    void CreateNative(Hwnd h) override {
        WindowSnapshot s = Snapshot(h);
        if (!s.exists)
            return;
        Window parent = root_;
        if (s.parent != 0) {
            parent = XOf(s.parent);
            if (parent == 0)
                return;
        }
        XLockDisplay(dpy_);
        XSetWindowAttributes attrs{};
        attrs.event_mask = kEventMask;
        attrs.bit_gravity = NorthWestGravity;
        attrs.win_gravity = s.parent ? NorthWestGravity : StaticGravity;
        // A menu bypasses the window manager, as X menus do: a manager that ignores the
        // no-frame hint (twm) gave it a title bar over the menu bar it dropped from.
        attrs.override_redirect = s.parent == 0 && s.menu ? True : False;
        Window w = XCreateWindow(dpy_, parent, s.rectInParent.left, s.rectInParent.top,
                                 static_cast<unsigned>(std::max(s.rectInParent.Width(), 1)),
                                 static_cast<unsigned>(std::max(s.rectInParent.Height(), 1)), 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWEventMask | CWBitGravity | CWWinGravity | CWOverrideRedirect, &attrs);
        if (s.parent == 0) {
            XSetWMProtocols(dpy_, w, &wmDelete_, 1);
            XClassHint cls{const_cast<char*>("quentaHD"), const_cast<char*>(s.className.c_str())};
            XSetClassHint(dpy_, w, &cls);
            // The process behind the window, for the window manager's and the session's tools
            // (ending a program that no longer answers, task lists).
            const long pid = getpid();
            XChangeProperty(dpy_, w, netWmPid_, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
            if (!hostName_.empty()) {
                XTextProperty machine{reinterpret_cast<unsigned char*>(hostName_.data()), XA_STRING, 8,
                                      hostName_.size()};
                XSetWMClientMachine(dpy_, w, &machine);
            }
            if (s.topMost) // a window not yet mapped states it directly
                XChangeProperty(dpy_, w, netWmState_, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&netAbove_), 1);
            if (!(s.style & ws::Caption)) {
                // Popups without a caption get no frame from the window manager.
                long hints[5] = {2, 0, 0, 0, 0};
                XChangeProperty(dpy_, w, motifHints_, motifHints_, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(hints), 5);
            }
        }
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
        {
            std::lock_guard<std::mutex> lock(mapLock_);
            toX_[h] = w;
            toHwnd_[w] = h;
        }
        if (s.parent == 0) {
            SizeHintsNative(h);
            TitleNative(h);
        }
    }

    void DestroyNative(Hwnd h) override {
        Window w = 0;
        {
            std::lock_guard<std::mutex> lock(mapLock_);
            auto it = toX_.find(h);
            if (it == toX_.end())
                return;
            w = it->second;
            toX_.erase(it);
            toHwnd_.erase(w);
            shown_.erase(w);
            awaitingMap_.erase(w);
            expected_.erase(h);
            unrequested_.erase(h);
        }
        XLockDisplay(dpy_);
        XDestroyWindow(dpy_, w);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void ShowNative(Hwnd h, bool show) override {
        Window w = XOf(h);
        if (!w)
            return;
        {
            // Noted before the request, so that its map notice always finds it. A window mapped
            // already gets no new notice: only a first show waits for one.
            std::lock_guard<std::mutex> lock(mapLock_);
            if (!show) {
                shown_.erase(w);
                awaitingMap_.erase(w);
            } else if (shown_.insert(w).second) {
                awaitingMap_.insert(w);
            }
        }
        // A managed top-level window is withdrawn, not only unmapped: hidden before the manager
        // has handled its map request (a wait bar shown and hidden at once on a busy machine),
        // a plain unmap is no request at all, and the manager then maps the window later. It
        // stayed on the screen, never painted, showing what lay under it.
        bool withdraw = false;
        if (!show) {
            const WindowSnapshot s = Snapshot(h);
            withdraw = s.exists && s.parent == 0 && !s.menu;
        }
        XLockDisplay(dpy_);
        if (show)
            XMapWindow(dpy_, w);
        else if (withdraw)
            XWithdrawWindow(dpy_, w, DefaultScreen(dpy_));
        else
            XUnmapWindow(dpy_, w);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    bool AwaitsMap(Hwnd h) override {
        Window w = XOf(h);
        std::lock_guard<std::mutex> lock(mapLock_);
        return w && awaitingMap_.count(w) != 0;
    }

    void PlaceNative(Hwnd h) override {
        WindowSnapshot s = Snapshot(h);
        Window w = XOf(h);
        if (!s.exists || !w)
            return;
        Rect r = s.rectInParent;
        if (s.parent == 0) {
            std::lock_guard<std::mutex> lock(mapLock_);
            auto& list = expected_[h];
            list.push_back(r);
            if (list.size() > 16)
                list.erase(list.begin());
        }
        XLockDisplay(dpy_);
        XMoveResizeWindow(dpy_, w, r.left, r.top, static_cast<unsigned>(std::max(r.Width(), 1)),
                          static_cast<unsigned>(std::max(r.Height(), 1)));
        // Stack the siblings as the core has them, top first.
        std::vector<Hwnd> order = s.parent ? GetChildren(s.parent) : TopLevelWindows();
        std::vector<Window> xs;
        for (Hwnd o : order)
            if (Window x = XOf(o))
                xs.push_back(x);
        if (xs.size() > 1)
            XRestackWindows(dpy_, xs.data(), static_cast<int>(xs.size()));
        if (s.parent == 0) // the window manager keeps topmost windows above the others
            SendWmState(w, s.topMost, netAbove_, 0);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void TitleNative(Hwnd h) override {
        WindowSnapshot s = Snapshot(h);
        Window w = XOf(h);
        if (!w || s.parent != 0)
            return;
        XLockDisplay(dpy_);
        // WM_NAME is Latin-1 (STRING) or compound text, never UTF-8: the UTF-8 bytes stored as
        // STRING showed a title with accents garbled to managers and tools that read it.
        char* list[] = {const_cast<char*>(s.title.c_str())};
        XTextProperty name{};
        if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &name) >= Success && name.value) {
            XSetWMName(dpy_, w, &name);
            XFree(name.value);
        } else {
            XStoreName(dpy_, w, s.title.c_str());
        }
        XChangeProperty(dpy_, w, netWmName_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(s.title.data()),
                        static_cast<int>(s.title.size()));
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void SizeHintsNative(Hwnd h) override {
        WindowSnapshot s = Snapshot(h);
        Window w = XOf(h);
        if (!w || s.parent != 0)
            return;
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PPosition | PWinGravity | USPosition;
        hints->x = s.rectInParent.left;
        hints->y = s.rectInParent.top;
        hints->win_gravity = StaticGravity;
        if (s.minWidth > 0 || s.minHeight > 0) {
            hints->flags |= PMinSize;
            hints->min_width = s.minWidth;
            hints->min_height = s.minHeight;
        }
        if (s.aspectWidth > 0 && s.aspectHeight > 0) {
            hints->flags |= PAspect;
            hints->min_aspect.x = hints->max_aspect.x = s.aspectWidth;
            hints->min_aspect.y = hints->max_aspect.y = s.aspectHeight;
        }
        XLockDisplay(dpy_);
        XSetWMNormalHints(dpy_, w, hints);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
        XFree(hints);
    }

    void OwnerNative(Hwnd h) override {
        WindowSnapshot s = Snapshot(h);
        Window w = XOf(h);
        if (!s.exists || !w || s.parent != 0)
            return;
        Window owner = s.ownerWindow ? XOf(s.ownerWindow) : 0;
        XLockDisplay(dpy_);
        if (owner)
            XSetTransientForHint(dpy_, w, owner);
        else
            XDeleteProperty(dpy_, w, XA_WM_TRANSIENT_FOR);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void MaximizeNative(Hwnd h, bool maximize) override {
        Window w = XOf(h);
        if (!w)
            return;
        XLockDisplay(dpy_);
        SendWmState(w, maximize, netMaxV_, netMaxH_);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void ActivateNative(Hwnd h) override {
        Window w = XOf(h);
        if (!w)
            return;
        XLockDisplay(dpy_);
        XWindowAttributes a{};
        if (XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = netActive_;
            e.xclient.format = 32;
            e.xclient.data.l[0] = 1;
            XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
        }
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void CaptureNative(Hwnd h) override {
        XLockDisplay(dpy_);
        if (h == 0) {
            // A grab waits for the server's reply; the ungrab is waited for too, so that once the
            // release returns another program's grab can no longer find ours.
            XUngrabPointer(dpy_, CurrentTime);
            XSync(dpy_, False);
        } else if (Window w = XOf(h)) {
            XGrabPointer(dpy_, w, False, kGrabMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        }
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void CursorNative(Hcursor c) override {
        Point p;
        GetCursorPos(&p);
        Hwnd target = GetCapture();
        if (!target)
            target = WindowFromPoint(p);
        Window w = XOf(target);
        if (!w)
            return;
        XLockDisplay(dpy_);
        Cursor xc = CursorOf(c);
        if (xc)
            XDefineCursor(dpy_, w, xc);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    void WarpPointer(Point p) override {
        XLockDisplay(dpy_);
        XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, p.x, p.y);
        XFlush(dpy_);
        XUnlockDisplay(dpy_);
    }

    NativeWindow Native(Hwnd h) override {
        Window w = XOf(h);
        return w ? NativeWindow{dpy_, w} : NativeWindow{};
    }

private:
    Window XOf(Hwnd h) {
        std::lock_guard<std::mutex> lock(mapLock_);
        auto it = toX_.find(h);
        return it == toX_.end() ? 0 : it->second;
    }

    Hwnd HwndOf(Window w) {
        std::lock_guard<std::mutex> lock(mapLock_);
        auto it = toHwnd_.find(w);
        return it == toHwnd_.end() ? 0 : it->second;
    }

    // The pixels of a cursor made by CreateCursor, premultiplied as Xcursor wants them.
    static XcursorImage* CustomImage(Hcursor c) {
        std::lock_guard<std::mutex> lock(State().lock);
        auto it = State().customCursors.find(c);
        if (it == State().customCursors.end())
            return nullptr;
        const std::vector<uint32_t>& d = it->second;
        XcursorImage* img = XcursorImageCreate(static_cast<int>(d[0]), static_cast<int>(d[1]));
        if (!img)
            return nullptr;
        img->xhot = d[2];
        img->yhot = d[3];
        for (size_t i = 0; i < static_cast<size_t>(d[0]) * d[1]; ++i) {
            uint32_t px = d[4 + i];
            uint32_t a = px >> 24;
            auto mul = [a](uint32_t ch) { return ch * a / 255; };
            img->pixels[i] =
                (a << 24) | (mul((px >> 16) & 0xFF) << 16) | (mul((px >> 8) & 0xFF) << 8) | mul(px & 0xFF);
        }
        return img;
    }

    // Asks the window manager to add or remove up to two states of a window. Expects the
    // display lock.
    void SendWmState(Window w, bool add, Atom first, Atom second) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = netWmState_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = add ? 1 : 0;
        e.xclient.data.l[1] = static_cast<long>(first);
        e.xclient.data.l[2] = static_cast<long>(second);
        e.xclient.data.l[3] = 1; // from a normal program
        XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    // Expects the display lock.
    Cursor CursorOf(Hcursor c) {
        auto it = cursors_.find(c);
        if (it != cursors_.end())
            return it->second;
        Cursor xc = 0;
        XcursorImage* img = CustomImage(c);
        if (img) {
            xc = XcursorImageLoadCursor(dpy_, img);
            XcursorImageDestroy(img);
        } else if (c != 0) {
            xc = XCreateFontCursor(dpy_, FontCursorOf(c));
        }
        if (xc)
            cursors_[c] = xc;
        return xc;
    }

    // Expects the display lock.
    bool ReadWorkArea(Rect* out) {
        long desktop = 0;
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, root_, netCurrentDesktop_, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            data) {
            if (n == 1 && format == 32)
                desktop = reinterpret_cast<long*>(data)[0];
            XFree(data);
        }
        data = nullptr;
        bool ok = false;
        if (XGetWindowProperty(dpy_, root_, netWorkArea_, 0, 1024, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            data) {
            if (format == 32 && n >= 4) {
                long* v = reinterpret_cast<long*>(data);
                unsigned long i = static_cast<unsigned long>(desktop) * 4;
                if (i + 3 >= n)
                    i = 0;
                *out = Rect{static_cast<int32_t>(v[i]), static_cast<int32_t>(v[i + 1]),
                            static_cast<int32_t>(v[i] + v[i + 2]), static_cast<int32_t>(v[i + 1] + v[i + 3])};
                ok = !out->Empty();
            }
            XFree(data);
        }
        return ok;
    }

    // Expects the display lock. Reads the maximised state the window manager set.
    bool IsMaximizedByManager(Window w) {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        bool v = false, hz = false;
        if (XGetWindowProperty(dpy_, w, netWmState_, 0, 64, False, XA_ATOM, &type, &format, &n, &after,
                               &data) == Success &&
            data) {
            Atom* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < n; ++i) {
                v = v || atoms[i] == netMaxV_;
                hz = hz || atoms[i] == netMaxH_;
            }
            XFree(data);
        }
        return v && hz;
    }

    // Four round trips the first window does not wait for: the GUI thread goes on making it
    // meanwhile. Without the display lock, so its requests pass while these wait for replies.
    void SetUpOnReader() {
        // Held keys repeat as presses alone, without a release between them.
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(dpy_, True, &detectable);
        // Screens added, removed or resized make the kept screen list stale.
        int randrEvents = -1, randrErrors = 0;
        if (XRRQueryExtension(dpy_, &randrEvents, &randrErrors))
            XRRSelectInput(dpy_, root_,
                           RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        else
            randrEvents = -1;
        XFlush(dpy_);
        std::lock_guard lock(setUpLock_);
        randrEvents_ = randrEvents;
        setUp_ = true;
        setUpDone_.notify_all();
    }

    // RandR's per-display record is made by its first call without a lock of its own: the GUI
    // thread's first one waits for the reader's. The screen list is read only once screen changes
    // are reported, so it cannot be kept stale.
    void WaitForReaderSetUp() {
        std::unique_lock lock(setUpLock_);
        setUpDone_.wait(lock, [this] { return setUp_; });
    }

    void Read() {
        int fd = ConnectionNumber(dpy_);
        int quietRounds = 0;
        while (!stopFlag_) {
            XLockDisplay(dpy_);
            bool handled = false;
            while (!stopFlag_ && XEventsQueued(dpy_, QueuedAfterReading) > 0) {
                XEvent e;
                XNextEvent(dpy_, &e);
                Handle(e);
                handled = true;
            }
            XUnlockDisplay(dpy_);
            FinishIdleDrags();
            ReleaseOverdueInput();
            // Another thread's round trip may have queued events without the socket becoming
            // readable again: a thread going idle in its message loop wakes this one to look
            // (see WaitUntil), and the time-out covers round trips of threads without a loop.
            // A time-out of 20 ms alone woke the idle program 50 times a second; after a second
            // without events it grows to half a second, as the idle program's other wake-ups
            // are the status poll's five a second.
            quietRounds = handled ? 0 : std::min(quietRounds + 1, kQuietRoundsBeforeRest);
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            int timeout = !dragging_.empty() ? 10 : quietRounds < kQuietRoundsBeforeRest ? 100 : 500;
            if (poll(fds, stop_[0] >= 0 ? 2 : 1, timeout) > 0 && (fds[1].revents & POLLIN)) {
                char drained[64];
                while (read(stop_[0], drained, sizeof drained) > 0) {
                }
                if (stopFlag_)
                    break;
            }
        }
    }

    // Runs with the display lock held; everything it calls only posts.
    void Handle(XEvent& e) {
        if (ChangesScreens(e))
            monitorsKept_ = false;
        Hwnd h = HwndOf(e.xany.window);
        switch (e.type) {
        case Expose:
            if (h)
                ExposeWindow(h, Rect{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                     e.xexpose.y + e.xexpose.height});
            break;
        case ConfigureNotify:
            if (h)
                Configured(h, e.xconfigure);
            break;
        case MapNotify:
            if (e.xmap.event == e.xmap.window) {
                std::lock_guard<std::mutex> lock(mapLock_);
                awaitingMap_.erase(e.xmap.window);
            }
            break;
        case ReparentNotify:
            if (e.xreparent.parent == root_)
                reparented_.erase(e.xreparent.window);
            else
                reparented_.insert(e.xreparent.window);
            break;
        case DestroyNotify:
            reparented_.erase(e.xdestroywindow.window);
            managerPlaces_.erase(e.xdestroywindow.window);
            maximizedSeen_.erase(e.xdestroywindow.window);
            break;
        case PropertyNotify:
            if (h && e.xproperty.atom == netWmState_ && GetParent(h) == 0) {
                // A change of state has neither place nor size; the configure notices that
                // go with it bring those.
                const bool maximized = IsMaximizedByManager(e.xproperty.window);
                FollowsStateChange(h, e.xproperty.window, maximized);
                WindowResizedByManager(h, 0, 0, maximized);
            }
            break;
        case ButtonPress:
        case ButtonRelease: {
            Point p{e.xbutton.x_root, e.xbutton.y_root};
            SyncModifiers(e.xbutton.state);
            unsigned b = e.xbutton.button;
            if (b >= 1 && b <= 3)
                InputButton(static_cast<int>(b), e.type == ButtonPress, p);
            else if ((b == 4 || b == 5) && e.type == ButtonPress)
                InputWheel(b == 4 ? 120 : -120, p);
            break;
        }
        case MotionNotify:
            SyncModifiers(e.xmotion.state);
            InputMouseMove(Point{e.xmotion.x_root, e.xmotion.y_root});
            break;
        case EnterNotify:
            if (e.xcrossing.mode == NotifyNormal)
                InputMouseMove(Point{e.xcrossing.x_root, e.xcrossing.y_root});
            break;
        case LeaveNotify:
            // Leaving a top-level window for a place that is none of ours.
            if (h && e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior &&
                GetParent(h) == 0 && WindowFromPoint(Point{e.xcrossing.x_root, e.xcrossing.y_root}) == 0)
                InputPointerLeftDisplay();
            break;
        case KeyPress:
        case KeyRelease: {
            char buf[16];
            KeySym ks = 0;
            int n = XLookupString(&e.xkey, buf, sizeof(buf), &ks, nullptr);
            KeySym base = XLookupKeysym(&e.xkey, 0);
            uint32_t key = VkOfKeysym(base != NoSymbol ? base : ks);
            const char32_t ch = CharOf(ks, buf, n);
            // Keys of other layouts (letters with accents, their punctuation) still type their
            // character; a control character has a key code of its own or none.
            if (!key && ch >= 0x20 && ch != 0x7F)
                key = vk::Packet;
            const unsigned int state = e.xkey.state;
            const uint32_t buttons = ((state & Button1Mask) ? mk::LButton : 0) |
                                     ((state & Button2Mask) ? mk::MButton : 0) |
                                     ((state & Button3Mask) ? mk::RButton : 0);
            if (key)
                InputKey(key, e.type == KeyPress, e.type == KeyPress ? ch : 0, buttons);
            break;
        }
        case FocusIn:
        case FocusOut:
            if (h && GetParent(h) == 0 && e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyInferior)
                ActivatedByManager(h, e.type == FocusIn);
            break;
        case ClientMessage:
            if (h && e.xclient.message_type == wmProtocols_ &&
                static_cast<Atom>(e.xclient.data.l[0]) == wmDelete_)
                CloseRequested(h);
            break;
        default:
            break;
        }
    }

    // Mouse messages carry Shift and Ctrl; keep them right even when the key went down
    // while another program had the focus.
    void SyncModifiers(unsigned int state) {
        std::lock_guard<std::mutex> lock(State().lock);
        State().keyDown[vk::Shift] = (state & ShiftMask) ? 1 : 0;
        State().keyDown[vk::Control] = (state & ControlMask) ? 1 : 0;
    }

    // A top-level window changed place. Our own requests come back as well and are
    // recognised; anything else is the window manager's (or the user's) doing.
    void Configured(Hwnd h, const XConfigureEvent& c) {
        if (GetParent(h) != 0)
            return;
        int x = 0, y = 0;
        WindowSnapshot s = Snapshot(h);
        if (!s.exists)
            return;
        // The manager's own notice, and a real one while the root is the parent, give root
        // coordinates.
        bool placed = c.send_event || !reparented_.count(c.window);
        if (placed) {
            x = c.x;
            y = c.y;
        } else {
            // A real notice inside the manager's frame is relative to the frame: the core's
            // place stands, unless the size changed without our asking. Then the core may lag
            // behind the place the manager's own notice of that size brought (a restore from
            // maximised sends it first), or no notice brings one (a move and resize in one
            // request); taken at the old place, the size looked like a drag whose step moved
            // the window back there. Asking the server is the last resort: it can give the
            // corner of a frame not yet in place (the manager moves the frame after the window
            // during a drag), which sends the pointer's input to wrong places.
            x = s.screenRect.left;
            y = s.screenRect.top;
            const bool sizeChanged = c.width != s.screenRect.Width() || c.height != s.screenRect.Height();
            auto told = managerPlaces_.find(c.window);
            Window child = 0;
            int rootX = 0, rootY = 0;
            if (!sizeChanged || IsExpected(h, Rect{x, y, x + c.width, y + c.height})) {
                // the core's place
            } else if (told != managerPlaces_.end() && told->second.Width() == c.width &&
                       told->second.Height() == c.height) {
                x = told->second.left;
                y = told->second.top;
                placed = true;
            } else if (!dragging_.count(h) &&
                       XTranslateCoordinates(dpy_, c.window, root_, 0, 0, &rootX, &rootY, &child)) {
                x = rootX;
                y = rootY;
                placed = true;
            }
        }
        Rect r{x, y, x + c.width, y + c.height};
        if (c.send_event)
            managerPlaces_[c.window] = r;
        bool maximized = IsMaximizedByManager(c.window);
        bool refused = false;
        bool placeAgain = false;
        {
            std::lock_guard<std::mutex> lock(mapLock_);
            auto& list = expected_[h];
            auto it = std::find(list.begin(), list.end(), r);
            if (it != list.end()) {
                list.erase(list.begin(), it + 1);
                // The echo of our latest request, while the core holds another place that the
                // manager reported in between: the window is where we asked after all.
                if (!list.empty() || r == s.screenRect || maximized != s.maximized)
                    return;
                placeAgain = true;
            } else {
                // The manager put the window back where it was before our last request: it
                // will not have what we asked for, and asking again would go on for ever.
                auto last = unrequested_.find(h);
                refused = !list.empty() && last != unrequested_.end() && last->second == r;
                unrequested_[h] = r;
            }
        }
        if (placeAgain) {
            WindowPlacedByManager(h, r, maximized);
            return;
        }
        // A place equal to the core's still goes to the owner thread, which drops it when the
        // window has it: a place posted just before (an in-between size the manager gave while
        // it took our request) may not have reached the core yet, and would win otherwise.
        if (refused) {
            {
                std::lock_guard<std::mutex> lock(mapLock_);
                expected_[h].clear();
            }
            Tell(h, placed, r, maximized, false);
            return;
        }
        bool resized = r.Width() != s.screenRect.Width() || r.Height() != s.screenRect.Height();
        // A maximised window's size is the manager's: no drag can give it. The core may have
        // the new state already (its notice can come first) but not yet the new size, and the
        // drag step's request for that size, taken by the manager late, moved the window again.
        // So are the sizes that come with a restore: taken for a drag, they put a picture of
        // the main window's frames in their place until the drag's pause had passed.
        if (resized && FollowsStateChange(h, c.window, maximized)) {
            stateChanged_[h] = NowMs();
        } else if (resized && !maximized && !s.maximized) {
            // A size change nobody asked for: the user drags a frame edge.
            WParam edge = EdgeOf(s.screenRect, r);
            bool first = dragging_.find(h) == dragging_.end();
            dragging_[h] = NowMs();
            {
                std::lock_guard<std::mutex> lock(mapLock_);
                auto& list = expected_[h];
                list.clear();
            }
            RunOnOwner(h, [h, edge, r, first] {
                if (first)
                    SizeDragBegin(h);
                SizeDragStep(h, edge, r);
            });
            return;
        }
        Tell(h, placed, r, maximized, true);
    }

    bool IsExpected(Hwnd h, const Rect& r) {
        std::lock_guard<std::mutex> lock(mapLock_);
        auto it = expected_.find(h);
        return it != expected_.end() &&
               std::find(it->second.begin(), it->second.end(), r) != it->second.end();
    }

    // A notice without a place leaves it to the owner thread: the core's place read here may
    // be older than places already posted to it.
    static void Tell(Hwnd h, bool placed, const Rect& r, bool maximized, bool mayAmend) {
        if (placed)
            WindowPlacedByManager(h, r, maximized, mayAmend);
        else
            WindowResizedByManager(h, r.Width(), r.Height(), maximized, mayAmend);
    }

    static WParam EdgeOf(const Rect& from, const Rect& to) {
        bool left = to.left != from.left && to.right == from.right;
        bool top = to.top != from.top && to.bottom == from.bottom;
        bool widthChanged = to.Width() != from.Width();
        bool heightChanged = to.Height() != from.Height();
        if (heightChanged && !widthChanged)
            return top ? wmsz::Top : wmsz::Bottom;
        if (widthChanged && !heightChanged)
            return left ? wmsz::Left : wmsz::Right;
        if (top)
            return left ? wmsz::TopLeft : wmsz::TopRight;
        return left ? wmsz::BottomLeft : wmsz::BottomRight;
    }

    // Notes the manager's maximised state of a window; true while the sizes that follow its
    // last change may still come (the same pause as ends a drag).
    bool FollowsStateChange(Hwnd h, Window w, bool maximized) {
        auto [seen, added] = maximizedSeen_.try_emplace(w, maximized);
        if (!added && seen->second != maximized) {
            seen->second = maximized;
            stateChanged_[h] = NowMs();
        }
        auto changed = stateChanged_.find(h);
        return changed != stateChanged_.end() && NowMs() - changed->second < kDragIdleMs;
    }

    void FinishIdleDrags() {
        uint64_t now = NowMs();
        std::erase_if(stateChanged_, [now](const auto& entry) { return now - entry.second >= kDragIdleMs; });
        for (auto it = dragging_.begin(); it != dragging_.end();) {
            if (now - it->second >= kDragIdleMs) {
                Hwnd h = it->first;
                RunOnOwner(h, [h] { SizeDragEnd(h); });
                it = dragging_.erase(it);
            } else {
                ++it;
            }
        }
    }

    Display* dpy_;
    Window root_;
    std::chrono::steady_clock::time_point start_;
    Atom wmDelete_, wmProtocols_, netWmPid_, netWmState_, netMaxV_, netMaxH_, netAbove_, netWorkArea_,
        netCurrentDesktop_, netActive_, netWmName_, utf8_, motifHints_;
    std::string hostName_; // WM_CLIENT_MACHINE, which gives _NET_WM_PID its meaning
    std::mutex mapLock_;
    std::unordered_map<Hwnd, Window> toX_;
    std::unordered_map<Window, Hwnd> toHwnd_;
    // Windows shown and not hidden since, and those of them the server has not mapped yet.
    std::unordered_set<Window> shown_, awaitingMap_;
    std::unordered_map<Hwnd, std::vector<Rect>> expected_;
    std::unordered_map<Hwnd, Rect> unrequested_; // the last place the manager chose by itself
    std::map<Hcursor, Cursor> cursors_;          // under the display lock
    int randrEvents_ = -1;                       // first RandR event number; -1 without RandR
    std::mutex setUpLock_;                       // the reader's set-up: randrEvents_, setUp_
    std::condition_variable setUpDone_;
    bool setUp_ = false;
    std::vector<MonitorInfo> monitors_;              // the kept screen list, under the display lock
    bool monitorsKept_ = false;                      // under the display lock
    std::map<Hwnd, uint64_t> dragging_;              // reader thread only
    std::unordered_map<Window, bool> maximizedSeen_; // the manager's state; reader thread only
    std::map<Hwnd, uint64_t> stateChanged_;          // when maximizedSeen_ last changed; reader only
    std::unordered_set<Window> reparented_;          // in a manager's frame; reader thread only
    std::unordered_map<Window, Rect> managerPlaces_; // from the manager's last own notice; reader only
    std::thread reader_;
    int stop_[2] = {-1, -1};
    std::atomic<bool> stopFlag_{false};
};

} // namespace

Backend* OpenX11Backend() {
    static bool threadsReady = XInitThreads() != 0;
    if (!threadsReady)
        return nullptr;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return nullptr;
    XSetErrorHandler(IgnoreXError);
    return new X11Backend(dpy);
}

} // namespace plat::detail
