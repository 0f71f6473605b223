// Frames on a real X server (a private Xvfb), clicked with xdotool: one frame's pixels against
// a golden picture, and where the clicks go when a click makes and focuses a frame not made
// before. Skipped with a message when Xvfb or xdotool is missing.

#include "tests/support/gui_harness.h"
#include "tests/support/xvfb.h"

#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

#include "platform/draw/window_target.h"

using namespace toolkit;
using namespace testgui;

namespace {

const char* kThreeViews = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="20" tPxPos="20" rPxPos="320" bPxPos="220" BackColRGB="29,29,29">
    <multistate ID="2" lPxPos="20" tPxPos="20" rPxPos="120" bPxPos="80" BackColRGB="200,40,40"/>
    <multistate ID="3" lPxPos="80" tPxPos="60" rPxPos="200" bPxPos="140" BackColRGB="40,200,40"/>
    <multistate ID="4" lPxPos="180" tPxPos="120" rPxPos="280" bPxPos="180" BackColRGB="40,40,200"/>
  </Interface></quentaHD>)";

// Frame 1 is shown; frame 2 starts hidden, so it is made when first used, over the place in
// frame 1 that is pressed. View 12 lies outside frame 2.
const char* kLateFrameOverThePress = R"(<quentaHD Size="1020,600">
  <Interface ID="1" ClickEnable="1" lPxPos="20" tPxPos="20" rPxPos="420" bPxPos="320" BackColRGB="29,29,29">
    <multistate ID="12" lPxPos="300" tPxPos="20" rPxPos="380" bPxPos="80" BackColRGB="40,200,40"/>
  </Interface>
  <Interface ID="2" Visible="0" ClickEnable="1" lPxPos="100" tPxPos="100" rPxPos="400" bPxPos="300"
             BackColRGB="40,40,200"/>
</quentaHD>)";

bool XTool(const std::vector<std::string>& args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    return testwin::RunTool(all) == 0;
}

} // namespace

TEST(FrameX11, AFrameWithThreeViewsIsShownClickedAndMatchesItsGoldenPicture) {
    testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    if (testwin::RunTool({"xdotool", "version"}) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
    {
        Gui gui(kThreeViews);
        ASSERT_EQ(gui.status, 0);
        InterfaceUI* frame = gui.Frame(1);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(gui.mainWindow) && Viewable(frame->GetHwnd()); }));
        PumpUntil([] { return false; }, 300); // let the first exposes settle

        // Click the view that lies between the other two: it shows itself pressed (white).
        plat::Point p = gui.ScreenPoint(3, 60, 40);
        Log().Clear();
        ASSERT_EQ(testwin::RunTool(
                      {"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}),
                  0);
        ASSERT_TRUE(PumpUntil([] { return !Named(Log().Peek(), "view.LButtonUp").empty(); }));
        EXPECT_EQ(Named(Log().Peek(), "view.LButtonDown")[0].id, 3);
        PumpUntil([] { return false; }, 300);

        plat::NativeWindow nw = plat::GetNativeWindow(frame->GetHwnd());
        plat::Surface shot =
            plat::CaptureWindow(static_cast<Display*>(nw.display), nw.window, plat::Rect{0, 0, 300, 200});
        ASSERT_TRUE(shot.Valid());
        EXPECT_TRUE(
            MatchesGolden(shot, std::string(QHD_SOURCE_DIR) + "/tests/fixtures/toolkit/frame_three_views.png",
                          "frame_three_views"));
    }
    plat::ShutdownDisplay();
}

// A click on frame 1 shows frame 2 for the first time and gives it the keyboard focus, as a
// panel opened by a button does, on the press or on the release. The press and its release
// stay with frame 1, no capture is left after the release, and the next click goes where it
// is aimed. The press is served before the button goes up, as with a hand on the mouse.
TEST(FrameX11, AFrameMadeAndFocusedByAClickTakesNeitherItsReleaseNorTheNextClick) {
    testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    if (!XTool({"version"}))
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
    for (int32_t openOnPress : {1, 0}) {
        SCOPED_TRACE(openOnPress ? "opened on the press" : "opened on the release");
        Gui gui(kLateFrameOverThePress);
        ASSERT_EQ(gui.status, 0);
        ASSERT_EQ(gui.host->GetUnbuiltFrameCount(), 1u);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(gui.mainWindow) && Viewable(gui.Frame(1)->GetHwnd()); }));
        gui.host->onButton = [&](ObjectsWnd* view, int32_t pressed) {
            if (view->GetId() != 1 || pressed != openOnPress)
                return;
            int32_t show = 1;
            gui.host->SendCommand(2, kElementInterface, GUI_SET_VISIBLE, &show, 4);
            gui.host->SendCommand(2, kElementInterface, GUI_SET_FOCUS, nullptr, 0);
        };
        PumpUntil([] { return false; }, 200);
        const plat::Point press = gui.ScreenPoint(1, 150, 150), aim = gui.ScreenPoint(12, 40, 30);
        auto buttons = [] { return Texts(Named(Log().Peek(), "host.OnButton")); };
        Log().Clear();

        ASSERT_TRUE(XTool({"mousemove", std::to_string(press.x), std::to_string(press.y), "mousedown", "1"}));
        ASSERT_TRUE(PumpUntil([&] { return !buttons().empty(); }));
        PumpUntil([] { return false; }, 100);
        ASSERT_TRUE(XTool({"mouseup", "1"}));
        PumpUntil([&] { return buttons().size() >= 2; }, 2000);
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(gui.host->GetUnbuiltFrameCount(), 0u);
        EXPECT_TRUE(Viewable(gui.Frame(2)->GetHwnd()));
        EXPECT_EQ(buttons(), (std::vector<std::string>{"host.OnButton#1(1,0,150,150,1)",
                                                       "host.OnButton#1(0,1,150,150,0)"}));
        EXPECT_EQ(plat::GetCapture(), 0u) << "a capture outlived the release";

        Log().Clear();
        ASSERT_TRUE(XTool({"mousemove", std::to_string(aim.x), std::to_string(aim.y), "click", "1"}));
        PumpUntil([] { return !Named(Log().Peek(), "view.LButtonUp").empty(); }, 2000);
        EXPECT_EQ(Texts(Log().Peek(), {"view.LButton", "host.OnButton"}),
                  (std::vector<std::string>{"view.LButtonDown#12(340,50,1)", "view.LButtonUp#12(340,50,0)"}));
    }
    plat::ShutdownDisplay();
}

namespace {

// Stands in for a window manager that is slow to pass on a program's requests: it takes the
// top-level windows' map and configure requests (substructure redirect on the root) and
// follows them at once, except size changes of one window, which it keeps until Release.
class SlowManager {
public:
    bool Start(const std::string& display) {
        dpy_ = XOpenDisplay(display.c_str());
        if (!dpy_)
            return false;
        XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureRedirectMask);
        XSync(dpy_, False);
        return true;
    }
    ~SlowManager() {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    void Hold(Window w) { held_ = w; }
    // Follows what came in; true once a size change of the held window is kept.
    bool Serve() {
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == MapRequest) {
                XMapWindow(dpy_, e.xmaprequest.window);
            } else if (e.type == ConfigureRequest) {
                const XConfigureRequestEvent& c = e.xconfigurerequest;
                if (c.window == held_ && (c.value_mask & (CWWidth | CWHeight))) {
                    kept_ = c;
                    hasKept_ = true;
                    continue;
                }
                Apply(c);
            }
        }
        XFlush(dpy_);
        return hasKept_;
    }
    void Release() {
        if (hasKept_)
            Apply(kept_);
        held_ = 0;
        XFlush(dpy_);
    }

private:
    void Apply(const XConfigureRequestEvent& c) {
        XWindowChanges ch{c.x, c.y, c.width, c.height, c.border_width, c.above, c.detail};
        XConfigureWindow(dpy_, c.window, static_cast<unsigned>(c.value_mask), &ch);
    }

    Display* dpy_ = nullptr;
    Window held_ = 0;
    XConfigureRequestEvent kept_{};
    bool hasKept_ = false;
};

} // namespace

// A hidden top-level frame made taller and shown while the window manager has not yet passed
// the new size on to the server: its first paint must not fix the window's size as the server
// had it then. The rows the window gained afterwards stayed unpainted for good (a message
// box's lower edge showed what lay under it).
TEST(FrameX11, AFramePaintedBeforeTheServerTookItsNewSizePaintsAllOfIt) {
    testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
    {
        Gui gui(R"(<quentaHD Size="1020,600">
  <Interface ID="1" Visible="0" Style="WS_POPUP" lPxPos="100" tPxPos="100" rPxPos="400" bPxPos="300"
             BackColRGB="0,64,128"/></quentaHD>)");
        ASSERT_EQ(gui.status, 0);
        InterfaceUI* frame = gui.Frame(1);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(gui.mainWindow); }));
        ASSERT_EQ(plat::GetParent(frame->GetHwnd()), 0u) << "not a top-level window";
        SlowManager manager;
        ASSERT_TRUE(manager.Start(xvfb.Display()));
        const plat::NativeWindow nw = plat::GetNativeWindow(frame->GetHwnd());
        auto* dpy = static_cast<Display*>(nw.display);
        manager.Hold(nw.window);

        float size[2] = {300, 260};
        gui.host->SendCommand(1, kElementInterface, GUI_RESIZE, size, sizeof size);
        ASSERT_TRUE(PumpUntil([&] { return manager.Serve(); }));
        int32_t flag = 1;
        gui.host->SendCommand(1, kElementInterface, GUI_SET_VISIBLE, &flag, 4);
        ASSERT_TRUE(PumpUntil([&] {
            manager.Serve();
            return Viewable(frame->GetHwnd());
        }));
        // Painted at the size the server had.
        ASSERT_TRUE(PumpUntil([&] {
            manager.Serve();
            const plat::Surface row = plat::CaptureWindow(dpy, nw.window, plat::Rect{0, 100, 300, 101});
            return row.Valid() && row.ColorAt(150, 0) == 0xFF004080u;
        }));
        manager.Release();
        // The rows the window gained, each pixel of them in the frame's colour.
        auto unpainted = [&] {
            const plat::Surface rows = plat::CaptureWindow(dpy, nw.window, plat::Rect{0, 200, 300, 260});
            if (!rows.Valid() || rows.Height() != 60)
                return -1;
            int n = 0;
            for (int y = 0; y < rows.Height(); ++y)
                for (int x = 0; x < rows.Width(); ++x)
                    n += rows.ColorAt(x, y) != 0xFF004080u ? 1 : 0;
            return n;
        };
        PumpUntil([&] { return unpainted() == 0; }, 3000);
        EXPECT_EQ(unpainted(), 0) << "pixels the window gained were not painted (-1: not resized)";
    }
    plat::ShutdownDisplay();
}
