// The X11 display under a private Xvfb, with input injected by xdotool.

#include "recorder.h"
#include "xvfb.h"

#include <X11/Xlib.h>

#include <chrono>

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
        return XGetWindowAttributes(static_cast<Display*>(nw.display), nw.window, &a) && a.map_state == IsViewable;
    }

    // A shown top-level window, mapped and painted once.
    Hwnd MappedTop(Rect r) {
        Hwnd h = Top(r);
        EXPECT_TRUE(PumpUntil([&] { return Viewable(h) && !Messages(h, {wm::Paint}).empty(); }));
        return h;
    }

    Xvfb xvfb_;
};

int Tool(std::vector<std::string> args) { return RunTool(args); }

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
    ASSERT_EQ(Tool({"xdotool", "mousemove", "250", "200", "click", "--repeat", "2", "--delay", "60", "1"}), 0);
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

TEST_F(X11, TheWorkAreaIsReadFromTheDesktopProperty) {
    ASSERT_EQ(Tool({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 24, 1280, 976"}), 0);
    auto mons = GetMonitors();
    ASSERT_FALSE(mons.empty());
    EXPECT_TRUE(mons[0].primary);
    EXPECT_EQ(mons[0].monitor, (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(mons[0].work, (Rect{0, 24, 1280, 1000}));
    EXPECT_EQ(GetSystemMetrics(sm::CxVirtualScreen), 1280);
}

TEST_F(X11, TimersRunOnTheRealClockAndGetMessageWaitsForThem) {
    Hwnd h = MessageOnly();
    SetTimer(h, 1, 40);
    auto t0 = std::chrono::steady_clock::now();
    Msg m;
    ASSERT_EQ(GetMessage(&m), 1);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(m.message, static_cast<uint32_t>(wm::Timer));
    EXPECT_GE(ms, 35);
    EXPECT_LT(ms, 2000);
}
