// The X11 display under a private Xvfb, with input injected by xdotool.

#include "platform/window/monitor.h"
#include "recorder.h"
#include "tests/support/process_wakeups.h"
#include "tests/support/xvfb.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace plat;
using namespace testwin;

namespace {

class X11 : public WindowTest {
protected:
    void SetUp() override {
        if (!xvfb_.Start())
            GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
        ASSERT_TRUE(InitDisplay(DisplayKind::X11)) << "no connection to " << xvfb_.Display();
        ASSERT_EQ(CurrentDisplay(), DisplayKind::X11);
        WindowTest::SetUp();
    }
    void TearDown() override {
        if (CurrentDisplay() == DisplayKind::X11) {
            WindowTest::TearDown();
            ShutdownDisplay();
        }
        manager_.Stop();
        xvfb_.Stop();
    }

    // Dispatches this thread's messages until done() holds or about three seconds passed.
    static bool PumpUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        Msg m;
        while (std::chrono::steady_clock::now() < end) {
            while (PeekMessage(&m))
                DispatchMessage(&m);
            if (done())
                return true;
            Sleep(2);
        }
        return false;
    }

    static bool Viewable(Hwnd h) {
        NativeWindow nw = GetNativeWindow(h);
        if (!nw.display)
            return false;
        XWindowAttributes a{};
        return XGetWindowAttributes(static_cast<Display*>(nw.display), nw.window, &a) &&
               a.map_state == IsViewable;
    }

    // A shown top-level window, mapped and painted once.
    Hwnd MappedTop(Rect r, uint32_t style = ws::Visible) {
        Hwnd h = Top(r, kClass, style);
        EXPECT_TRUE(PumpUntil([&] { return Viewable(h) && !Messages(h, {wm::Paint}).empty(); }));
        return h;
    }

    // The items of a property of 32-bit format (Xlib hands them over as longs).
    static std::vector<unsigned long> Property32(Display* dpy, Window window, const char* name, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 64, False, type, &actual,
                               &format, &count, &left, &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<unsigned long*>(data),
                       reinterpret_cast<unsigned long*>(data) + count);
        if (data)
            XFree(data);
        return out;
    }

    // The root position of a window's native window, from the server.
    static Point RootPlace(Hwnd h) {
        NativeWindow nw = GetNativeWindow(h);
        auto* dpy = static_cast<Display*>(nw.display);
        Window child = 0;
        Point p{-1, -1};
        XTranslateCoordinates(dpy, nw.window, DefaultRootWindow(dpy), 0, 0, &p.x, &p.y, &child);
        return p;
    }

    // A window manager's message about a window, sent on a connection of the test's own as the
    // user's tools (pagers, wmctrl) send it.
    void AskManager(Hwnd h, const char* type, const std::vector<long>& data) {
        Display* other = XOpenDisplay(xvfb_.Display().c_str());
        ASSERT_NE(other, nullptr);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = GetNativeWindow(h).window;
        e.xclient.message_type = XInternAtom(other, type, False);
        e.xclient.format = 32;
        for (size_t i = 0; i < data.size() && i < 5; ++i)
            e.xclient.data.l[i] = data[i];
        XSendEvent(other, DefaultRootWindow(other), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &e);
        XCloseDisplay(other);
    }

    Xvfb xvfb_;
    WindowManager manager_; // started by the tests that want one
};

int Tool(std::vector<std::string> args) {
    return RunTool(args);
}

} // namespace

TEST_F(X11, ATopLevelWindowMapsAndIsPainted) {
    Hwnd h = MappedTop({100, 100, 400, 300});
    NativeWindow nw = GetNativeWindow(h);
    EXPECT_NE(nw.display, nullptr);
    EXPECT_NE(nw.window, 0u);
    auto paints = Messages(h, {wm::Paint});
    ASSERT_FALSE(paints.empty());
    Rect r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (Rect{100, 100, 400, 300}));
}

TEST_F(X11, AnInjectedClickArrivesAsPressAndReleaseAtClientCoordinates) {
    Hwnd h = MappedTop({100, 100, 400, 300});
    Hwnd child = Child(h, {100, 50, 200, 150});
    ClearLog();
    ASSERT_EQ(Tool({"xdotool", "mousemove", "130", "170", "click", "1"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(0, {wm::LButtonUp}).empty(); }));
    auto got = Messages(0, {wm::LButtonDown, wm::LButtonUp});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, static_cast<uint32_t>(wm::LButtonDown));
    EXPECT_EQ(got[0].hwnd, h);
    EXPECT_EQ(GetXLParam(got[0].l), 30);
    EXPECT_EQ(GetYLParam(got[0].l), 70);
    EXPECT_EQ(got[0].w, mk::LButton);
    EXPECT_EQ(got[1].hwnd, h);

    ClearLog();
    ASSERT_EQ(Tool({"xdotool", "mousemove", "250", "200", "click", "--repeat", "2", "--delay", "60", "1"}),
              0);
    ASSERT_TRUE(PumpUntil([&] { return Messages(0, {wm::LButtonUp}).size() == 2; }));
    EXPECT_EQ(Codes(Messages(child, {wm::LButtonDown, wm::LButtonDblClk})),
              (std::vector<uint32_t>{wm::LButtonDown, wm::LButtonDblClk}));
    auto down = Messages(child, {wm::LButtonDown});
    EXPECT_EQ(GetXLParam(down[0].l), 50);
    EXPECT_EQ(GetYLParam(down[0].l), 50);
}

TEST_F(X11, WheelAndCaptureOutsideTheWindow) {
    Hwnd h = MappedTop({100, 100, 400, 300});
    ClearLog();
    ASSERT_EQ(Tool({"xdotool", "mousemove", "200", "200", "click", "5"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(h, {wm::MouseWheel}).empty(); }));
    auto wheel = Messages(h, {wm::MouseWheel});
    EXPECT_EQ(GetWheelDelta(wheel[0].w), -120);
    EXPECT_EQ(GetXLParam(wheel[0].l), 200) << "screen coordinates";

    SetCapture(h);
    ClearLog();
    ASSERT_EQ(Tool({"xdotool", "mousemove", "700", "600"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(h, {wm::MouseMove}).empty(); }));
    auto moves = Messages(h, {wm::MouseMove});
    EXPECT_EQ(GetXLParam(moves.back().l), 600);
    EXPECT_EQ(GetYLParam(moves.back().l), 500);
    ReleaseCapture();
}

// The server's pointer grab ends with the capture also when the core drops it because the
// window was disabled: another program can grab the pointer only when no grab is left.
TEST_F(X11, ADisabledWindowLeavesNoPointerGrabBehind) {
    Display* other = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(other, nullptr);
    auto othersGrab = [&] {
        const int got = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
        XUngrabPointer(other, CurrentTime);
        XSync(other, False);
        return got;
    };
    Hwnd h = MappedTop({100, 100, 400, 300});
    SetCapture(h);
    EXPECT_EQ(othersGrab(), AlreadyGrabbed);
    EnableWindow(h, false);
    EXPECT_EQ(GetCapture(), 0u);
    ReleaseCapture(); // the release that ends the press finds no capture
    EXPECT_EQ(othersGrab(), GrabSuccess);
    XCloseDisplay(other);
}

TEST_F(X11, AKeyArrivesWithItsVirtualKeyCode) {
    Hwnd h = MappedTop({100, 100, 400, 300});
    ASSERT_EQ(Tool({"xdotool", "mousemove", "200", "200"}), 0);
    SetFocus(h);
    ClearLog();
    ASSERT_EQ(Tool({"xdotool", "key", "--delay", "20", "b", "Return", "Left", "ctrl+shift+b"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Messages(h, {wm::KeyUp}).size() >= 6; }));
    std::vector<WParam> downs;
    for (const Record& r : Messages(h, {wm::KeyDown}))
        downs.push_back(r.w);
    EXPECT_EQ(downs, (std::vector<WParam>{'B', vk::Return, vk::Left, vk::Control, vk::Shift, 'B'}));
    auto chars = Messages(h, {wm::Char});
    ASSERT_FALSE(chars.empty());
    EXPECT_EQ(chars[0].w, static_cast<WParam>('b'));
}

// Set up by the reader thread while the first window is made: the first screen list waits for it,
// and the connection then has detectable key repeat (held keys give presses without releases).
TEST_F(X11, TheReadersSetUpIsInPlaceOnceTheScreensAreKnown) {
    ASSERT_FALSE(GetMonitors().empty());
    Hwnd h = Top({100, 100, 400, 300});
    auto* dpy = static_cast<Display*>(GetNativeWindow(h).display);
    ASSERT_NE(dpy, nullptr);
    Bool detectable = False;
    XLockDisplay(dpy);
    const Bool answered = XkbGetDetectableAutoRepeat(dpy, &detectable);
    XUnlockDisplay(dpy);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(detectable);
}

// The screen list is kept between looks; a change of the property shows in the very next look.
TEST_F(X11, TheWorkAreaIsReadFromTheDesktopPropertyAsItChanges) {
    struct Case {
        const char* property;
        Rect work;
    };
    for (const Case& c :
         {Case{"0, 24, 1280, 976", Rect{0, 24, 1280, 1000}}, Case{"0, 0, 1280, 1000", Rect{0, 0, 1280, 1000}},
          Case{"40, 0, 1240, 1024", Rect{40, 0, 1280, 1024}}}) {
        SCOPED_TRACE(c.property);
        ASSERT_EQ(Tool({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", c.property}),
                  0);
        auto mons = GetMonitors();
        ASSERT_FALSE(mons.empty());
        EXPECT_TRUE(mons[0].primary);
        EXPECT_EQ(mons[0].monitor, (Rect{0, 0, 1280, 1024}));
        EXPECT_EQ(mons[0].work, c.work);
        EXPECT_EQ(GetSystemMetrics(sm::CxVirtualScreen), 1280);
        EXPECT_EQ(GetMonitorWorkSize(0).height, c.work.Height());
    }
}

TEST_F(X11, TimersRunOnTheRealClockAndGetMessageWaitsForThem) {
    Hwnd h = MessageOnly();
    // Start the watch before the timer: a preemption between the two would make it look early.
    auto t0 = std::chrono::steady_clock::now();
    SetTimer(h, 1, 40);
    Msg m;
    while (GetMessage(&m) == 1 && m.message != wm::Timer)
        DispatchMessage(&m); // whatever the display queued before
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(m.message, static_cast<uint32_t>(wm::Timer));
    EXPECT_GE(ms, 35);
    EXPECT_LT(ms, 2000);
}

TEST_F(X11, AResizeNobodyAskedForRunsTheSizingMessagesAndTheHandlerWins) {
    Hwnd h = MappedTop({100, 100, 400, 300});
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam, LParam l) -> std::optional<LResult> {
        if (msg == wm::Sizing) { // keep 2:1
            auto* r = reinterpret_cast<Rect*>(l);
            r->bottom = r->top + r->Width() / 2;
            return 1;
        }
        return std::nullopt;
    };
    ClearLog();
    std::string xid = std::to_string(GetNativeWindow(h).window);
    ASSERT_EQ(Tool({"xdotool", "windowsize", xid, "500", "300"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(h, {wm::ExitSizeMove}).empty(); }));
    EXPECT_EQ(Codes(Messages(h, {wm::EnterSizeMove, wm::Sizing, wm::ExitSizeMove})),
              (std::vector<uint32_t>{wm::EnterSizeMove, wm::Sizing, wm::ExitSizeMove}));
    EXPECT_EQ(Messages(h, {wm::Sizing})[0].w, wmsz::BottomRight);
    Rect r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (Rect{100, 100, 600, 350}));
    NativeWindow nw = GetNativeWindow(h);
    ASSERT_TRUE(PumpUntil([&] {
        XWindowAttributes a{};
        XGetWindowAttributes(static_cast<Display*>(nw.display), nw.window, &a);
        return a.width == 500 && a.height == 250;
    })) << "the X window follows the amended size";
}

// The title in both of its properties: _NET_WM_NAME in UTF-8, and WM_NAME in an encoding the
// older readers know (Latin-1 where it can hold the title, else compound text). UTF-8 bytes
// stored as Latin-1 showed "GrÃ¶Ãe" there.
TEST_F(X11, TheTitleReachesBothNamePropertiesIntact) {
    Hwnd h = MappedTop({100, 100, 400, 300});
    NativeWindow nw = GetNativeWindow(h);
    Display* other = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(other, nullptr);
    // Both properties as a second connection reads them. The title goes out on the program's
    // connection, which the server may serve after the reader's: it is waited for.
    auto names = [&] {
        std::string wmName, netName;
        XTextProperty name{};
        if (XGetWMName(other, nw.window, &name)) {
            char** list = nullptr;
            int count = 0;
            if (Xutf8TextPropertyToTextList(other, &name, &list, &count) == Success && count == 1)
                wmName = list[0];
            if (list)
                XFreeStringList(list);
            XFree(name.value);
        }
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(other, nw.window, XInternAtom(other, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(other, "UTF8_STRING", False), &type, &format, &n, &left,
                               &data) == Success &&
            data) {
            netName.assign(reinterpret_cast<char*>(data), n);
            XFree(data);
        }
        return std::make_pair(wmName, netName);
    };
    for (const std::string title : {"Quenta HD - Größe", "Quenta HD - 1 € Ω"}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(SetWindowText(h, title));
        PumpUntil([&] { return names() == std::make_pair(title, title); });
        auto [wmName, netName] = names();
        EXPECT_EQ(wmName, title);
        EXPECT_EQ(netName, title);
    }
    XCloseDisplay(other);
}

// A disabled window (one waiting on a modal box) takes no close command: its owner would ask
// its close question a second time behind the open one.
TEST_F(X11, TheWindowManagersCloseRequestBecomesSysCommandCloseUnlessDisabled) {
    Hwnd h = MappedTop({100, 100, 400, 300});
    NativeWindow nw = GetNativeWindow(h);
    Display* other = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(other, nullptr);
    auto requestClose = [&] {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = nw.window;
        e.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
        XSendEvent(other, nw.window, False, NoEventMask, &e);
        XFlush(other);
    };
    EnableWindow(h, false);
    requestClose();
    // A move after it: once the window has seen the move, it has seen the close request too.
    XMoveWindow(other, nw.window, 150, 120);
    XFlush(other);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(h, {wm::WindowPosChanged}).empty(); }));
    EXPECT_TRUE(Messages(h, {wm::SysCommand, wm::Close}).empty());
    ASSERT_TRUE(IsWindow(h));

    EnableWindow(h, true);
    requestClose();
    XCloseDisplay(other);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
    EXPECT_EQ(Codes(Messages(h, {wm::SysCommand, wm::Close, wm::Destroy})),
              (std::vector<uint32_t>{wm::SysCommand, wm::Close, wm::Destroy}));
}

// The window names its process and machine, for the window manager's and the session's tools
// (ending a program that no longer answers, task lists).
TEST_F(X11, ATopLevelWindowNamesItsProcessAndMachine) {
    Hwnd h = MappedTop({100, 100, 400, 300});
    NativeWindow nw = GetNativeWindow(h);
    Display* other = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Property32(other, nw.window, "_NET_WM_PID", XA_CARDINAL),
              (std::vector<unsigned long>{static_cast<unsigned long>(getpid())}));
    XTextProperty machine{};
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    ASSERT_TRUE(XGetWMClientMachine(other, nw.window, &machine));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
    XFree(machine.value);
    XCloseDisplay(other);
}

// The window manager moves a window and then changes its state while the owner thread is
// busy. The state change carries no place: it must not post the place the owner still had
// before the move after the move's own, or the core keeps the old place and routes the
// pointer there (a click on a box's button landed on its text).
TEST_F(X11, AStateChangeRightAfterAMoveByTheManagerKeepsTheNewPlace) {
    Hwnd h = MappedTop({100, 100, 400, 300});
    NativeWindow nw = GetNativeWindow(h);
    Display* other = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(other, nullptr);
    XMoveWindow(other, nw.window, 200, 150);
    Atom above = XInternAtom(other, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(other, nw.window, XInternAtom(other, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&above), 1);
    // The pointer, in the window at either place, comes last: once the core has it, the
    // display has read the move and the state change, and posted what they caused.
    XWarpPointer(other, 0, DefaultRootWindow(other), 0, 0, 0, 0, 300, 250);
    XFlush(other);
    XCloseDisplay(other);
    Point at;
    bool read = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         !read && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(2)))
        read = GetCursorPos(&at) && at == Point{300, 250};
    ASSERT_TRUE(read) << "the display did not read the pointer's move";
    // Only now the owner thread takes its messages.
    PumpUntil([] { return true; });
    Rect r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (Rect{200, 150, 500, 350}));
    EXPECT_EQ(WindowFromPoint(Point{450, 320}), h) << "the pointer is routed by the old place";
}

TEST_F(X11, MinimumSizeAndAspectReachTheWindowManagerAsSizeHints) {
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam, LParam l) -> std::optional<LResult> {
        if (msg == wm::GetMinMaxInfo) {
            reinterpret_cast<MinMaxInfo*>(l)->minTrackSize = Point{720, 437};
            return 0;
        }
        return std::nullopt;
    };
    Hwnd h = Track(CreateWindowEx(0, kClass, "main", ws::OverlappedWindow | ws::Visible, 0, 0, 1020, 600, 0,
                                  0, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
    NativeWindow nw = GetNativeWindow(h);
    auto* dpy = static_cast<Display*>(nw.display);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy, nw.window, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 720);
    EXPECT_EQ(hints.min_height, 437);
    EXPECT_FALSE(hints.flags & PAspect);

    SetSizeConstraints(h, 720, 437, 1020, 600);
    ASSERT_TRUE(XGetWMNormalHints(dpy, nw.window, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PAspect);
    EXPECT_EQ(hints.min_aspect.x, 1020);
    EXPECT_EQ(hints.max_aspect.y, 600);
}

TEST_F(X11, EventsOfAWindowOfAnotherThreadReachThatThreadsQueue) {
    std::atomic<Hwnd> h{0};
    std::atomic<uint32_t> clickedOn{0};
    Event shown(true), done(true);
    std::thread frameThread([&] {
        h = CreateWindowEx(0, kClass, "own thread", ws::Visible, 500, 500, 100, 100, 0, 0, nullptr);
        Msg m;
        while (!done.IsSet()) {
            while (PeekMessage(&m)) {
                if (m.message == wm::Paint)
                    shown.Set();
                if (m.message == wm::LButtonDown)
                    clickedOn = CurrentThreadId();
                DispatchMessage(&m);
            }
            Sleep(2);
        }
        DestroyWindow(h);
    });
    ASSERT_TRUE(shown.Wait(3000));
    ASSERT_EQ(Tool({"xdotool", "mousemove", "520", "530", "click", "1"}), 0);
    for (int i = 0; i < 1500 && clickedOn == 0; ++i)
        Sleep(2);
    EXPECT_EQ(clickedOn.load(), GetWindowThreadId(h));
    EXPECT_NE(clickedOn.load(), CurrentThreadId());
    done.Set();
    frameThread.join();
}

TEST_F(X11, ATopMostWindowAsksToStayAbove) {
    Hwnd h = Track(CreateWindowEx(wsEx::TopMost, kClass, "above", ws::Visible, 0, 0, 50, 50, 0, 0, nullptr));
    NativeWindow nw = GetNativeWindow(h);
    auto* dpy = static_cast<Display*>(nw.display);
    EXPECT_EQ(Property32(dpy, nw.window, "_NET_WM_STATE", XA_ATOM),
              (std::vector<unsigned long>{XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False)}));
}

// What is presented into a window before the server maps it is lost; the window layer says
// so from the show to the map notice, for the window and the ones inside it.
TEST_F(X11, AWindowAwaitsItsMapFromTheShowUntilTheServerMapsIt) {
    Hwnd top = Top({100, 100, 300, 200}, kClass, 0);
    Hwnd child = Child(top, {10, 10, 50, 50});
    EXPECT_FALSE(AwaitsMap(top)) << "never shown";
    Display* other = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(other, nullptr);
    // While another connection holds the server, the map request waits unread (nothing may
    // wait for an answer meanwhile).
    XGrabServer(other);
    XSync(other, False);
    ShowWindow(top, sw::ShowNa); // activating would ask the held server
    EXPECT_TRUE(AwaitsMap(top));
    EXPECT_TRUE(AwaitsMap(child)) << "inside a window still to be mapped";
    XUngrabServer(other);
    XSync(other, False);
    EXPECT_TRUE(PumpUntil([&] { return !AwaitsMap(top) && !AwaitsMap(child); }));
    EXPECT_TRUE(Viewable(top));
    // A mapped window shown again gets no new map notice and must not wait for one.
    ShowWindow(top, sw::ShowNa);
    EXPECT_FALSE(AwaitsMap(top));
    ShowWindow(top, sw::Hide);
    EXPECT_FALSE(AwaitsMap(top));
    XGrabServer(other);
    XSync(other, False);
    ShowWindow(top, sw::ShowNa); // activating would ask the held server
    EXPECT_TRUE(AwaitsMap(top)) << "shown again after a hide";
    XUngrabServer(other);
    XSync(other, False);
    EXPECT_TRUE(PumpUntil([&] { return !AwaitsMap(top); }));
    XCloseDisplay(other);
}

// A top-level window hidden before the window manager has handled its map request (a wait bar
// shown and hidden at once on a busy machine) stays off the screen. A plain unmap of the window
// not yet mapped was no request at all: the manager mapped it afterwards, and it stood there
// unpainted, showing the pixels that lay under it, until it was shown and hidden again.
TEST_F(X11, AWindowHiddenBeforeTheManagerMappedItStaysOffTheScreen) {
    if (!manager_.Start())
        GTEST_SKIP() << "openbox could not start (is the openbox package installed?)";
    const Rect area{200, 150, 520, 214};
    Hwnd bar = Top(area, kClass, 0);
    Display* other = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    auto picture = [&] {
        XImage* image = XGetImage(other, root, area.left, area.top, static_cast<unsigned>(area.Width()),
                                  static_cast<unsigned>(area.Height()), AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        for (int y = 0; image && y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        if (image)
            XDestroyImage(image);
        return pixels;
    };
    // The manager reads the map request only once the server is free again, after the hide.
    XGrabServer(other);
    XSync(other, False);
    ShowWindow(bar, sw::ShowNa); // activating would ask the held server
    ShowWindow(bar, sw::Hide);
    XUngrabServer(other);
    XSync(other, False);
    // The manager handles requests in order: once a window shown after them is up, it has
    // handled both of the bar's.
    Hwnd probe = Top({700, 500, 760, 540}, kClass, 0);
    ShowWindow(probe, sw::ShowNa);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(probe); }));
    EXPECT_FALSE(Viewable(bar)) << "the manager mapped a hidden window";
    EXPECT_FALSE(IsWindowVisible(bar));
    // The desktop changes behind: its new colour shows where the bar would stand, unless a
    // stray window keeps the old pixels there.
    XSetWindowBackground(other, root, 0x00C0FF);
    XClearWindow(other, root);
    XSync(other, False);
    const std::vector<unsigned long> now = picture();
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(std::count(now.begin(), now.end(), 0x00C0FFul), static_cast<std::ptrdiff_t>(now.size()))
        << "stale pixels where the hidden window would stand";
    // Shown again, it comes up and is painted as any window.
    ClearLog();
    ShowWindow(bar, sw::ShowNa);
    EXPECT_TRUE(PumpUntil([&] { return Viewable(bar) && !Messages(bar, {wm::Paint}).empty(); }));
    XCloseDisplay(other);
}

// Under a window manager, a restore from maximised and a move with a resize in one request
// each leave the window at the place the manager gave it. The manager reports such a size in a
// notice relative to its frame, with the place in a notice of its own before it or in none;
// that size taken at the place the core had before counted as a drag, and the drag step moved
// the window back there (to the maximised corner on a restore).
TEST_F(X11, TheManagersRestoreAndMoveWithResizeKeepTheirPlace) {
    if (!manager_.Start())
        GTEST_SKIP() << "openbox could not start (is the openbox package installed?)";
    Hwnd h = MappedTop({300, 200, 700, 500}, ws::Visible | ws::OverlappedWindow);
    const auto at = [&](const Rect& want) {
        Rect r;
        GetWindowRect(h, &r);
        return r == want && RootPlace(h) == Point{want.left, want.top};
    };
    // Settled: still there after the pause that ends a drag, and its step, would have passed.
    const auto settlesAt = [&](const Rect& want) {
        if (!PumpUntil([&] { return at(want); }))
            return false;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
        PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
        return at(want);
    };
    ASSERT_TRUE(settlesAt({300, 200, 700, 500})) << "the manager did not keep the asked place";

    auto* dpy = static_cast<Display*>(GetNativeWindow(h).display);
    const long add = 1, remove = 0;
    const long maxV = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const long maxH = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    ClearLog();
    AskManager(h, "_NET_WM_STATE", {add, maxV, maxH});
    ASSERT_TRUE(PumpUntil([&] { return IsZoomed(h) && RootPlace(h).x == 0; }));
    AskManager(h, "_NET_WM_STATE", {remove, maxV, maxH});
    EXPECT_TRUE(settlesAt({300, 200, 700, 500})) << "restored elsewhere";
    EXPECT_FALSE(IsZoomed(h));
    // No user dragged: a window that suspends its painting for a drag (showing a stretched
    // picture until the drag ends) would show that instead of the new size.
    EXPECT_EQ(Codes(Messages(h, {wm::EnterSizeMove, wm::Sizing, wm::ExitSizeMove})), std::vector<uint32_t>{});

    // Gravity 0 (the window's own) and all of x, y, width and height given.
    const long allGiven = 0xF00;
    AskManager(h, "_NET_MOVERESIZE_WINDOW", {allGiven, 150, 120, 360, 240});
    EXPECT_TRUE(settlesAt({150, 120, 510, 360})) << "moved and resized elsewhere";
}

namespace {

using testwake::ProcessWakeups;

// With nothing happening the reader wakes a few times a second at most (a 20 ms time-out woke it
// 50 times), twice a second once nothing happened for a second, and events that a round trip of
// this thread read off the socket still arrive at once: the thread's message loop wakes the
// reader when it goes idle.
TEST_F(X11, TheReaderRestsWhileIdleAndStillGetsEventsReadByARoundTrip) {
    Hwnd h = MappedTop({100, 100, 300, 200});
    NativeWindow nw = GetNativeWindow(h);
    ASSERT_NE(nw.display, nullptr);
    auto* dpy = static_cast<Display*>(nw.display);
    PumpUntil([] { return false; }); // what the map brought

    const long before = ProcessWakeups();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(ProcessWakeups() - before, 20) << "woken while nothing happened";
    // After a quiet second the reader looks twice a second: ten times a second was as often as
    // all the idle program's other wake-ups together.
    const long rested = ProcessWakeups();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long restedWakeups = ProcessWakeups() - rested;
    EXPECT_LT(restedWakeups, 10) << restedWakeups << " wake-ups in two seconds of nothing";

    // This thread's round trip reads the expose of the cleared area before the reader can; the
    // message loop's wait hands it on.
    ClearLog();
    XLockDisplay(dpy);
    XClearArea(dpy, nw.window, 10, 10, 50, 40, True);
    XSync(dpy, False);
    XUnlockDisplay(dpy);
    Msg m;
    SetTimer(h, 1, 100); // bounds each wait of the loop below
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (Messages(h, {wm::Paint}).empty() && std::chrono::steady_clock::now() < end) {
        if (GetMessage(&m, 0, 0, 0) > 0)
            DispatchMessage(&m);
    }
    KillTimer(h, 1);
    EXPECT_FALSE(Messages(h, {wm::Paint}).empty()) << "the expose never arrived";
}

// A timer's thread going idle after each tick leaves the reader alone when no event waits in the
// queue: connected and idle, the status poll and the equaliser's tick woke it every time, twice
// the wake-ups the timers themselves need.
TEST_F(X11, ATimersThreadGoingIdleWakesTheReaderOnlyForQueuedEvents) {
    Hwnd h = MappedTop({100, 100, 300, 200});
    PumpUntil([] { return false; }); // what the map brought
    SetTimer(h, 1, 20);
    Msg m;
    int ticks = 0;
    const long before = ProcessWakeups();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end)
        if (GetMessage(&m, 0, 0, 0) > 0) {
            ticks += m.message == wm::Timer ? 1 : 0;
            DispatchMessage(&m);
        }
    const long wakeups = ProcessWakeups() - before;
    KillTimer(h, 1);
    ASSERT_GT(ticks, 10);
    // The timer's own wake-ups and the reader's time-outs, with room for a loaded machine;
    // a wake of the reader for each tick doubles them.
    EXPECT_LT(wakeups, ticks + ticks / 2 + 15) << ticks << " ticks";
}

} // namespace
